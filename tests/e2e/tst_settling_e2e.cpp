// Waiting for a steady flow before a match counts its readings, against the
// simulator's rig on its pseudo-terminals in real time: a step of flow that
// settles with a time constant is counted only once settled, a flow too
// noisy to settle ends at the time-out with what was not steady, a steady
// flow is counted after one observation time, and ABORT ends the wait.
// The settling readings are kept in the record apart from the counted ones.
// The steady-flow gate instead, paced at the baud rates: both instruments
// read from the OK and counted from the first reading the flow's settling
// can no longer bias; a flow that settles outside the window is not
// counted at all, one that creeps ends at the time-out, and ABORT ends the
// readings.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"

using sim::Instr;

namespace {

// With the gate: no reference meter's data, so no budget; the limit is a
// tenth of a u of an eighth of the permissible error of 1.0 % (k = 2),
// 0.1875 ltr/min.
constexpr double kGateLimit = 0.1875;
constexpr double kMeterDigit = 0.1;  // the meter's last digit at 300 ltr/min

enum class Wait { Observation, Gate };

// 0..1500 ltr/min on the LHZ scale, 1.0 %: the +20 % point's window is
// 285..315 (30 wide, so the limits of s and of the drift are 3 each), the
// wait observes 1 s and gives up after `timeout` s. The gate's rig is paced
// at the baud rates: a creep shows over the readings' time as on the rig
// (unpaced, ten readings take a few milliseconds).
struct Rig {
  explicit Rig(double timeout = 20, Wait wait = Wait::Observation) {
    if (!recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {})) return;
    SimStationOptions o;
    o.recorder = &recorder;
    o.pacing = wait == Wait::Gate;
    s = std::make_unique<SimStation>(o);
    if (!s->started) return;
    QWidget& w = *s->w;
    s->w->station().model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1500"));
    s->w->station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    control<QComboBox>(w, "lst7K4Averages")->setCurrentIndex(2);  // 3 readings
    control<QComboBox>(w, "lstFlowTol")->setCurrentIndex(9);      // 1.0 %
    control<QRadioButton>(w, "optScaleType", 0)->setChecked(true);
    control<QFrame>(w, "fraCoverMatchFlow")->hide();
    control<QComboBox>(w, "lstPermissibleError")->setCurrentIndex(5);  // 1.0 %
    control<QCheckBox>(w, wait == Wait::Gate ? "chkSteadyGate" : "chkWaitSteady")->setChecked(true);
    control<QDoubleSpinBox>(w, "spnSteadySeconds")->setValue(1);
    control<QDoubleSpinBox>(w, "spnSteadyTimeout")->setValue(timeout);
    ready = true;
  }
  const record::store::MatchRun& last() const { return *recorder.session().operations.back().match; }
  const record::store::OperationRecord& op() const { return recorder.session().operations.back(); }
  int requests(Instr instr, char first) const { return int(requestTimes(instr, first).size()); }
  QStringList titles() const {
    QStringList t;
    for (const auto& m : s->messages) t << m.title;
    return t;
  }
  // The simulator's time stamps of the requests, in seconds.
  QList<double> requestTimes(Instr instr, char first) const {
    QList<double> at;
    for (const sim::LogEntry& e : s->sim.byteLog())
      if (e.instr == instr)
        for (char c : e.bytes)
          if (c == first) at << double(e.usec) / 1e6;
    return at;
  }

  QTemporaryDir dir;
  record::store::Recorder recorder;
  std::unique_ptr<SimStation> s;
  bool ready = false;
};

}  // namespace

