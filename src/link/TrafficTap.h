#pragma once
// A serial port seen through the traffic log: passes everything to the real
// port and logs what goes out, what comes in and the transactions' marks.
// The exchanges do not change: the same calls reach the same port in the
// same order.

#include "link/SerialPort.h"
#include "link/TrafficLog.h"

class TrafficTap final : public ISerialPort {
  Q_OBJECT
 public:
  TrafficTap(ISerialPort& inner, traffic::TrafficLog& log, traffic::Line line, QObject* parent = nullptr);

  ISerialPort& inner() { return inner_; }
  traffic::Line line() const { return line_; }

  bool setCommPort(int n) override { return inner_.setCommPort(n); }
  int CommPort() const override { return inner_.CommPort(); }
  bool setSettings(const QString& s) override { return inner_.setSettings(s); }
  bool setInputLen(int n) override { return inner_.setInputLen(n); }
  bool setRThreshold(int n) override { return inner_.setRThreshold(n); }
  bool setPortOpen(bool open) override { return inner_.setPortOpen(open); }
  bool PortOpen() const override { return inner_.PortOpen(); }
  bool setOutput(const QString& text) override;
  std::optional<QString> Input() override;
  qint64 charactersWaiting() const override { return inner_.charactersWaiting(); }
  QString errorString() const override { return inner_.errorString(); }
  QString devicePath() const override { return inner_.devicePath(); }
  void releaseHeldInput() override { inner_.releaseHeldInput(); }
  void transactionBegins(qint16 lineCount) override;
  void transactionEnds(int linesDone, bool timedOut) override;

 private:
  ISerialPort& inner_;
  traffic::TrafficLog& log_;
  traffic::Line line_;
};
