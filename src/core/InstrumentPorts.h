#pragma once
// The two instruments' ports as the operator runs them: each one's line, its
// set-up at startup, a move to another COMn, and its return after its device
// went away (core/PortReturn.h). A port that opens again, by the operator's
// choice or on its own, may lead to another instrument: what the session knew
// of the one before is put aside, to be compared before it is taken for the
// one there now (core/SameInstrument.h). The window only shows what happens.

#include <QList>
#include <QObject>
#include <QString>

namespace common {
class ISettingsStore;
}  // namespace common

namespace comms {
class ISerialPort;
}  // namespace comms

namespace core {

class Station;
class PortReturn;

enum class Instrument { Transmitter, Meter };

// Each instrument's line: speed, parity, data bits, stop bits.
QString LineSettings(Instrument instrument);

class InstrumentPorts : public QObject {
  Q_OBJECT
 public:
  // `settings`: where a COMn's device may be named (link/PortMap.h).
  InstrumentPorts(Station& station, common::ISettingsStore& settings, QObject* parent = nullptr);

  comms::ISerialPort& port(Instrument instrument) const;

  // One step of setting a port up: whether it took, and the port's reason
  // when it did not.
  struct Step {
    bool ok = true;
    QString why;
  };
  // Startup, before either port opens: COMn, the instrument's line, one
  // character a read and no event threshold, each step judged on its own.
  QList<Step> setUp(Instrument instrument, int comPort);
  Step open(Instrument instrument);

  enum class Choice {
    Refused,       // an operation runs: the port stays where it is
    Opened,        // the port is open on the chosen COMn
    NotAvailable,  // it did not open there; errorString() says why
  };
  // The operator chose COMn for the instrument. While an operation runs an
  // exchange may be waiting on the port, so the choice is refused.
  // Otherwise the port is closed, renumbered and opened; each of the three
  // may fail (a missing device, one the other instrument holds), so only the
  // port's own answer to "are you open?" counts.
  Choice choose(Instrument instrument, int comPort);

  // Where the instrument's device is, for the record: the path its port
  // opened, or else where its COMn leads on this machine; empty without one.
  QString devicePath(Instrument instrument) const;

 signals:
  // The port's device went away; `why` is the port's own reason.
  void lost(core::Instrument instrument, const QString& why);
  // The port is open again: on its own (`reopened`), or because it was chosen
  // again.
  void back(core::Instrument instrument, bool reopened);

 private:
  // Another instrument may be on the port now.
  void portReopened(Instrument instrument);
  void watch(Instrument instrument);

  Station& station_;
  common::ISettingsStore& settings_;
};

}  // namespace core
