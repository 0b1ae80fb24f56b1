#include "core/InstrumentLine.h"

#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "core/ByteLog.h"

namespace vkrsim {

namespace {
// How soon a host that opens the device is noticed; what it writes meanwhile
// waits in the pty.
constexpr int kHostPollMs = 20;
constexpr qint64 kMs = 1000000;
}  // namespace

InstrumentLine::InstrumentLine(Instr instr, InstrumentModel* model, int baud, ByteLog* log, const QElapsedTimer* clock,
                               quint32 seed, QObject* parent)
    : QObject(parent), instr_(instr), model_(model), baud_(baud), log_(log), clock_(clock), rng_(seed) {
  wireTimer_.setSingleShot(true);
  wireTimer_.setTimerType(Qt::PreciseTimer);
  connect(&wireTimer_, &QTimer::timeout, this, &InstrumentLine::pump);
  hostTimer_.setInterval(kHostPollMs);
  connect(&hostTimer_, &QTimer::timeout, this, &InstrumentLine::lookForHost);
}

InstrumentLine::~InstrumentLine() {
  blockSignals(true);
  unplug();
}

bool InstrumentLine::plug(QString* error) {
  unplug();
  if (!pty_.open(error)) return false;
  readNotifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Read);
  readNotifier_->setEnabled(false);
  connect(readNotifier_.get(), &QSocketNotifier::activated, this, &InstrumentLine::readInput);
  writeNotifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Write);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &InstrumentLine::pump);
  hostPresent_ = false;
  hostTimer_.start();
  return true;
}

void InstrumentLine::unplug() {
  hostTimer_.stop();
  wireTimer_.stop();
  readNotifier_.reset();
  writeNotifier_.reset();
  pty_.close();
  rx_.clear();
  tx_.clear();
  const bool wasPresent = hostPresent_;
  hostPresent_ = false;
  if (wasPresent) emit hostChanged(false);
}

void InstrumentLine::lookForHost() {
  if (!pty_.isOpen() || !pty_.hostPresent()) return;
  hostTimer_.stop();
  hostPresent_ = true;
  readNotifier_->setEnabled(true);
  emit hostChanged(true);
  readInput();  // the host may have written before we noticed it
}

void InstrumentLine::hostLeft() {
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  hostPresent_ = false;
  // What is still on its way is lost with the closed port; a command half
  // received stays half received, as in the instrument.
  rx_.clear();
  tx_.clear();
  pty_.resetForNextHost();
  hostTimer_.start();
  emit hostChanged(false);
}

void InstrumentLine::readInput() {
  char buf[4096];
  for (;;) {
    qint64 got = 0;
    const auto result = pty_.read(buf, sizeof buf, &got);
    if (result == PtyPort::ReadResult::Nothing) break;
    if (result == PtyPort::ReadResult::HostGone) {
      hostLeft();
      return;
    }
    const qint64 t = now();
    const QByteArray bytes(buf, got);
    log_->append(LogEntry{t / 1000, instr_, bytes});
    emit bytesReceived(bytes, t / 1000);
    if (faults_.silent) continue;  // the instrument is not there to hear it
    for (char c : bytes) {
      rxFree_ = std::max(t, rxFree_) + charNs();
      rx_.push_back({rxFree_, c});
    }
  }
  pump();
}

void InstrumentLine::schedule(const Reply& reply, qint64 readyAt) {
  const QList<Segment> segments = shapeReply(reply, model_->lineEnding(), faults_, rng_);
  if (segments.isEmpty()) return;
  const int late = std::exchange(faults_.lateOnceMs, 0);
  const qint64 start = readyAt + qint64(turnaroundMs_ + qMax(0, faults_.delayMs) + qMax(0, late)) * kMs;
  qint64 cursor = std::max(start, txFree_);
  for (const Segment& s : segments) {
    cursor += qint64(qMax(0, s.pauseBeforeMs)) * kMs;
    for (char c : s.bytes) {
      cursor += charNs();
      tx_.push_back({cursor, c});
    }
  }
  txFree_ = cursor;
}

void InstrumentLine::pump() {
  if (!pty_.isOpen()) return;
  if (const qint64 next = nextDue(); next > 0) {
    const qint64 early = next - now();
    if (early > 0 && early < 2 * kMs) std::this_thread::sleep_for(std::chrono::nanoseconds(early));
  }
  const qint64 t = now();

  while (!rx_.empty() && rx_.front().due <= t) {
    const Timed in = rx_.front();
    rx_.pop_front();
    for (const Reply& r : model_->receive(QByteArrayView(&in.byte, 1))) schedule(r, in.due);
  }

  QByteArray out;
  for (auto it = tx_.begin(); it != tx_.end() && it->due <= t; ++it) out.append(it->byte);
  if (!out.isEmpty()) {
    const qint64 n = hostPresent_ ? pty_.write(out.constData(), out.size()) : out.size();
    if (n < 0) {
      hostLeft();
      return;
    }
    tx_.erase(tx_.begin(), tx_.begin() + n);
    writeNotifier_->setEnabled(n < out.size());  // host's input full: wait for room
  }
  armTimer();
}

qint64 InstrumentLine::nextDue() const {
  qint64 next = -1;
  if (!rx_.empty()) next = rx_.front().due;
  if (!tx_.empty() && writeNotifier_ && !writeNotifier_->isEnabled())
    next = next < 0 ? tx_.front().due : std::min(next, tx_.front().due);
  return next;
}

void InstrumentLine::armTimer() {
  const qint64 next = nextDue();
  if (next < 0) {
    wireTimer_.stop();
    return;
  }
  // Timers count whole milliseconds and fire late rather than early: wake
  // up to a millisecond before the character is due and sleep the rest in
  // pump(), so that it leaves on time.
  const qint64 waitNs = next - now();
  wireTimer_.start(waitNs <= 0 ? 0 : int(waitNs / kMs));
}

}  // namespace vkrsim
