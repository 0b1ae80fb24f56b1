/*
 * Carries the serial lines' log into the record and reads it back. SessionTraffic listens to the
 * recorder, settles which session owns new entries and calls TrafficRecorder, which asks the log
 * for what came after written_, cuts it at the session's bound and passes it to saveTraffic. The
 * marks written_, cost_, leftOut_ and full_ move only after a successful save, so a refused batch
 * is offered again whole. Until beginSession has set a uid, a flush writes nothing and reports
 * success.
 */
#include "record/store/TrafficRecord.h"

#include <QDateTime>
#include <QVariant>

#include "record/store/Codes.h"
#include "record/store/Recorder.h"

namespace record::store {

namespace {

// The bytes 01 AB become "01ab", two characters a byte, which entryFrom checks on the way back; a
// mark of 3 lines becomes "3".
QString dataText(const comms::traffic::Entry& e) {
  return comms::traffic::isData(e.kind) ? QString::fromLatin1(e.bytes.toHex()) : QString::number(e.lines);
}

// The way back from dataText and the name functions. On false `e` may be half filled, so the
// caller must drop it.
bool entryFrom(const TrafficRows::Row& r, comms::traffic::Entry* e) {
  bool ok = false;
  e->seq = r.seq.toLongLong(&ok);
  if (!ok || !comms::traffic::lineFromName(r.port.toString(), &e->line)) return false;
  if (!comms::traffic::kindFromName(r.direction.toString(), &e->kind)) return false;
  const QString data = r.data.toString();
  if (comms::traffic::isData(e->kind)) {
    e->bytes = QByteArray::fromHex(data.toLatin1());
    // fromHex skips characters that are not hex digits, so the lengths are compared: "zz1a" yields
    // one byte, and 4 is not 2. A data row without bytes is refused too.
    if (data.isEmpty() || data.size() != 2 * e->bytes.size()) return false;
  } else {
    e->lines = data.toInt(&ok);
    if (!ok) return false;
  }
  // A row holds one monotonic time, the entry's monoNs, so a loaded entry gets it for both ends.
  e->monoNs = e->lastNs = r.monoNs.toLongLong(&ok);
  if (!ok) return false;
  const QDateTime wall = codes::timeFrom(r.wallUtc.toString());
  if (!wall.isValid()) return false;
  e->wallMs = wall.toMSecsSinceEpoch();
  return true;
}

}  // namespace

// With no entries it succeeds without touching the table, so even a closed store gives true.
// `error` must not be null, as it is written without a check.
bool saveTraffic(TrafficRows& table, const QString& uid, const std::vector<comms::traffic::Entry>& entries,
                 QString* error) {
  if (entries.empty()) return true;
  std::vector<TrafficRows::Row> rows;
  rows.reserve(entries.size());
  for (const comms::traffic::Entry& e : entries)
    rows.push_back({e.seq, comms::traffic::lineName(e.line), comms::traffic::kindName(e.kind), dataText(e), e.monoNs,
                    codes::time(QDateTime::fromMSecsSinceEpoch(e.wallMs, Qt::UTC))});
  if (table.addRows(uid, rows)) return true;
  *error = table.lastError();
  return false;
}

// One bad row gives up the whole session, since a replay of the rest would have a hole. A session
// without rows gives an empty vector, not nullopt.
std::optional<std::vector<comms::traffic::Entry>> loadTraffic(const TrafficRows& table, const QString& uid,
                                                              QString* error) {
  const std::optional<std::vector<TrafficRows::Row>> rows = table.rows(uid);
  if (!rows) {
    *error = table.lastError();
    return std::nullopt;
  }
  std::vector<comms::traffic::Entry> out;
  for (const TrafficRows::Row& r : *rows) {
    comms::traffic::Entry e;
    if (!entryFrom(r, &e)) {
      *error = QStringLiteral("the traffic row %1 of the session is damaged").arg(r.seq.toString());
      return std::nullopt;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// With `after` 40 the first flush asks the log for what follows entry 40; with -1 it starts behind
// the newest entry of the moment.
void TrafficRecorder::beginSession(const QString& uid, qint64 after) {
  uid_ = uid;
  written_ = after < 0 ? log_.lastSeq() : after;
  cost_ = leftOut_ = 0;
  full_ = false;
}

bool TrafficRecorder::flush(QString* error) {
  if (uid_.isEmpty()) return true;
  return write(log_.since(written_), error);
}

// Dropping the newest entry also keeps written_ short of it, so the next flush fetches it again
// with whatever has joined it. When it is the only fresh entry, nothing is written.
bool TrafficRecorder::flushSettled(QString* error) {
  if (uid_.isEmpty()) return true;
  std::vector<comms::traffic::Entry> fresh = log_.since(written_);
  if (!fresh.empty()) fresh.pop_back();
  return write(std::move(fresh), error);
}

bool TrafficRecorder::write(std::vector<comms::traffic::Entry> fresh, QString* error) {
  if (fresh.empty()) return true;
  // Taken before the cut below: entries left out count as dealt with. Otherwise the next flush
  // would fetch them again and add their bytes to leftOut_ twice.
  const qint64 last = fresh.back().seq;
  qint64 cost = cost_;
  std::size_t keep = 0;
  // Once one entry is left out, so is every later one: the record holds the
  // session's start without holes, which is what a replay needs.
  for (; keep < fresh.size() && !full_; ++keep) {
    const qint64 c = fresh[keep].bytes.size() + comms::traffic::kEntryCost;
    // A sum equal to the bound still fits; only one above it stops the loop.
    if (cost + c > bound_) break;
    cost += c;
  }
  qint64 leftOut = 0;
  for (std::size_t i = keep; i < fresh.size(); ++i) leftOut += fresh[i].bytes.size();
  const bool cut = keep < fresh.size();
  fresh.resize(keep);
  QString why;
  // Once the bound is reached `fresh` is empty here; saveTraffic then succeeds at once and the
  // marks below still move on.
  if (!saveTraffic(rows_, uid_, fresh, &why)) {
    if (error) *error = why;
    return false;
  }
  written_ = last;
  cost_ = cost;
  leftOut_ += leftOut;
  full_ = full_ || cut;
  return true;
}

// If a session is already being recorded, it starts from 0, so entries the log took before this
// object existed are written with it.
SessionTraffic::SessionTraffic(const comms::traffic::TrafficLog& log, Recorder& recorder)
    : log_(log), recorder_(recorder), traffic_(log, recorder.finishedStore().traffic()) {
  connection_ = QObject::connect(&recorder_, &Recorder::changed, [this] { flush(); });
  settled_ = QObject::connect(&recorder_, &Recorder::committed, [this] {
    if (follows()) traffic_.flushSettled();
  });
  if (recorder_.recording()) traffic_.beginSession(recorder_.session().info.uid, 0);
}

SessionTraffic::~SessionTraffic() {
  // The handlers capture `this` and are tied to no receiver object that would end them, so both
  // must be cut before the members go. The flush after that writes the newest entry too.
  QObject::disconnect(connection_);
  QObject::disconnect(settled_);
  flush();
}

// Switches traffic_ to the recorder's session before any write. If entry 40 was the last one
// written, entry 41 goes to the new session even if it was logged before that session began.
bool SessionTraffic::follows() {
  if (!recorder_.recording()) return false;
  const QString& uid = recorder_.session().info.uid;
  // A session begun since the last flush owns what is not yet written.
  if (uid != traffic_.sessionUid()) traffic_.beginSession(uid, traffic_.writtenUpTo());
  return true;
}

void SessionTraffic::flush() {
  // A refused write stays in the log for the next flush; the recorder has
  // told the operator already when its store fails.
  if (follows()) traffic_.flush();
}

}  // namespace record::store
