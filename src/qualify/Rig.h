#pragma once
// What the checks of a qualification run on: the installed simulator on
// private pseudo-terminals, and the program's own serial path to it (the
// Qt serial ports, the traffic tap, the station and its operations) with a
// calibration record of its own in a private folder, as the program keeps
// one. The operator is scripted: every message is kept and answered OK,
// as a technician following the work order would.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/Inputs.h"
#include "core/Operator.h"
#include "qualify/SimulatorProcess.h"

namespace core {
class Station;
}
namespace comms {
class EventLoopClock;
class QtSerialPort;
class TrafficTap;
namespace traffic {
class TrafficLog;
}
}  // namespace comms
namespace record::store {
class Recorder;
class SessionTraffic;
}  // namespace record::store
namespace common {
class ISettingsStore;
}

namespace qualify {

// Where the programs are, and what a test injects into the simulator.
struct RigOptions {
  QString program;    // vkr7k4-flowmatch (its installation, and the process a kill check kills)
  QString simulator;  // vkr-sim
  // Simulator commands that make it faulty ("nostore on"): sent once it is
  // up and again after each check that clears its faults. For tests of the
  // qualification itself; the command line never sets them.
  QStringList faults;
  // Also the read-only checks on the lab's own instruments, on the ports
  // the window last chose (read from here, never written).
  bool labInstruments = false;
  common::ISettingsStore* settings = nullptr;
  // A folder where checks leave a copy of what they made (the DCC), for the
  // tests of the qualification to validate; none when empty.
  QString evidence;
};

// The operator: answers OK to everything and keeps what it was shown.
class ScriptedTechnician final : public core::IOperator {
 public:
  bool show(const core::Message& message) override;
  QList<core::Message> shown;
  // "title: prompt" of each message shown from `from` on.
  QStringList texts(qsizetype from = 0) const;
};

// The operator at the lab's own rig: each message on standard output, and
// where OK or Cancel is asked (SET FLOW), a line on standard input: Enter
// for OK, "q" (or the end of the input) for Cancel.
class TerminalTechnician final : public core::IOperator {
 public:
  bool show(const core::Message& message) override;
  QList<core::Message> shown;
  QStringList texts(qsizetype from = 0) const;
};

// The inputs of the tabs, as a technician sets them for the checks.
class FixedInputs final : public core::IInputs {
 public:
  int modelRow() const override { return model; }
  bool lhzScale() const override { return lhz; }
  QString fullScaleText() const override { return fullScale; }
  int decimalsRow() const override { return decimals; }
  int unitRow() const override { return unit; }
  int readingsRow() const override { return readings - 1; }
  int toleranceRow() const override { return 9; }
  QString toleranceText() const override { return QStringLiteral("1.0 %"); }
  bool timesThousand() const override { return false; }
  int permissibleErrorRow() const override { return 5; }
  QString permissibleErrorText() const override { return QStringLiteral("1.0 %"); }
  void setModelRow(int row) override { model = row; }
  void setLhzScale(bool on) override { lhz = on; }
  void setFullScaleText(const QString& text) override { fullScale = text; }
  void setUnitRow(int row) override { unit = row; }
  void setDecimalsRow(int row) override { decimals = row; }

  int model = -1;
  bool lhz = true;
  QString fullScale;
  int decimals = -1;
  int unit = -1;
  int readings = 10;  // N of a match and a verification
};

class ReadOnlyPort;

// The ports a Program opens.
struct ProgramPorts {
  // The devices; empty: COMn found as the program finds it (VKR7K4_COM<n>,
  // the Ports settings, the platform's name).
  QString transmitter, meter;
  int com7K4 = 1, com9M2 = 2;
  // Only reads reach the wire (ReadOnlyPort.h).
  bool readOnly = false;
};

// The program's own wiring (as main.cpp builds it) on two ports: the Qt
// serial ports, the traffic log and its taps, the record, the station.
class Program {
 public:
  Program(const ProgramPorts& ports, const QString& recordPath, core::IOperator& op, core::IInputs& inputs);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool ready() const { return ready_; }
  const QString& why() const { return why_; }
  core::Station& station() { return *station_; }
  record::store::Recorder& recorder() { return *recorder_; }
  // Every row of the operations that ended is in the record.
  void settle();
  // The full scale flow the last read of the settings showed (Display High).
  double fullScale() const;
  // The ports closed, so that another process can hold them; and opened
  // again as the program opens them at its start.
  void releasePorts();
  bool openPorts(QString* why = nullptr);
  // What a read-only port refused to send, both lines.
  QStringList refused() const;

 private:
  ProgramPorts ports_;
  bool ready_ = false;
  QString why_;
  std::unique_ptr<comms::EventLoopClock> clock_;
  std::unique_ptr<comms::QtSerialPort> port7K4_, port9M2_;
  std::unique_ptr<ReadOnlyPort> guard7K4_, guard9M2_;
  std::unique_ptr<comms::traffic::TrafficLog> traffic_;
  std::unique_ptr<comms::TrafficTap> tap7K4_, tap9M2_;
  std::unique_ptr<record::store::Recorder> recorder_;
  std::unique_ptr<record::store::SessionTraffic> sessionTraffic_;
  std::unique_ptr<core::Station> station_;
};

class Rig {
 public:
  explicit Rig(RigOptions options);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  const RigOptions& options() const { return options_; }
  // Whether the simulator and the record came up; else why not.
  bool ready() const { return program_ && program_->ready(); }
  QString why() const { return program_ ? program_->why() : why_; }
  // The private folder: the simulator's links, the record, the outputs.
  QString file(const QString& name) const { return dir_.filePath(name); }

  SimulatorProcess& sim() { return sim_; }
  Program& program() { return *program_; }
  core::Station& station() { return program_->station(); }
  record::store::Recorder& recorder() { return program_->recorder(); }
  FixedInputs& inputs() { return inputs_; }
  ScriptedTechnician& technician() { return technician_; }
  QString recordPath() const { return file(QStringLiteral("record.sqlite")); }

  // The simulator's faults off, then `extra` on, then those the options
  // inject (so that an injected fault holds over a check's own).
  bool setFaults(const QStringList& extra = {});
  bool clearFaults() { return setFaults(); }
  // The flow the rig is set to, in the transmitter's display units.
  bool setFlow(double flow);

  // The lab's own instruments, read only, made at the first call.
  Program* labInstruments();
  TerminalTechnician& labTechnician() { return labTechnician_; }

 private:
  RigOptions options_;
  QTemporaryDir dir_;
  QString why_;
  SimulatorProcess sim_;
  ScriptedTechnician technician_;
  FixedInputs inputs_;
  std::unique_ptr<Program> program_;
  TerminalTechnician labTechnician_;
  FixedInputs labInputs_;
  std::unique_ptr<Program> lab_;
};

}  // namespace qualify
