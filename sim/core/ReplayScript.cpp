/*
 * Turns a recorded traffic log into steps of request and reply for each instrument, then checks
 * live input against them. buildReplayScript() walks the log once per line and groups its entries.
 * ReplayCursor takes the bytes the host sends one at a time and moves on a step when a request is
 * complete, so that the caller can fetch its reply with completed(). On the first byte that
 * differs it puts the place into words instead.
 */
#include "sim/core/ReplayScript.h"

#include "link/TrafficTransactions.h"

namespace sim {

namespace {

void addLine(const std::vector<comms::traffic::Entry>& entries, comms::traffic::Line line,
             std::vector<ReplayStep>& steps) {
  // The first write of the current request sets this and later writes that join it do not, so
  // reply offsets also count the time the request took to go out.
  qint64 requestNs = 0;
  bool ended = false;  // a transaction ended since the last write
  for (const comms::traffic::Entry& e : entries) {
    if (e.line != line) continue;
    if (!comms::traffic::isData(e.kind)) {
      ended = ended || e.kind == comms::traffic::Kind::End || e.kind == comms::traffic::Kind::TimeOut;
      continue;
    }
    if (e.kind == comms::traffic::Kind::Out) {
      // Writes with no reply between them are one request, unless a
      // transaction ended between them (a request met by silence).
      if (steps.empty() || !steps.back().reply.empty() || steps.back().request.isEmpty() || ended) {
        // Out "A", Out "B", reply gives one step "AB"; Out "A", TimeOut, Out "A" gives two, the
        // first with no reply.
        steps.push_back({e.seq, {}, {}});
        requestNs = e.monoNs;
      }
      steps.back().request += e.bytes;
      ended = false;
      continue;
    }
    if (steps.empty()) {
      // Only the first step can have an empty request; take() relies on that when it indexes into
      // the request.
      steps.push_back({0, {}, {}});
      requestNs = e.monoNs;
    }
    steps.back().reply.push_back({qMax<qint64>(0, e.monoNs - requestNs), e.bytes});
  }
}

QString shown(char c) {
  // Where char is signed, a byte such as 0xff would otherwise be formatted as a negative number.
  const uchar u = uchar(c);
  const QString text = comms::traffic::visible(QByteArray(1, c));
  return QStringLiteral("'%1' (0x%2)").arg(text, QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')));
}

}  // namespace

ReplayScript buildReplayScript(const std::vector<comms::traffic::Entry>& entries) {
  ReplayScript s;
  addLine(entries, comms::traffic::Line::Transmitter, s.transmitter);
  addLine(entries, comms::traffic::Line::Meter, s.meter);
  return s;
}

// The cursor keeps the pointer and copies nothing, so the steps must outlive it and stay
// unchanged.
ReplayCursor::ReplayCursor(Instr instr, const std::vector<ReplayStep>* steps) : instr_(instr), steps_(steps) {
  // Bytes that came before any request need none.
  if (!steps_->empty() && steps_->front().request.isEmpty()) done_ = 1;
}

std::size_t ReplayCursor::requests() const {
  std::size_t n = 0;
  for (const ReplayStep& s : *steps_) n += s.request.isEmpty() ? 0 : 1;
  return n;
}

comms::traffic::Line ReplayCursor::line() const {
  return instr_ == Instr::Transmitter ? comms::traffic::Line::Transmitter : comms::traffic::Line::Meter;
}

ReplayCursor::Result ReplayCursor::take(char byte) {
  // Requests count from 1. A leading step without a request already put done_ at 1, so nothing is
  // added then.
  const std::size_t number = done_ + (steps_->empty() || !steps_->front().request.isEmpty() ? 1 : 0);
  if (atEnd()) {
    departure_ =
        QStringLiteral("%1 request %2 departs from the recording: it has only %3 requests, got %4")
            .arg(comms::traffic::lineName(line()), QString::number(number), QString::number(requests()), shown(byte));
    return Result::Departs;
  }
  const ReplayStep& step = (*steps_)[done_];
  if (step.request.at(pos_) != byte) {
    // All texts go into one arg() call, so a "%5" inside the recorded request is not taken for a
    // place marker.
    departure_ = QStringLiteral(
                     "%1 request %2 (log entry %3, \"%4\") departs from the recording at byte %5: "
                     "expected %6, got %7")
                     .arg(comms::traffic::lineName(line()), QString::number(number), QString::number(step.seq),
                          comms::traffic::visible(step.request), QString::number(pos_ + 1),
                          shown(step.request.at(pos_)), shown(byte));
    return Result::Departs;
  }
  if (++pos_ < step.request.size()) return Result::Matched;
  pos_ = 0;
  // completed() reads the step before done_, so this must move before the caller asks for it.
  ++done_;
  return Result::RequestComplete;
}

}  // namespace sim
