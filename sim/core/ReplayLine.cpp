/*
 * Plays one instrument's recorded steps to a host over a pty. After plug(), hostTimer_ polls until
 * a host appears, and only then is input read. readInput() hands each byte to cursor_; a completed
 * request makes answer() queue the reply in tx_ with a due time per byte, and pump() writes what
 * is due and sets wireTimer_ for the rest. A departure from the recording ends reading for good,
 * while a host that leaves loses only the queued bytes.
 */
#include "sim/core/ReplayLine.h"

#include <QSocketNotifier>
#include <algorithm>

namespace sim {

namespace {
constexpr int kHostPollMs = 20;
constexpr qint64 kMs = 1'000'000;
}  // namespace

// A character is ten bit times: at 9600 baud charNs_ is 1041666. Without pacing it is 0, and baud
// is not used.
ReplayLine::ReplayLine(Instr instr, std::vector<ReplayStep> steps, int baud, bool pacing, QObject* parent)
    : QObject(parent),
      instr_(instr),
      steps_(std::move(steps)),
      cursor_(instr, &steps_),
      charNs_(pacing ? 10LL * 1'000'000'000LL / baud : 0) {
  clock_.start();
  wireTimer_.setSingleShot(true);
  wireTimer_.setTimerType(Qt::PreciseTimer);
  connect(&wireTimer_, &QTimer::timeout, this, &ReplayLine::pump);
  hostTimer_.setInterval(kHostPollMs);
  connect(&hostTimer_, &QTimer::timeout, this, &ReplayLine::lookForHost);
}

ReplayLine::~ReplayLine() {
  // The notifier goes first, so that it does not watch a closed descriptor.
  readNotifier_.reset();
  pty_.close();
}

bool ReplayLine::plug(QString* error) {
  if (!pty_.open(error)) return false;
  readNotifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Read);
  readNotifier_->setEnabled(false);
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, &ReplayLine::readInput);
  hostTimer_.start();
  return true;
}

void ReplayLine::lookForHost() {
  if (!pty_.hostPresent()) return;
  hostTimer_.stop();
  readNotifier_->setEnabled(!stopped_);
  // Bytes the recording has before any request go out once the host is there.
  if (!steps_.empty() && steps_.front().request.isEmpty() && cursor_.done() == 1 && tx_.empty() && txFree_ == 0)
    answer(steps_.front(), now());
  readInput();
}

// cursor_ keeps its place, so the next host carries on in the recording where this one stopped.
void ReplayLine::hostLeft() {
  readNotifier_->setEnabled(false);
  tx_.clear();
  pty_.resetForNextHost();
  hostTimer_.start();
}

void ReplayLine::readInput() {
  char buf[256];
  while (!stopped_) {
    qint64 got = 0;
    const PtyPort::ReadResult r = pty_.read(buf, sizeof buf, &got);
    if (r == PtyPort::ReadResult::Nothing) return;
    if (r == PtyPort::ReadResult::HostGone) return hostLeft();
    const qint64 t = now();
    for (qint64 i = 0; i < got && !stopped_; ++i) {
      switch (cursor_.take(buf[i])) {
        case ReplayCursor::Result::Matched:
          break;
        case ReplayCursor::Result::RequestComplete:
          answer(cursor_.completed(), t);
          break;
        case ReplayCursor::Result::Departs:
          stopped_ = true;
          readNotifier_->setEnabled(false);
          emit departed(cursor_.departure());
          return;
      }
    }
  }
}

void ReplayLine::answer(const ReplayStep& step, qint64 requestDoneNs) {
  for (const ReplayChunk& c : step.reply) {
    // With the request done at 100 ms and an offset of 5 ms the chunk starts at 105 ms, or at 108
    // ms if earlier output holds the wire until then.
    qint64 at = std::max(requestDoneNs + c.offsetNs, txFree_);
    for (char b : c.bytes) {
      tx_.push_back({at, b});
      at += charNs_;
    }
    txFree_ = at;
  }
  pump();
}

void ReplayLine::pump() {
  const qint64 t = now();
  QByteArray out;
  for (auto it = tx_.begin(); it != tx_.end() && it->due <= t; ++it) out.append(it->byte);
  if (!out.isEmpty()) {
    const qint64 n = pty_.write(out.constData(), out.size());
    if (n < 0) return hostLeft();
    tx_.erase(tx_.begin(), tx_.begin() + n);
  }
  if (!tx_.empty()) {
    // A full host input (n short) is tried again a millisecond later.
    const qint64 wait = std::max<qint64>(tx_.front().due - now(), out.isEmpty() ? 0 : kMs);
    // Rounds down to whole milliseconds: 2.7 ms starts a 2 ms timer. Waking early is harmless, as
    // pump() then finds nothing due and sets the timer again.
    wireTimer_.start(int(std::max<qint64>(0, wait) / kMs));
  }
  checkFinished();
}

void ReplayLine::checkFinished() {
  // pump() can run again after the end; reportedFinish_ lets the signal out once.
  if (reportedFinish_ || stopped_ || !finished()) return;
  reportedFinish_ = true;
  emit finishedAll();
}

}  // namespace sim
