#include "sim/core/InstrumentLine.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <utility>

#include "sim/core/ByteLog.h"
#include "sim/core/Lateness.h"

namespace sim {

namespace {
// How soon a host that opens the device is noticed; what it writes meanwhile
// waits in the pty.
constexpr int kHostPollMs = 20;
constexpr qint64 kMs = 1000000;
}  // namespace

InstrumentLine::InstrumentLine(Instr instr, InstrumentModel* model, int baud, ByteLog* log, const QElapsedTimer* clock,
                               quint32 seed, QObject* parent)
    : QObject(parent), instr_(instr), model_(model), baud_(baud), log_(log), clock_(clock), rng_(seed) {
  // The line's own timer on absolute deadlines of the monotonic clock, to
  // the microsecond: a character leaves when it is due, whatever the other
  // line is doing, and nothing sleeps in the shared I/O thread.
  wireFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wireFd_ >= 0) {
    wireNotifier_ = std::make_unique<QSocketNotifier>(wireFd_, QSocketNotifier::Read);
    connect(wireNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      quint64 expirations = 0;
      [[maybe_unused]] const ssize_t n = ::read(wireFd_, &expirations, sizeof expirations);
      pump();
    });
  }
  hostTimer_.setInterval(kHostPollMs);
  connect(&hostTimer_, &QTimer::timeout, this, &InstrumentLine::lookForHost);
}

InstrumentLine::~InstrumentLine() {
  blockSignals(true);
  unplug();
  wireNotifier_.reset();
  if (wireFd_ >= 0) ::close(wireFd_);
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
  disarm();
  readNotifier_.reset();
  writeNotifier_.reset();
  pty_.close();
  clearWire();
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
  clearWire();
  pty_.resetForNextHost();
  hostTimer_.start();
  emit hostChanged(false);
}

void InstrumentLine::clearWire() {
  rx_.clear();
  tx_.clear();
  // The wire is free again at once: a reply that was lost with the port
  // (one due late, say) must not hold back the first reply to a new host.
  rxFree_ = 0;
  txFree_ = 0;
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
  if (const int junk = std::exchange(faults_.babbleOnceBytes, 0); junk > 0)
    for (char c : babble(junk, rng_)) {
      cursor += charNs();
      tx_.push_back({cursor, c});
    }
  txFree_ = cursor;
}

void InstrumentLine::pump() {
  if (!pty_.isOpen()) return;
  waitForNextCharacter();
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
    if (pacing_ && lateness_ && hostPresent_)
      for (auto it = tx_.begin(); it != tx_.begin() + n; ++it) lateness_->add(t - it->due);
    tx_.erase(tx_.begin(), tx_.begin() + n);
    writeNotifier_->setEnabled(n < out.size());  // host's input full: wait for room
  }
  armTimer();
}

bool InstrumentLine::txWaiting() const {
  return !tx_.empty() && writeNotifier_ && !writeNotifier_->isEnabled();
}

void InstrumentLine::waitForNextCharacter() {
  if (!pacing_ || busyWaitNs_ <= 0 || !hostPresent_ || !txWaiting()) return;
  const qint64 due = tx_.front().due;
  if (due - now() > busyWaitNs_) return;
  // The other line's next character, if it falls in this stretch, is due
  // later than this one (its timer is set as far ahead of it): it waits
  // this stretch at most and is still on time.
  while (now() < due) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

qint64 InstrumentLine::nextWake() const {
  qint64 next = -1;
  if (!rx_.empty()) next = rx_.front().due;
  if (txWaiting()) {
    const qint64 tx = tx_.front().due - (pacing_ && hostPresent_ ? busyWaitNs_ : 0);
    next = next < 0 ? tx : std::min(next, tx);
  }
  return next;
}

void InstrumentLine::armTimer() {
  const qint64 next = nextWake();
  if (next < 0) {
    disarm();
    return;
  }
  if (wireFd_ < 0) return;
  // The clock of the line counts from its own start on the monotonic
  // clock; the timer wants the monotonic clock's own reading.
  timespec mono{};
  ::clock_gettime(CLOCK_MONOTONIC, &mono);
  const qint64 at = qint64(mono.tv_sec) * 1'000'000'000 + mono.tv_nsec + std::max<qint64>(1, next - now());
  itimerspec spec{};
  spec.it_value.tv_sec = time_t(at / 1'000'000'000);
  spec.it_value.tv_nsec = long(at % 1'000'000'000);
  ::timerfd_settime(wireFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void InstrumentLine::disarm() {
  if (wireFd_ < 0) return;
  const itimerspec off{};
  ::timerfd_settime(wireFd_, 0, &off, nullptr);
}

}  // namespace sim
