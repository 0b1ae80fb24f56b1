#pragma once
// A pass-through in front of the real serial port that counts what the
// exchanges put on the wire: commands written, and the reply characters the
// transaction takes, less those that were already waiting when the command
// went out (a meter line's LF, sent while the transmitter was being asked).
// Those overlap the previous exchange, so they are no part of its critical
// path and would flatter the wire bound.

#include <QElapsedTimer>
#include <ctime>
#include <functional>
#include <vector>

#include "link/ForwardingPort.h"

class CountingPort final : public comms::ForwardingPort {
 public:
  // `clock` times each exchange: when its command went out and when its last
  // character was taken.
  CountingPort(comms::ISerialPort& inner, const QElapsedTimer& clock, QObject* parent = nullptr)
      : comms::ForwardingPort(inner, parent), clock_(clock) {}

  struct Counts {
    qint64 exchanges = 0;
    qint64 requestBytes = 0;
    qint64 replyBytes = 0;  // taken during the exchanges, leftovers excluded
  };
  struct Exchange {
    qint64 writeNs = 0;
    qint64 lastInputNs = -1;  // -1: nothing taken
    qint64 requestBytes = 0;
    qint64 replyBytes = 0;
    // For the first exchange of a count only (reading them costs more than
    // an exchange's own work): the whole process's processor time after
    // its command went out and at the transaction's end, and when it ended
    // (-1: not yet).
    double processCpuAtWriteS = 0;
    double processCpuAtEndS = -1;
    qint64 endNs = -1;
  };
  static double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
  // Told every command as it goes out.
  std::function<void(const QString&)> onWrite;

  Counts counts() const { return counts_; }
  const std::vector<Exchange>& exchanges() const { return exchanges_; }
  void resetCounts() {
    counts_ = {};
    exchanges_.clear();
  }

  bool setOutput(const QString& text) override {
    const qint64 leftover = qMax<qint64>(0, inner_.charactersWaiting());
    const qint64 at = clock_.nsecsElapsed();
    const bool ok = inner_.setOutput(text);
    // What is noted of the command is noted after it went out: it is no
    // part of the program's time between a reply and the next command.
    ++counts_.exchanges;
    counts_.requestBytes += text.size();
    counts_.replyBytes -= leftover;
    exchanges_.push_back({at, -1, text.size(), -leftover, exchanges_.empty() ? processCpuSeconds() : 0, -1, -1});
    if (onWrite) onWrite(text);
    return ok;
  }
  void transactionEnds(int linesDone, bool timedOut) override {
    if (!exchanges_.empty() && exchanges_.back().endNs < 0) {
      exchanges_.back().endNs = clock_.nsecsElapsed();
      if (exchanges_.size() == 1) exchanges_.back().processCpuAtEndS = processCpuSeconds();
    }
    inner_.transactionEnds(linesDone, timedOut);
  }
  std::optional<QString> Input() override {
    std::optional<QString> got = inner_.Input();
    if (got && !got->isEmpty()) {
      counts_.replyBytes += got->size();
      if (!exchanges_.empty()) {
        exchanges_.back().replyBytes += got->size();
        exchanges_.back().lastInputNs = clock_.nsecsElapsed();
      }
    }
    return got;
  }

 private:
  static double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
  }
  const QElapsedTimer& clock_;
  Counts counts_;
  std::vector<Exchange> exchanges_;
};
