/*
 * Wires up what the checks run on and takes it down again. A Program chains each line from the Qt
 * port through an optional read-only guard to a traffic tap, and gives the station the taps, while
 * the recorder keeps the session. A Rig starts the simulator, sets its faults and then makes a
 * Program on the simulator's links; a second, read-only Program for the lab's instruments is made
 * on request. Wrappers refer to the objects made before them, so teardown runs from the station
 * back to the ports.
 */
#include "qualify/Rig.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cstdio>

#include "common/Numbers.h"
#include "common/OsUser.h"
#include "common/SettingsKeys.h"
#include "common/SettingsStore.h"
#include "core/InstrumentPorts.h"
#include "core/Station.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/TrafficLog.h"
#include "link/TrafficTap.h"
#include "qualify/ReadOnlyPort.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"

namespace qualify {

bool ScriptedTechnician::show(const core::Message& message) {
  shown << message;
  return true;
}

// With shown.size() taken before an operation and passed as from, this gives just the messages
// shown since; from equal to the size gives an empty list.
QStringList ScriptedTechnician::texts(qsizetype from) const {
  QStringList out;
  for (qsizetype i = from; i < shown.size(); ++i) out << shown[i].title + QStringLiteral(": ") + shown[i].prompt;
  return out;
}

bool TerminalTechnician::show(const core::Message& message) {
  shown << message;
  std::printf("\n%s: %s\n", qPrintable(message.title), message.prompt.toLocal8Bit().constData());
  if (message.buttons == core::Buttons::Ok) {
    std::fflush(stdout);
    return true;
  }
  std::printf("Press Enter for OK once it is done, or type q and Enter for Cancel: ");
  std::fflush(stdout);
  char line[256];
  // Only the first character counts: an empty line is OK, "quit" is Cancel, and so is the end of
  // the input, where fgets returns null.
  return std::fgets(line, sizeof line, stdin) && line[0] != 'q' && line[0] != 'Q';
}

QStringList TerminalTechnician::texts(qsizetype from) const {
  QStringList out;
  for (qsizetype i = from; i < shown.size(); ++i) out << shown[i].title + QStringLiteral(": ") + shown[i].prompt;
  return out;
}

// The recorder's notifier captures op by reference, so op must outlive the Program. A failed step
// leaves ready_ false and the reason in why_; when the record could not begin, station_ is still
// null, so test ready() before using station().
Program::Program(const ProgramPorts& ports, const QString& recordPath, core::IOperator& op, core::IInputs& inputs)
    : ports_(ports) {
  clock_ = std::make_unique<comms::EventLoopClock>();
  const auto resolver = [](const QString& path) -> comms::QtSerialPort::PathResolver {
    if (path.isEmpty()) return {};
    return [path](int) { return path; };
  };
  port7K4_ = std::make_unique<comms::QtSerialPort>(resolver(ports.transmitter));
  port9M2_ = std::make_unique<comms::QtSerialPort>(resolver(ports.meter));
  // The station only gets the taps, and a tap is given only the line it wraps, so with readOnly
  // set what the station sends has to pass the guard before it reaches a port.
  comms::ISerialPort* line7K4 = port7K4_.get();
  comms::ISerialPort* line9M2 = port9M2_.get();
  if (ports.readOnly) {
    guard7K4_ = std::make_unique<ReadOnlyPort>(*port7K4_);
    guard9M2_ = std::make_unique<ReadOnlyPort>(*port9M2_);
    line7K4 = guard7K4_.get();
    line9M2 = guard9M2_.get();
  }
  traffic_ = std::make_unique<comms::traffic::TrafficLog>(*clock_);
  tap7K4_ = std::make_unique<comms::TrafficTap>(*line7K4, *traffic_, comms::traffic::Line::Transmitter);
  tap9M2_ = std::make_unique<comms::TrafficTap>(*line9M2, *traffic_, comms::traffic::Line::Meter);
  recorder_ = std::make_unique<record::store::Recorder>();
  // A message of the record is a fault of the record: the operator sees it.
  recorder_->setNotifier([&op](const QString& text, const QString& title) { op.show({text, title, core::Buttons::Ok, QString()}); });
  record::store::SessionInfo session;
  session.host = QSysInfo::machineHostName();
  session.osUser = common::operatingSystemUser();
  session.version = QCoreApplication::applicationVersion();
  if (!recorder_->beginSession(recordPath, session)) {
    why_ = QStringLiteral("the calibration record could not be made in %1").arg(recordPath);
    return;
  }
  sessionTraffic_ = std::make_unique<record::store::SessionTraffic>(*traffic_, *recorder_);
  station_ = std::make_unique<core::Station>(core::Station::Ports{tap7K4_.get(), tap9M2_.get(), clock_.get()}, op,
                                             inputs);
  station_->setJournal(recorder_.get());
  station_->setReadingsEstimator(record::report::budgetEstimator(*recorder_));
  // Opened last, once the taps, the journal and the session are in place, so that no exchange
  // comes before them.
  if (!openPorts(&why_)) return;
  recorder_->setPorts(ports.com7K4, port7K4_->devicePath(), ports.com9M2, port9M2_->devicePath());
  ready_ = true;
}

// The pointers are tested because the constructor may have stopped early. The traffic is flushed
// while the session is still open, and then each wrapper goes before what it refers to: station,
// taps, guards, ports. The recorder, the log and the clock follow as members, in that order.
Program::~Program() {
  if (station_) station_->close();
  if (sessionTraffic_) sessionTraffic_->flush();
  if (recorder_) recorder_->endSession();
  station_.reset();
  sessionTraffic_.reset();
  tap7K4_.reset();
  tap9M2_.reset();
  guard7K4_.reset();
  guard9M2_.reset();
  port7K4_.reset();
  port9M2_.reset();
}

void Program::settle() {
  if (!recorder_) return;
  recorder_->finishedStore();  // the ended operation's rows, committed
  QCoreApplication::processEvents();
  if (sessionTraffic_) sessionTraffic_->flush();
}

double Program::fullScale() const {
  return common::num::LeadingNumber(station_->model().text(core::Model::Field::DisplayHigh));
}

void Program::releasePorts() {
  for (comms::QtSerialPort* p : {port7K4_.get(), port9M2_.get()}) p->setPortOpen(false);
}

bool Program::openPorts(QString* why) {
  // As the program's start configures them.
  struct Setup {
    comms::QtSerialPort* port;
    int com;
    core::Instrument instrument;
  };
  for (const Setup& s : {Setup{port7K4_.get(), ports_.com7K4, core::Instrument::Transmitter},
                         Setup{port9M2_.get(), ports_.com9M2, core::Instrument::Meter}}) {
    // The chain stops at the first step that fails, so a port is never opened with settings it
    // refused.
    const bool ok = s.port->setCommPort(s.com) && s.port->setSettings(core::LineSettings(s.instrument)) &&
                    s.port->setInputLen(1) && s.port->setRThreshold(0) && s.port->setPortOpen(true);
    if (!ok) {
      if (why)
        *why = QStringLiteral("COM%1 (%2) did not open: %3").arg(s.com).arg(s.port->devicePath(), s.port->errorString());
      return false;
    }
  }
  return true;
}

// The guards are null unless readOnly was asked for, and the list is then empty. The transmitter's
// refusals come first, then the meter's, not in order of time.
QStringList Program::refused() const {
  QStringList all;
  for (const ReadOnlyPort* g : {guard7K4_.get(), guard9M2_.get()})
    if (g) all << g->refused;
  return all;
}

Rig::Rig(RigOptions options) : options_(std::move(options)) {
  if (!dir_.isValid()) {
    why_ = QStringLiteral("no private folder could be made: %1").arg(dir_.errorString());
    return;
  }
  if (!sim_.start(options_.simulator, dir_.path(), &why_)) return;
  // Sends the injected faults too, before the Program opens its ports, so that it meets a faulty
  // simulator from the start.
  if (!clearFaults()) {
    why_ = QStringLiteral("the simulator refused the faults to inject: %1").arg(sim_.lastError());
    return;
  }
  program_ = std::make_unique<Program>(ProgramPorts{sim_.transmitterPath(), sim_.meterPath()}, recordPath(), technician_,
                                       inputs_);
}

Rig::~Rig() {
  lab_.reset();
  // The ports before the simulator whose links they hold.
  program_.reset();
  sim_.stop();
}

// Commands go out in list order: with extra "a" and an injected "b" the simulator gets clear, a,
// b. The first refusal ends it, with the earlier commands already carried out and the complaint in
// lastError().
bool Rig::setFaults(const QStringList& extra) {
  if (!sim_.command(QStringLiteral("clear"))) return false;
  for (const QString& fault : extra + options_.faults)
    if (!sim_.command(fault)) return false;
  return true;
}

Program* Rig::labInstruments() {
  // Made once and kept even when it did not become ready, so a later call does not try the ports
  // again; the caller has to ask ready().
  if (lab_) return lab_.get();
  // The ports the window last chose, "1".."8"; COM1 and COM2 without a choice.
  const auto stored = [this](const QString& key, int fallback) {
    if (!options_.settings) return fallback;
    bool ok = false;
    const int n = options_.settings
                      ->value(common::keys::kApplication, common::keys::startup::kGroup, key, QString::number(fallback))
                      .toInt(&ok);
    return ok && n >= 1 && n <= 8 ? n : fallback;
  };
  ProgramPorts ports;
  ports.com7K4 = stored(common::keys::startup::kComm7K4, 1);
  ports.com9M2 = stored(common::keys::startup::kComm9M2, 2);
  ports.readOnly = true;
  lab_ = std::make_unique<Program>(ports, file(QStringLiteral("instruments.sqlite")), labTechnician_, labInputs_);
  return lab_.get();
}

bool Rig::setFlow(double flow) {
  return sim_.command(QStringLiteral("flow %1").arg(common::num::General(flow))).has_value();
}

}  // namespace qualify
