// The verification of points against the simulated instruments, through the
// real serial layer: the errors it finds are the simulator's known curve,
// after matching they are gone to within the transmitter's resolution, and
// nothing but readings (and the table's reads when the table is not known)
// goes to the transmitter.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/CertificateStatements.h"
#include "record/report/Holdings.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"

using comms::tx::LinearTable;

using sim::Instr;

namespace {

constexpr double kFullScale = 1500;
// One X bit (and one Y bit) is 1/25000 of full scale.
constexpr double kResolutionFs = 100.0 / 25000;

double nominal(int row) { return (row < 5 ? 0.2 * (row + 1) : -0.2 * (row - 4)) * kFullScale; }

// The program on the simulator with its record kept, the transmitter on the
// CZ scale (-1500 .. 1500 ltr/min) so that all ten points can be verified,
// and zeroed; the match and the verification take `readings` readings.
struct Rig {
  explicit Rig(int readings = 3, bool zeroed = true) {
    if (!recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {})) return;
    SimStationOptions o;
    o.recorder = &recorder;
    s = std::make_unique<SimStation>(o);
    if (!s->started) return;
    s->sim.setRegister(4, QStringLiteral("-2500"));
    s->sim.setRegister(7, QStringLiteral("-15000"));
    s->run(Op::ReadSettings);
    control<QComboBox>(*s->w, "lst7K4Averages")->setCurrentIndex(readings - 1);
    control<QComboBox>(*s->w, "lstFlowTol")->setCurrentIndex(9);  // 1.0 %
    ready = !zeroed || zero();
    s->forget();
  }
  bool zero() {
    s->forget();
    s->sim.setFlow(0);
    s->run(Op::Zero);
    return s->boxes() == QStringList{QStringLiteral("DEVICE ZEROED: OK, Your VKR7K4 has been zero'ed")};
  }
  // VERIFY of the row with the rig at the point's nominal flow; the boxes and
  // byte log are forgotten first.
  void verify(int row) {
    s->forget();
    s->sim.setFlow(nominal(row));
    control<QPushButton>(*s->w, "btnVerify", row)->click();
  }
  const record::store::VerificationRun& last() const { return *recorder.session().operations.back().verification; }
  QString cell(const char* name, int row) const { return control<QLabel>(*s->w, name, row)->text(); }

  QTemporaryDir dir;
  record::store::Recorder recorder;
  std::unique_ptr<SimStation> s;
  bool ready = false;
};

QByteArray repeated(const QByteArray& command, int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) out += command;
  return out;
}

}  // namespace

