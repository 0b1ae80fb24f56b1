/*
 * Runs the serial ports of both instruments through one set of functions, with port() picking the
 * station's port for the instrument named. The constructor starts a watch on each port, whose news
 * is passed on as the lost and back signals. Both a move by choose() and a port that reopens by
 * itself go through portReopened(), so the station's knowledge of the earlier instrument is dealt
 * with on either path.
 */
#include "core/InstrumentPorts.h"

#include "core/PortReturn.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"

namespace core {

QString LineSettings(Instrument instrument) {
  return instrument == Instrument::Transmitter ? QStringLiteral("2400,N,8,1") : QStringLiteral("9600,N,8,1");
}

InstrumentPorts::InstrumentPorts(Station& station, common::ISettingsStore& settings, QObject* parent)
    : QObject(parent), station_(station), settings_(settings) {
  watch(Instrument::Transmitter);
  watch(Instrument::Meter);
}

comms::ISerialPort& InstrumentPorts::port(Instrument instrument) const {
  return instrument == Instrument::Transmitter ? station_.transmitter() : station_.meter();
}

QList<InstrumentPorts::Step> InstrumentPorts::setUp(Instrument instrument, int comPort) {
  comms::ISerialPort& p = port(instrument);
  // The reason is fetched right after its own step, before the next call on the port can replace
  // it. A failed step does not stop the later ones.
  const auto step = [&p](bool ok) { return Step{ok, ok ? QString() : p.errorString()}; };
  QList<Step> steps;
  steps << step(p.setCommPort(comPort));
  steps << step(p.setSettings(LineSettings(instrument)));
  steps << step(p.setInputLen(1));
  steps << step(p.setRThreshold(0));
  return steps;
}

InstrumentPorts::Step InstrumentPorts::open(Instrument instrument) {
  comms::ISerialPort& p = port(instrument);
  const bool ok = p.setPortOpen(true);
  return {ok, ok ? QString() : p.errorString()};
}

InstrumentPorts::Choice InstrumentPorts::choose(Instrument instrument, int comPort) {
  if (station_.busy()) return Choice::Refused;
  // Whatever opens now may be another instrument, even when it does not
  // open: the port the session read from is closed first.
  portReopened(instrument);
  comms::ISerialPort& p = port(instrument);
  // The three results are dropped on purpose: PortOpen() below settles the outcome, whichever step
  // failed.
  p.setPortOpen(false);
  p.setCommPort(comPort);
  p.setPortOpen(true);
  return p.PortOpen() ? Choice::Opened : Choice::NotAvailable;
}

QString InstrumentPorts::devicePath(Instrument instrument) const {
  const comms::ISerialPort& p = port(instrument);
  const QString opened = p.devicePath();
  // A port number of 0 or less leads to no device, so the empty path is returned without a
  // look-up.
  if (!opened.isEmpty() || p.CommPort() <= 0) return opened;
  return comms::DevicePathForComPort(p.CommPort(), settings_);
}

void InstrumentPorts::portReopened(Instrument instrument) {
  if (instrument == Instrument::Transmitter)
    TransmitterPortReopened(station_);
  else
    MeterPortReopened(station_);
}

void InstrumentPorts::watch(Instrument instrument) {
  // The busy state is passed as a function, so it is asked afresh whenever the watcher needs it.
  auto* watch = new PortReturn(port(instrument), [this] { return station_.busy(); }, this);
  connect(watch, &PortReturn::lost, this, [this, instrument](const QString& why) { emit lost(instrument, why); });
  connect(watch, &PortReturn::back, this, [this, instrument](bool reopened) {
    // When reopened is false the port came back through a choice, and choose() has already called
    // portReopened(). Otherwise it runs before the signal, so that listeners find the station
    // already updated.
    if (reopened) portReopened(instrument);
    emit back(instrument, reopened);
  });
}

}  // namespace core
