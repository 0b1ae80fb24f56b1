#pragma once
// A serial port whose far end is a script: every write is recorded and may
// schedule characters to arrive later on the fake clock.

#include <QStringList>
#include <deque>
#include <functional>
#include <set>

#include "link/SerialPort.h"
#include "support/FakeClock.h"

class ScriptedPort final : public comms::ISerialPort {
  Q_OBJECT
 public:
  explicit ScriptedPort(FakeClock& clock, QObject* parent = nullptr) : comms::ISerialPort(parent), clock_(clock) {}

  // What the far end does with each write. It usually calls deliver().
  std::function<void(ScriptedPort& port, const QString& written)> onWrite;

  // Schedules `text` to arrive `afterMs` from now, one character every
  // `perCharMs` (0: all at once).
  void deliver(const QString& text, double afterMs = 0, double perCharMs = 0);
  // Characters that arrived (their time has come) and were not yet read.
  QString pendingInput() const;

  // Which port numbers exist; by default 1..8. The same number twice (two
  // ScriptedPorts sharing `taken`) fails the second open.
  std::set<int> existing = {1, 2, 3, 4, 5, 6, 7, 8};
  std::set<int>* taken = nullptr;

  QStringList writes;  // every text written, in order
  QString settings;
  int inputLen = 0;
  int opens = 0;
  int closes = 0;

  bool setCommPort(int n) override;
  int CommPort() const override { return commPort_; }
  bool setSettings(const QString& s) override;
  bool setInputLen(int n) override;
  bool setRThreshold(int n) override;
  bool setPortOpen(bool open) override;
  bool PortOpen() const override { return open_; }
  bool setOutput(const QString& text) override;
  std::optional<QString> Input() override;
  qint64 charactersWaiting() const override;
  QString errorString() const override { return error_; }

 private:
  struct Arrival {
    qint64 atNs;
    QChar ch;
  };
  FakeClock& clock_;
  std::deque<Arrival> arrivals_;
  int commPort_ = 1;
  bool open_ = false;
  QString error_;
};
