#pragma once
// The time source of the serial transaction, behind a seam so that tests can
// move time instead of waiting for it.

#include <QtGlobal>
#include <memory>

namespace comms {

class ISerialPort;

class ICommsClock {
 public:
  virtual ~ICommsClock() = default;
  // Monotonic time in nanoseconds from an arbitrary origin.
  virtual qint64 nowNs() const = 0;
  // Wait (processing window events) until `port` has characters waiting,
  // the clock passes deadlineNs, or interrupt() is called. May return early.
  virtual void waitForInput(ISerialPort& port, qint64 deadlineNs) = 0;
  // Ends every wait in progress, and makes later waits return at once.
  virtual void interrupt() = 0;
};

// The real clock: QElapsedTimer, and a wait in the event loop (window events
// go on being handled) that ends when the port's inputArrived signal or a
// precise timer at the deadline wakes it. Uses no processor while it waits.
class EventLoopClock final : public ICommsClock {
 public:
  EventLoopClock();
  ~EventLoopClock() override;
  qint64 nowNs() const override;
  void waitForInput(ISerialPort& port, qint64 deadlineNs) override;
  void interrupt() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace comms