class TestVerifyE2E : public QObject {
  Q_OBJECT
 private slots:
  void asFoundIsTheCurveAndAsLeftIsWithinResolution() {
    Rig rig;
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    // A known curve: the bow, a weaker negative side and an offset.
    sim::Curve curve;
    curve.bow = 0.03;
    curve.gainNegative = 0.985;
    curve.offset = 0.2;
    s.sim.setCurve(curve);

    for (int row = 0; row < 10; ++row) {
      rig.verify(row);
      QCOMPARE(s.boxes(), QStringList{QStringLiteral("SET FLOW: ") + s.messages.value(0).prompt});
      // What the simulator's transmitter indicates at this flow, and so its
      // true error.
      const double truth = 100.0 * (*s.sim.indication() - nominal(row)) / kFullScale;
      const record::store::VerificationRun& run = rig.last();
      QVERIFY(run.result);
      QVERIFY2(qAbs(run.result->errorFs - truth) <= 0.01,
               qPrintable(QStringLiteral("row %1: %2 against %3").arg(row).arg(run.result->errorFs).arg(truth)));
      QCOMPARE(rig.cell("strVerifyError", row), QString::number(run.result->errorFs, 'f', 3));
      QCOMPARE(rig.cell("strVerifyStage", row), QStringLiteral("as left"));  // after the zero, nothing written yet
      // Only readings: the table is known from Get 7K4 Settings.
      QCOMPARE(s.sim.received(Instr::Transmitter), repeated("!M\r", 3));
      QCOMPARE(s.sim.received(Instr::Meter), repeated("T", 3));
    }
    // By hand at +20 %: X = 25000 * (0.2 * (1 + 0.03 * 0.8) + 0.002) = 5170
    // through the default table is 310.2 ltr/min, 0.68 % of full scale high;
    // at -100 %: X = -25000 * 0.985 + 50 = -24575, 1.7 % high.
    QCOMPARE(rig.cell("strVerifyError", 0), QStringLiteral("0.680"));
    QCOMPARE(rig.cell("strVerifyError", 9), QStringLiteral("1.700"));
    QCOMPARE(rig.cell("strVerifyResult", 0), QStringLiteral("PASS"));  // within 1.0 %
    QCOMPARE(rig.cell("strVerifyResult", 9), QStringLiteral("FAIL"));

    for (int row = 0; row < 10; ++row) {
      s.forget();
      s.sim.setFlow(nominal(row));
      control<QPushButton>(*s.w, "btnSet", row)->click();
      QCOMPARE(s.boxes().size(), 1);  // the SET FLOW question only: accepted and kept
    }
    for (int row = 0; row < 10; ++row) {
      rig.verify(row);
      const record::store::VerificationRun& run = rig.last();
      QVERIFY(run.result);
      QVERIFY2(qAbs(run.result->errorFs) <= kResolutionFs,
               qPrintable(QStringLiteral("row %1: %2 % FS").arg(row).arg(run.result->errorFs)));
      QCOMPARE(rig.cell("strVerifyStage", row), QStringLiteral("as left"));
      QCOMPARE(rig.cell("strVerifyResult", row), QStringLiteral("PASS"));
      // The table was read back after each match: nothing to read now.
      QCOMPARE(s.sim.received(Instr::Transmitter), repeated("!M\r", 3));
    }
    // The first runs came after the zero and before the matches:
    // intermediate now; the record on disk says the same.
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    QVERIFY(disk);
    int asFound = 0, asLeft = 0, intermediate = 0;
    for (std::size_t i = 0; i < disk->operations.size(); ++i) {
      if (!disk->operations[i].verification) continue;
      const record::report::VerificationStage stage = record::report::verificationStage(*disk, i);
      asFound += stage.asFound;
      asLeft += stage.asLeft;
      intermediate += stage.intermediate();
      QCOMPARE(disk->operations[i].verification->readings.size(), std::size_t(3));
      // The table each run computed through is what the record says the
      // transmitter held then.
      const record::report::Holdings held = record::report::transmitterHolds(*disk, i + 1);
      for (int k = 0; k < 20; ++k)
        QCOMPARE(disk->operations[i].verification->setup.table[size_t(k)], held.value(LinearTable::registerAt(k)));
    }
    QCOMPARE(asFound, 0);
    QCOMPARE(intermediate, 10);
    QCOMPARE(asLeft, 10);
  }

