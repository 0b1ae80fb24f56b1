#include "link/CommsClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "link/SerialPort.h"

namespace comms {

struct EventLoopClock::Impl {
  QElapsedTimer elapsed;
  // One timer for every wait: a wait per character must cost next to
  // nothing. Precise, since a coarse timer misses 2 s by up to 5 %.
  QTimer deadline;
  QSet<ISerialPort*> watched;
  qint64 armedFor = -1;  // the deadline the timer runs for
  bool woken = false;
  bool interrupted = false;
};

EventLoopClock::EventLoopClock() : d(std::make_unique<Impl>()) {
  d->elapsed.start();
  d->deadline.setTimerType(Qt::PreciseTimer);
  d->deadline.setSingleShot(true);
  QObject::connect(&d->deadline, &QTimer::timeout, [this] { d->woken = true; });
}

EventLoopClock::~EventLoopClock() = default;

qint64 EventLoopClock::nowNs() const { return d->elapsed.nsecsElapsed(); }

void EventLoopClock::waitForInput(ISerialPort& port, qint64 deadlineNs) {
  if (d->interrupted || port.charactersWaiting() > 0) return;
  const qint64 remainingNs = deadlineNs - nowNs();
  if (remainingNs <= 0) return;

  if (!d->watched.contains(&port)) {
    d->watched.insert(&port);
    QObject::connect(&port, &ISerialPort::inputArrived, &d->deadline, [this] { d->woken = true; });
    QObject::connect(&port, &QObject::destroyed, &d->deadline, [this, p = &port] { d->watched.remove(p); });
  }
  d->woken = false;
  // The waits of one line share its deadline: the timer is armed once for
  // it, not once for every character. Rounded up, so that the wait never
  // ends before the deadline and spins.
  if (deadlineNs != d->armedFor || !d->deadline.isActive()) {
    d->armedFor = deadlineNs;
    d->deadline.start(int((remainingNs + 999'999) / 1'000'000));
  }
  // Test again once armed: a character that arrived in between would
  // otherwise go unnoticed until the deadline.
  while (!d->woken && !d->interrupted && port.charactersWaiting() <= 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void EventLoopClock::interrupt() {
  d->interrupted = true;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

}  // namespace comms
