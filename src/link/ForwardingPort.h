/*
 * Calls pass down to the wrapped port and its answers come back unchanged, while news of arriving
 * input travels up by signal. The wrapper keeps no copy of port number, settings or open state, so
 * what it reports is whatever the inner port reports at that moment.
 */
#pragma once
// A port in front of another that hands it every call; a port that watches
// or changes the traffic overrides only what it needs. Its inputArrived
// follows the inner port's.

#include "link/SerialPort.h"

namespace comms {

class ForwardingPort : public ISerialPort {
 public:
  explicit ForwardingPort(ISerialPort& inner, QObject* parent = nullptr) : ISerialPort(parent), inner_(inner) {
    // EventLoopClock connects to the port object it is handed, so a wait on the wrapper gets its
    // arrival signal through this relay.
    connect(&inner_, &ISerialPort::inputArrived, this, &ISerialPort::inputArrived);
  }

  ISerialPort& inner() { return inner_; }

  bool setCommPort(int n) override { return inner_.setCommPort(n); }
  int CommPort() const override { return inner_.CommPort(); }
  bool setSettings(const QString& s) override { return inner_.setSettings(s); }
  bool setInputLen(int n) override { return inner_.setInputLen(n); }
  bool setRThreshold(int n) override { return inner_.setRThreshold(n); }
  bool setPortOpen(bool open) override { return inner_.setPortOpen(open); }
  bool PortOpen() const override { return inner_.PortOpen(); }
  bool setOutput(const QString& text) override { return inner_.setOutput(text); }
  std::optional<QString> Input() override { return inner_.Input(); }
  qint64 charactersWaiting() const override { return inner_.charactersWaiting(); }
  QString errorString() const override { return inner_.errorString(); }
  void transactionBegins(qint16 lineCount) override { inner_.transactionBegins(lineCount); }
  void transactionEnds(int linesDone, bool timedOut) override { inner_.transactionEnds(linesDone, timedOut); }
  void gatherArrived() override { inner_.gatherArrived(); }
  qint64 discardWaiting() override { return inner_.discardWaiting(); }
  QString devicePath() const override { return inner_.devicePath(); }
  bool deviceLost() const override { return inner_.deviceLost(); }

 protected:
  // Held by reference and not owned: the inner port must outlive every call made through the
  // wrapper.
  ISerialPort& inner_;
};

}  // namespace comms