  // The README's quick start: verify +20 % as received, zero, match, verify
  // again. The as found is the error measured before the zero (the bow
  // and the zero offset the simulator's transmitter arrives with), the
  // certificate says so and names the zero as the first adjustment.
  void theQuickStartStatesTheErrorAsReceived() {
    Rig rig(3, false);
    QVERIFY(rig.s && rig.s->started);
    SimStation& s = *rig.s;
    const auto verifyZero = [&] {
      s.forget();
      s.sim.setFlow(0);
      control<QPushButton>(*s.w, "btnVerify", LinearTable::kZeroRow)->click();
      return rig.last().result ? rig.last().result->errorFs : 99.0;
    };
    // The zero the transmitter arrived with: its 37 bits of offset through
    // the default table are 2.22 ltr/min, 0.148 % of full scale.
    const double zeroReceived = verifyZero();
    QVERIFY2(qAbs(zeroReceived - 0.148) <= 0.005, qPrintable(QString::number(zeroReceived)));
    QCOMPARE(rig.last().setup.point.percent, 0);
    rig.verify(0);
    const double received = rig.last().result->errorFs;
    QCOMPARE(rig.cell("strVerifyStage", 0), QStringLiteral("as found and as left"));
    QVERIFY(rig.zero());
    QTRY_COMPARE(rig.cell("strVerifyStage", 0), QStringLiteral("as found"));
    s.forget();
    s.sim.setFlow(nominal(0));
    control<QPushButton>(*s.w, "btnSet", 0)->click();
    rig.verify(0);
    QCOMPARE(rig.cell("strVerifyStage", 0), QStringLiteral("as left"));
    QVERIFY(qAbs(verifyZero()) <= kResolutionFs);  // zeroed: as left
    // By hand: X = 25000 * 0.2 * (1 + 0.03 * 0.8) + 37 = 5157 through the
    // default table is 309.42 ltr/min, 0.628 % of full scale high; 0.480
    // of it is the bow, 0.148 the zero offset.
    QVERIFY2(qAbs(received - 0.628) <= 0.01, qPrintable(QString::number(received)));
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    QVERIFY(disk);
    const record::report::PointConformity p = record::report::pointConformity(*disk, 0);
    QVERIFY(p.asFoundRun && p.asLeftRun && p.asFoundRun != p.asLeftRun);
    QCOMPARE(p.asFoundRun->result->errorFs, received);
    QVERIFY(qAbs(p.asLeftRun->result->errorFs) <= kResolutionFs);
    // The zero deviation as found is the one before ZERO 7K4, stated like
    // any point's.
    const record::report::PointConformity zero = record::report::pointConformity(*disk, LinearTable::kZeroRow);
    QVERIFY(zero.asFoundRun && zero.asLeftRun && zero.asFoundRun != zero.asLeftRun);
    QCOMPARE(zero.asFoundRun->result->errorFs, zeroReceived);
    const QString html = record::report::certificate::conformity(*disk);
    QVERIFY2(html.contains(QStringLiteral("<td>zero</td>")), qPrintable(html));
    const QString statement = record::report::asFoundStatement(*disk);
    QVERIFY2(statement.startsWith(QStringLiteral(
                 "As found: verified before the session's first adjustment, the zero (ZERO 7K4) at ")),
             qPrintable(statement));
  }

  // N for a target U on the simulator with a known noise (uniform, 1.2
  // ltr/min; the reference 0.2 % of reading at k = 2, so about 0.04 % FS
  // without it): each run either stops once the U of every reading taken
  // meets the target, or reaches the list's bound (50) and says so, or
  // says at the first estimate that the target is out of reach. The record
  // keeps the target and the readings taken.
  void aTargetUHoldsOrSaysItDidNot_data() {
    QTest::addColumn<double>("target");
    QTest::newRow("0.2 % FS") << 0.2;
    QTest::newRow("0.05 % FS") << 0.05;
    QTest::newRow("0.043 % FS") << 0.043;
    QTest::newRow("0.041 % FS") << 0.041;
  }
  void aTargetUHoldsOrSaysItDidNot() {
    QFETCH(double, target);
    Rig rig(3);
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    record::store::Identity id;
    id.serial = QStringLiteral("7K4-1");
    id.meterSerial = QStringLiteral("9M2-1");
    id.meterDue = QDate::currentDate().addYears(1);
    rig.recorder.setIdentity(id);
    rig.recorder.setReference({QStringLiteral("C-1"), QDate::currentDate().addMonths(-1), 0.2, 0.0, 2.0, std::nullopt});
    control<QCheckBox>(*s.w, "chkTargetU")->setChecked(true);
    control<QDoubleSpinBox>(*s.w, "spnTargetU")->setValue(target);
    s.sim.setNoise(1.2);
    s.forget();
    s.sim.setFlow(nominal(0));
    control<QPushButton>(*s.w, "btnSet", 0)->click();
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    QVERIFY(disk);
    const record::store::MatchRun& run = *disk->operations.back().match;
    QCOMPARE(run.setup.targetUFs, std::optional(target));
    QCOMPARE(run.setup.readings, 50);  // the bound it could go up to
    const int taken = int(run.readings.size());
    const QStringList titles = [&] {
      QStringList t;
      for (const auto& m : s.messages) t << m.title;
      return t;
    }();
    if (titles.contains(QStringLiteral("TARGET NOT REACHABLE!"))) {
      QCOMPARE(taken, 5);
      QVERIFY(!run.stats || run.end->result != core::journal::MatchResult::Accepted);
      return;
    }
    QVERIFY(run.stats);
    QCOMPARE(run.stats->count, taken);  // the record's N is the readings taken
    const auto outcome = record::report::targetOutcome(run, disk->info);
    QVERIFY(outcome && outcome->expandedFs);
    QCOMPARE(outcome->taken, taken);
    if (titles.contains(QStringLiteral("TARGET NOT REACHED"))) {
      QCOMPARE(taken, 50);
      QVERIFY2(!outcome->met, qPrintable(record::report::targetText(*outcome)));
    } else {
      QCOMPARE(titles, QStringList{QStringLiteral("SET FLOW")});
      QVERIFY2(outcome->met, qPrintable(record::report::targetText(*outcome)));
      QVERIFY(taken < 50);
    }
  }

