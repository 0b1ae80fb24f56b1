// Waiting for a steady flow before a match counts its readings, against the
// simulator's rig on its pseudo-terminals in real time: a step of flow that
// settles with a time constant is counted only once settled, a flow too
// noisy to settle ends at the time-out with what was not steady, a steady
// flow is counted after one observation time, and ABORT ends the wait.
// The settling readings are kept in the record apart from the counted ones.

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

// 0..1500 ltr/min on the LHZ scale, 1.0 %: the +20 % point's window is
// 285..315 (30 wide, so the limits of s and of the drift are 3 each), the
// wait observes 1 s and gives up after `timeout` s.
struct Rig {
  explicit Rig(double timeout = 20) {
    if (!recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {})) return;
    SimStationOptions o;
    o.recorder = &recorder;
    s = std::make_unique<SimStation>(o);
    if (!s->started) return;
    QWidget& w = *s->w;
    s->w->station().model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1500"));
    s->w->station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    control<QComboBox>(w, "lst7K4Averages")->setCurrentIndex(2);  // 3 readings
    control<QComboBox>(w, "lstFlowTol")->setCurrentIndex(9);      // 1.0 %
    control<QRadioButton>(w, "optScaleType", 0)->setChecked(true);
    control<QFrame>(w, "fraCoverMatchFlow")->hide();
    control<QCheckBox>(w, "chkWaitSteady")->setChecked(true);
    control<QDoubleSpinBox>(w, "spnSteadySeconds")->setValue(1);
    control<QDoubleSpinBox>(w, "spnSteadyTimeout")->setValue(timeout);
    ready = true;
  }
  const record::store::MatchRun& last() const { return *recorder.session().operations.back().match; }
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
};

QTEST_MAIN(TestSettlingE2E)
#include "tst_settling_e2e.moc"