class TestSettlingE2E : public QObject {
  Q_OBJECT
 private slots:
  // A step from 0 to 300 with a time constant of 0.6 s enters the window
  // after 1.8 s; its slope falls below 3 ltr/min a second only about 3.6 s
  // after the step, when it stands within 0.8 of 300. Nothing before that
  // is counted.
  void aSettlingStepIsCountedOnlyOnceSettled() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.s->sim.rig().setTimeConstant(0.6);
    rig.s->sim.setFlow(300);
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList{QStringLiteral("SET FLOW")});
    const record::store::MatchRun& run = rig.last();
    QCOMPARE(run.end->result, core::journal::MatchResult::Accepted);
    QCOMPARE(run.readings.size(), std::size_t(3));
    for (const auto& r : run.readings) QVERIFY2(std::fabs(r.flow - 300) < 1.0, qPrintable(QString::number(r.flow)));
    QVERIFY(run.settling.size() >= 4);
    QVERIFY2(run.settling.front().flow < 285, qPrintable(QString::number(run.settling.front().flow)));
    QVERIFY(run.settling.back().seconds >= 3.0);
    // The record keeps them apart, as taken.
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    const record::store::MatchRun& kept = *disk->operations.back().match;
    QCOMPARE(kept.readings.size(), std::size_t(3));
    QCOMPARE(kept.settling.size(), run.settling.size());
    QCOMPARE(kept.settling.back().meterField, run.settling.back().meterField);
    // The counted readings began after the last settling reading.
    const QList<double> t = rig.requestTimes(Instr::Meter, 'T');
    const QList<double> m = rig.requestTimes(Instr::Transmitter, '!');
    QCOMPARE(t.size(), int(run.settling.size()) + 3);
    QCOMPARE(m.size(), 13);  // three "!M", four writes, "!SU", "!SC" and four read-backs
    QVERIFY(m.first() > t[int(run.settling.size()) - 1]);
    QVERIFY(control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
  }

  // Noise of ±10 (s about 5.8) never gets below the limit of 3: the run ends
  // at the time-out, says what was not steady and by how much, counts and
  // writes nothing, and clears the row.
  void aFlowThatNeverSettlesEndsAtTheTimeOut() {
    Rig rig(2);
    QVERIFY(rig.ready);
    rig.s->sim.setNoise(10);
    rig.s->sim.setFlow(300);
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("FLOW NOT STEADY!")}));
    const QString text = rig.s->messages.back().prompt;
    QVERIFY2(text.startsWith(QStringLiteral("The flow did not settle within 2 s, so no reading was counted. "
                                            "Over the last 1 s its standard deviation ")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ltr/min is above the limit 3 ltr/min (")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Nothing was written to the transmitter.")), qPrintable(text));
    QCOMPARE(rig.s->sim.received(Instr::Transmitter), QByteArray());
    QCOMPARE(control<QLabel>(*rig.s->w, "strActFlow", 0)->text(), QStringLiteral(" ----------"));
    const record::store::MatchRun& run = rig.last();
    QVERIFY(run.readings.empty());
    QVERIFY(run.settling.size() >= 4);
    QCOMPARE(run.end->result, core::journal::MatchResult::Failed);
    QCOMPARE(*rig.recorder.session().operations.back().outcome, core::journal::Outcome::NotSteady);
    QVERIFY(control<QLabel>(*rig.s->w, "lblReadingNo")->isHidden());
  }

  // A flow that is steady from the start is counted once the readings
  // cover one observation time, and no later than a few readings after.
  void aSteadyFlowIsCountedAfterOneObservationTime() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.s->sim.setFlow(300);
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(rig.last().end->result, core::journal::MatchResult::Accepted);
    const QList<double> t = rig.requestTimes(Instr::Meter, 'T');
    const QList<double> m = rig.requestTimes(Instr::Transmitter, '!');
    QVERIFY(!t.isEmpty() && !m.isEmpty());
    const double waited = m.first() - t.first();
    QVERIFY2(waited >= 1.0 && waited < 2.0, qPrintable(QString::number(waited)));
  }

  // ABORT while the flow settles: the run ends there, nothing counted.
  void abortEndsTheWait() {
    Rig rig;
    QVERIFY(rig.ready);
    rig.s->sim.setNoise(10);
    rig.s->sim.setFlow(300);
    QTimer::singleShot(600, rig.s->w.get(), [&] {
      QVERIFY(!control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
      QVERIFY(!control<QLabel>(*rig.s->w, "lblSettlingFlow")->text().isEmpty());
      control<QPushButton>(*rig.s->w, "btnAbort")->click();
    });
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("RUN ABORTED!")}));
    QCOMPARE(rig.s->sim.received(Instr::Transmitter), QByteArray());
    QCOMPARE(rig.last().end->result, core::journal::MatchResult::Aborted);
    QVERIFY(control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
  }

  // A step from 0 to 300 with a time constant of 0.6 s stands within the
  // limit after 0.6 ln(300 / 0.1875) = 4.4 s. Each reading before it is
  // kept as a settling reading, both instruments read for it; those
  // counted are within the limit of 300, the last of them taken with the
  // settling ones when they qualified.
  void theGateCountsASettlingStepOnceItCanNoLongerBias_data() {
    QTest::addColumn<bool>("verify");
    QTest::newRow("match") << false;
    QTest::newRow("verification") << true;
  }
  void theGateCountsASettlingStepOnceItCanNoLongerBias() {
    QFETCH(bool, verify);
    Rig rig(20, Wait::Gate);
    QVERIFY(rig.ready);
    rig.s->sim.rig().setTimeConstant(0.6);
    rig.s->sim.setFlow(300);
    control<QPushButton>(*rig.s->w, verify ? "btnVerify" : "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList{QStringLiteral("SET FLOW")});
    const auto& op = rig.op();
    std::vector<double> counted;
    std::size_t settling = 0;
    if (verify) {
      QVERIFY(op.verification && op.verification->result);
      for (const auto& r : op.verification->readings) counted.push_back(r.reading.flow);
      settling = op.verification->settling.size();
      QVERIFY2(op.verification->settling.front().flow < 285, "the first reading counted the rising flow");
    } else {
      QVERIFY(op.match);
      QCOMPARE(op.match->end->result, core::journal::MatchResult::Accepted);
      for (const auto& r : op.match->readings) counted.push_back(r.flow);
      settling = op.match->settling.size();
      QVERIFY2(op.match->settling.front().flow < 285, "the first reading counted the rising flow");
    }
    QCOMPARE(counted.size(), std::size_t(3));
    for (double f : counted) QVERIFY2(std::fabs(f - 300) <= kGateLimit + kMeterDigit, qPrintable(QString::number(f)));
    // Every reading asked both instruments; none was taken past the three.
    QCOMPARE(rig.requests(Instr::Meter, 'T'), int(settling) + 3);
    QCOMPARE(rig.requests(Instr::Transmitter, 'M'), int(settling) + 3);
    QVERIFY(control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
    // The record keeps them apart, as taken.
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    const auto& kept = disk->operations.back();
    QCOMPARE(verify ? kept.verification->settling.size() : kept.match->settling.size(), settling);
  }

  // A flow that stands from the start: judged after ten readings, the last
  // three of them counted.
  void theGateCountsAStandingFlowAfterTenReadings() {
    Rig rig(20, Wait::Gate);
    QVERIFY(rig.ready);
    rig.s->sim.setFlow(300);
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(rig.op().match->end->result, core::journal::MatchResult::Accepted);
    QCOMPARE(rig.op().match->readings.size(), std::size_t(3));
    QCOMPARE(rig.op().match->settling.size(), std::size_t(7));
    QCOMPARE(rig.requests(Instr::Meter, 'T'), 10);
  }

  // A flow that settles outside the window is not counted: the run is not
  // begun on a flow its averages would reject, and nothing is written.
  void theGateCountsNoFlowSettledOutsideTheWindow() {
    Rig rig(20, Wait::Gate);
    QVERIFY(rig.ready);
    rig.s->sim.setFlow(330);
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("FLOW OUTSIDE TOLLERENCE!")}));
    QCOMPARE(rig.s->messages.back().prompt,
             QStringLiteral("The flow settled at 330 ltr/min, outside the window 285 to 315 ltr/min, so no reading "
                            "was counted.\nSet the flow into the window and start again; nothing was written to the "
                            "transmitter."));
    QCOMPARE(rig.s->sim.received(Instr::Transmitter), QByteArray("!M\r").repeated(10));
    QVERIFY(rig.op().match->readings.empty());
    QCOMPARE(rig.op().match->settling.size(), std::size_t(10));
    QCOMPARE(rig.op().match->end->result, core::journal::MatchResult::Failed);
    QCOMPARE(*rig.op().outcome, core::journal::Outcome::NotSteady);
  }

  // A flow that creeps never stands: the run ends at the time-out with the
  // change still to come, and ABORT ends it sooner; neither counts or
  // writes anything.
  void theGateEndsACreepingFlow_data() {
    QTest::addColumn<bool>("abort");
    QTest::newRow("at the time-out") << false;
    QTest::newRow("at ABORT") << true;
  }
  void theGateEndsACreepingFlow() {
    QFETCH(bool, abort);
    Rig rig(abort ? 60 : 2, Wait::Gate);
    QVERIFY(rig.ready);
    rig.s->sim.setFlow(300);
    rig.s->sim.rig().setDrift(5);
    if (abort)
      QTimer::singleShot(600, rig.s->w.get(), [&] {
        QVERIFY(!control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
        control<QPushButton>(*rig.s->w, "btnAbort")->click();
      });
    control<QPushButton>(*rig.s->w, "btnSet", 0)->click();
    QCOMPARE(rig.titles(), QStringList({QStringLiteral("SET FLOW"),
                                        abort ? QStringLiteral("RUN ABORTED!") : QStringLiteral("FLOW NOT STEADY!")}));
    if (!abort) {
      const QString text = rig.s->messages.back().prompt;
      QVERIFY2(text.startsWith(QStringLiteral("The flow did not settle within 2 s, so no reading was counted. The "
                                              "reference meter's change still to come may be up to ")),
               qPrintable(text));
      QVERIFY2(text.endsWith(QStringLiteral("above the limit 0.188 ltr/min.\nNothing was written to the transmitter.")),
               qPrintable(text));
    }
    QVERIFY(rig.op().match->readings.empty());
    QVERIFY(!rig.op().match->settling.empty());
    QVERIFY(!rig.s->sim.received(Instr::Transmitter).contains("!SC"));
    QVERIFY(control<QWidget>(*rig.s->w, "frmSettling")->isHidden());
  }
};

QTEST_MAIN(TestSettlingE2E)
#include "tst_settling_e2e.moc"
