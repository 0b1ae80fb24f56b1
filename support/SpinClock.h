#pragma once
// A clock whose waits never sleep, so each poll follows the last at once: a
// busy-polling loop, kept as the benchmark's baseline.

#include <QElapsedTimer>

#include "link/CommsClock.h"

class SpinClock final : public comms::ICommsClock {
 public:
  SpinClock() { timer_.start(); }
  qint64 nowNs() const override { return timer_.nsecsElapsed(); }
  void waitForInput(comms::ISerialPort&, qint64) override {}
  void interrupt() override {}

 private:
  QElapsedTimer timer_;
};
