#pragma once
// The bench's calibration rig in process: the simulator paced at the baud
// rates, the real serial layer on its pseudo-terminals, a station with a
// calibration record in a temporary folder and a reference meter of 0.2 %
// of reading, an operator who says OK to everything, and the rig's model
// (a flow that settles with a time constant, and noise).

#include <QTemporaryDir>
#include <functional>
#include <tuple>

#include "core/Inputs.h"
#include "core/InstrumentPorts.h"
#include "core/Operator.h"
#include "core/Station.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "sim/core/Simulator.h"

namespace benchrig {

using sim::Instr;

constexpr double kFullScale = 1500;
constexpr double kPoint = 300;      // +20 %, window 285..315 at 1.0 %
constexpr double kTargetFs = 0.05;  // U wanted, % of full scale
constexpr double kNoise = 0.6;      // ± ltr/min, uniform
constexpr double kSettleS = 1.5;    // the rig's time constant after the step
constexpr int kHabitN = 30;         // what an operator takes without a target

class Inputs final : public core::IInputs {
 public:
  int modelRow() const override { return 0; }
  bool lhzScale() const override { return true; }
  QString fullScaleText() const override { return QStringLiteral("1500"); }
  int decimalsRow() const override { return 0; }
  int unitRow() const override { return 14; }
  int readingsRow() const override { return n - 1; }
  int toleranceRow() const override { return 9; }
  QString toleranceText() const override { return QStringLiteral("1.0 %"); }
  bool timesThousand() const override { return false; }
  int permissibleErrorRow() const override { return 4; }
  QString permissibleErrorText() const override { return QStringLiteral("1.0 %"); }
  core::ReadingOptions readingOptions() const override { return options; }
  void setModelRow(int) override {}
  void setLhzScale(bool) override {}
  void setFullScaleText(const QString&) override {}
  void setUnitRow(int) override {}
  void setDecimalsRow(int) override {}
  int n = kHabitN;
  core::ReadingOptions options;
};

// Says OK to everything; at "SET FLOW" the rig's flow is stepped to the
// point, as the operator turns the valve before pressing OK.
class Operator final : public core::IOperator {
 public:
  bool show(const core::Message& m) override {
    titles << m.title;
    if (onShow) onShow(m);
    return true;
  }
  QStringList titles;
  std::function<void(const core::Message&)> onShow;
};

struct Bed {
  Bed() : sim(simOptions()) {
    ok = sim.start(&why);
    if (!ok) return;
    for (auto [port, instrument, com] : {std::tuple{&tx, core::Instrument::Transmitter, 1},
                                          std::tuple{&meter, core::Instrument::Meter, 2}}) {
      port->setCommPort(com);
      port->setSettings(core::LineSettings(instrument));
      port->setInputLen(1);
      port->setRThreshold(0);
      ok = ok && port->setPortOpen(true);
    }
    if (!ok) why = tx.errorString() + meter.errorString();
    station.model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1500"));
    station.model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    record::store::SessionInfo info;
    ok = ok && recorder.beginSession(dir.filePath(QStringLiteral("bench.sqlite")), info);
    record::store::Identity id;
    id.meterSerial = QStringLiteral("9M2-BENCH");
    id.meterDue = QDate::currentDate().addYears(1);
    recorder.setIdentity(id);
    // A reference of 0.2 % of reading at k = 2: alone U is 0.040 % of
    // full scale at the point, so the target of 0.05 % leaves room for
    // the scatter of the readings.
    recorder.setReference({QStringLiteral("C-BENCH"), QDate::currentDate().addMonths(-3), 0.2, 0.0, 2.0, std::nullopt});
    station.setJournal(&recorder);
    station.setReadingsEstimator(record::report::budgetEstimator(recorder));
  }
  // The flow at 0 and settled, the rig's noise on; the next flow set
  // settles with the rig's time constant.
  void restAtZero() {
    sim::Rig& rig = sim.rig();
    rig.setTimeConstant(0);
    rig.setDrift(0);
    rig.setNoise(kNoise);
    sim.setFlow(0);
    rig.setTimeConstant(kSettleS);
  }
  static sim::SimulatorOptions simOptions() {
    sim::SimulatorOptions o;
    o.pacing = true;
    o.seed = 26;
    return o;
  }
  QString path(int com) const { return sim.hostPath(com == 1 ? Instr::Transmitter : Instr::Meter); }

  sim::Simulator sim;
  QTemporaryDir dir;
  comms::QtSerialPort tx{[this](int com) { return path(com); }};
  comms::QtSerialPort meter{[this](int com) { return path(com); }};
  comms::EventLoopClock clock;
  Operator op;
  Inputs inputs;
  core::Station station{core::Station::Ports{&tx, &meter, &clock}, op, inputs};
  record::store::Recorder recorder;
  bool ok = false;
  QString why;
};

}  // namespace benchrig