  // A table the session does not know is read first, register by register,
  // and nothing else but readings follows.
  void anUnknownTableIsReadFirst() {
    Rig rig(2);
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    s.w->station().knowledge().forgetHoldings();
    rig.verify(1);
    QByteArray reads;
    for (int reg = 43; reg <= 62; ++reg) reads += "!VE " + QByteArray::number(reg) + '\r';
    QCOMPARE(s.sim.received(Instr::Transmitter), reads + repeated("!M\r", 2));
    QVERIFY(rig.last().setup.tableRead && rig.last().result);
    QCOMPARE(rig.last().setup.table[19], std::optional(QStringLiteral("25000")));
    rig.verify(1);
    QCOMPARE(s.sim.received(Instr::Transmitter), repeated("!M\r", 2));
    QVERIFY(!rig.last().setup.tableRead);
  }

  // ABORT, a silent meter and a corrupt reply end the run as they end a
  // match: the operator is told, the run has no result, nothing is written.
  void aRunThatStopsWritesNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("end");
    QTest::newRow("abort") << "abort" << box::kAborted << int(core::journal::VerificationEnd::Aborted);
    QTest::newRow("silent meter") << "silent" << box::kNo9M2 << int(core::journal::VerificationEnd::Failed);
    QTest::newRow("corrupt reply") << "garbage" << QStringLiteral("BAD 7K4 READING!: .*")
                                   << int(core::journal::VerificationEnd::Failed);
  }
  void aRunThatStopsWritesNothing() {
    QFETCH(QString, fault);
    QFETCH(QString, box);
    QFETCH(int, end);
    Rig rig(3);
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    const QMap<int, QString> before = s.sim.registers();
    s.forget();
    // At the second reading.
    s.port9M2.beforeWrite = [&](int i, const QString&) {
      if (i != 1) return;
      if (fault == u"abort") control<QPushButton>(*s.w, "btnVerifyAbort")->click();
      if (fault == u"silent") s.sim.setSilent(Instr::Meter, true);
      if (fault == u"garbage") s.sim.setGarbage(Instr::Transmitter, true);
    };
    s.sim.setFlow(nominal(0));
    control<QPushButton>(*s.w, "btnVerify", 0)->click();
    s.sim.clearFaults();
    QCOMPARE(s.boxes().size(), 2);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(box), QRegularExpression::DotMatchesEverythingOption)
                 .match(s.boxes()[1])
                 .hasMatch(),
             qPrintable(s.boxes()[1]));
    QCOMPARE(int(*rig.last().end), end);
    QVERIFY(!rig.last().result);
    QCOMPARE(rig.cell("strVerifyResult", 0), end == int(core::journal::VerificationEnd::Aborted) ? QStringLiteral("aborted")
                                                                                           : QStringLiteral("failed"));
    const QByteArray sent = s.sim.received(Instr::Transmitter);
    QCOMPARE(QByteArray(sent).replace("!M\r", ""), QByteArray());
    QCOMPARE(s.sim.registers(), before);
    QVERIFY(control<QPushButton>(*s.w, "btnVerifyAbort")->isHidden());
    QVERIFY(!s.w->operationRunning());
  }
};

QTEST_MAIN(TestVerifyE2E)
#include "tst_verify_e2e.moc"
