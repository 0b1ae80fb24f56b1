#include "link/CommsClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "link/SerialPort.h"

struct EventLoopClock::Impl {
  QElapsedTimer timer;
  bool interrupted = false;
  QPointer<QEventLoop> current;
};

EventLoopClock::EventLoopClock() : d(std::make_unique<Impl>()) { d->timer.start(); }
EventLoopClock::~EventLoopClock() = default;

qint64 EventLoopClock::nowNs() const { return d->timer.nsecsElapsed(); }

void EventLoopClock::waitForInput(ISerialPort& port, qint64 deadlineNs) {
  if (d->interrupted || port.charactersWaiting() > 0) return;
  const qint64 remainingNs = deadlineNs - nowNs();
  if (remainingNs <= 0) return;

  QEventLoop loop;
  QTimer deadline;
  deadline.setTimerType(Qt::PreciseTimer);  // a coarse timer misses 2 s by up to 5 %
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&port, &ISerialPort::inputArrived, &loop, &QEventLoop::quit);
  // Round up, so the loop never wakes before the deadline and spins.
  deadline.start(int((remainingNs + 999'999) / 1'000'000));
  // Test again after connecting: a character that arrived in between would
  // otherwise go unnoticed until the deadline.
  if (port.charactersWaiting() > 0) return;
  QPointer<QEventLoop> outer = d->current;
  d->current = &loop;
  loop.exec();
  d->current = outer;
}

void EventLoopClock::interrupt() {
  d->interrupted = true;
  if (d->current) d->current->quit();
}

qint64 SpinClock::nowNs() const {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.nsecsElapsed();
}
