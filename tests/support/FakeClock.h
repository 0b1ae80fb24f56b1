#pragma once
// A clock that moves only when told, or when a wait asks it to: a wait jumps
// to the next scheduled arrival of characters, or to its deadline.

#include <functional>
#include <set>

#include "link/CommsClock.h"

class FakeClock final : public comms::ICommsClock {
 public:
  qint64 nowNs() const override { return now_; }
  void waitForInput(comms::ISerialPort& port, qint64 deadlineNs) override;
  void interrupt() override { interrupted_ = true; }

  void advanceNs(qint64 ns) { now_ += ns; }
  void advanceMs(qint64 ms) { now_ += ms * 1'000'000; }
  // Characters will arrive at `atNs`: a wait wakes there.
  void scheduleWake(qint64 atNs) { wakes_.insert(atNs); }
  int waits() const { return waits_; }
  // Called at every wait, with the time reached (tests use it to act, e.g.
  // to press ABORT, "during" an exchange).
  std::function<void(qint64 nowNs)> onWait;

 private:
  qint64 now_ = 1'000'000'000;
  std::multiset<qint64> wakes_;
  bool interrupted_ = false;
  int waits_ = 0;
};
