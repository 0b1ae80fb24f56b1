#include "core/PortReturn.h"

#include "link/SerialPort.h"

namespace core {

PortReturn::PortReturn(comms::ISerialPort& port, std::function<bool()> busy, QObject* parent)
    : QObject(parent), port_(port), busy_(std::move(busy)) {
  timer_.setInterval(kTryEveryMs);
  connect(&timer_, &QTimer::timeout, this, &PortReturn::tryAgain);
  // The port wakes its readers when it closes under them.
  connect(&port_, &comms::ISerialPort::inputArrived, this, &PortReturn::noticed);
}

void PortReturn::noticed() {
  if (watching_ || !port_.deviceLost()) return;
  watching_ = true;
  emit lost(port_.errorString());
  timer_.start();
}

void PortReturn::tryAgain() {
  if (port_.PortOpen() || !port_.deviceLost()) {
    // Chosen again (or closed) by the operator meanwhile.
    timer_.stop();
    watching_ = false;
    if (port_.PortOpen()) emit back(false);
    return;
  }
  if (busy_ && busy_()) return;  // never behind a running operation's back
  if (!port_.setPortOpen(true) || !port_.PortOpen()) return;  // not back yet
  timer_.stop();
  watching_ = false;
  emit back(true);
}

}  // namespace core
