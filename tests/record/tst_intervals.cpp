// Calibration intervals: the interval test's exact binomial limits against
// their published tables, the test's decision and change, the drift fit
// finding the crossing time of a simulated drift within its uncertainty,
// and the recommendation made from a recorded history.

#include <QtTest>
#include <cmath>

#include "metrology/CalibrationIntervals.h"
#include "record/report/IntervalRecommendation.h"
#include "support/SampleRecord.h"

using namespace record;
namespace iv = metrology::intervals;

namespace {

// A session of `serial` on `day`: found with `foundFs`, adjusted, left with
// `leftFs`.
store::SessionRecord session(const QString& serial, const QDate& day, double foundFs, double leftFs) {
  store::SessionRecord s;
  s.info.uid = serial + day.toString(Qt::ISODate);
  s.info.start = QDateTime(day, QTime(8, 0), Qt::UTC);
  s.info.identity.serial = serial;
  s.info.identity.meterSerial = QStringLiteral("9M2-1");
  s.info.identity.meterDue = day.addYears(1);
  s.info.lab.rule = metrology::DecisionRule::Guarded;
  s.info.reference.certificate = QStringLiteral("R");
  s.info.reference.calibrated = day;
  s.info.reference.percentOfReading = 0.01;
  s.info.reference.offset = 0;
  s.info.reference.k = 2;
  store::OperationRecord adjust;
  adjust.kind = core::journal::Operation::PointMatch;
  adjust.commands.push_back({QStringLiteral("!SE 43 5000"), true, QStringLiteral("OK"), 43, QStringLiteral("5000")});
  s.operations = {sample::verifiedPoint(0, s.info.start.addSecs(600), 100, 100 + 5 * foundFs, 0.25), adjust,
                  sample::verifiedPoint(0, s.info.start.addSecs(1800), 100, 100 + 5 * leftFs, 0.25)};
  return s;
}

}  // namespace

class TestIntervals : public QObject {
  Q_OBJECT
 private slots:
  // The chi-square quantiles the limits use, as the tables print them.
  void chiSquareQuantiles_data() {
    QTest::addColumn<double>("p");
    QTest::addColumn<int>("dof");
    QTest::addColumn<double>("printed");
    QTest::newRow("0.025, 10") << 0.025 << 10 << 3.247;
    QTest::newRow("0.975, 12") << 0.975 << 12 << 23.337;
    QTest::newRow("0.975, 2") << 0.975 << 2 << 7.378;
    QTest::newRow("0.05, 10") << 0.05 << 10 << 3.940;
    QTest::newRow("0.5, 4") << 0.5 << 4 << 3.357;
  }
  void chiSquareQuantiles() {
    QFETCH(double, p);
    QFETCH(int, dof);
    QFETCH(double, printed);
    QCOMPARE(std::round(iv::chiSquareQuantile(p, dof) * 1000) / 1000, printed);
  }

  // RP-1's method A3 as Sandia's uncertainty calculator prints its example:
  // 15 of 20 in tolerance at 365 days against a target of 0.95 fails the
  // test and gives 231 days. 19 of 20 passes and keeps the interval; every
  // calibration in tolerance far above the target lengthens it.
  void intervalTest() {
    const iv::IntervalTest fails = iv::intervalTest(15, 20, 365, 0.95, 0.95);
    QVERIFY(!fails.passes);
    QCOMPARE(fails.observed, 0.75);
    QCOMPARE(std::round(fails.recommendedDays), 231.0);
    QVERIFY(fails.upper < 0.95 && fails.lower < fails.upper);
    const iv::IntervalTest passes = iv::intervalTest(19, 20, 365, 0.95, 0.95);
    QVERIFY(passes.passes);
    QCOMPARE(passes.recommendedDays, 365.0);
    const iv::IntervalTest longer = iv::intervalTest(60, 60, 180, 0.80, 0.95);
    QVERIFY(!longer.passes && longer.recommendedDays > 180);
  }

  // A drift of 0.001 % FS a day, found after 90 to 110 days with a scatter
  // of a few thousandths: the prediction reaches the MPE of 0.25 % FS at
  // 250 days within its uncertainty, and prediction + U earlier.
  void driftCrossing() {
    const double rate = 0.001;
    const double scatter[] = {0.004, -0.003, 0.002, -0.004, 0.001};
    const double days[] = {90, 110, 100, 95, 105};
    std::vector<iv::Drift> drifts;
    for (int i = 0; i < 5; ++i) drifts.push_back({days[i], rate * days[i] + scatter[i], 0.004});
    const std::optional<iv::DriftFit> fit = iv::fitDrift(drifts);
    QVERIFY(fit);
    QCOMPARE(fit->intervals, 5);
    QVERIFY(std::abs(fit->rate - rate) < 2 * fit->uRate);
    const iv::Crossing c = iv::crossing(*fit, 0.0, 0.002, 0.25);
    QVERIFY(c.predictionDays && c.uPredictionDays && c.withUncertaintyDays);
    QVERIFY2(std::abs(*c.predictionDays - 250) <= 2 * *c.uPredictionDays,
             qPrintable(QStringLiteral("%1 ± %2").arg(*c.predictionDays).arg(*c.uPredictionDays)));
    QVERIFY(*c.withUncertaintyDays < *c.predictionDays);
    // Exact data: the crossing itself, to the day.
    const iv::Crossing exact = iv::crossing(iv::DriftFit{rate, 0, 3}, 0.0, 0.0, 0.25);
    QCOMPARE(std::round(*exact.predictionDays), 250.0);
    QCOMPARE(std::round(*exact.withUncertaintyDays), 250.0);
    // No drift: never within the horizon; at the limit already: 0.
    QVERIFY(!iv::crossing(iv::DriftFit{0, 0, 1}, 0.0, 0.001, 0.25).withUncertaintyDays);
    QCOMPARE(iv::crossing(iv::DriftFit{rate, 0, 1}, 0.3, 0.0, 0.25).withUncertaintyDays, std::optional(0.0));
  }

  // From a recorded history: each session found the point 0.1 % FS off
  // after 100 days and left it at 0; the drift and both methods follow.
  void fromTheRecord() {
    std::vector<store::SessionRecord> record;
    const QDate first(2026, 1, 1);
    for (int i = 0; i < 4; ++i) record.push_back(session(QStringLiteral("SN-1"), first.addDays(100 * i), 0.1, 0.0));
    record.push_back(session(QStringLiteral("SN-2"), first, 0.0, 0.0));
    record.push_back(session(QStringLiteral("SN-2"), first.addDays(200), 0.4, 0.0));  // found out of tolerance
    const report::IntervalRecommendation r = report::recommendInterval(record, QStringLiteral("SN-1"));
    QCOMPARE(r.sessions, 4);
    QCOMPARE(r.points.size(), std::size_t(1));
    const report::PointInterval& p = r.points[0];
    QCOMPARE(p.label, QStringLiteral("+ 20%"));
    QCOMPARE(p.drifts.size(), std::size_t(3));
    QVERIFY(p.fit && std::abs(p.fit->rate - 0.001) < 1e-5);
    QVERIFY(p.crossing && p.crossing->predictionDays && std::abs(*p.crossing->predictionDays - 250) < 1);
    QVERIFY(r.population);
    QCOMPARE(r.population->calibrations, 4);
    QCOMPARE(r.population->inTolerance, 3);
    QCOMPARE(std::round(r.population->intervalDays), 125.0);
    const QStringList lines = report::intervalLines(r);
    QVERIFY2(lines.join('\n').contains(QLatin1String("3 of 4 found in tolerance")), qPrintable(lines.join('\n')));
  }
};

QTEST_GUILESS_MAIN(TestIntervals)
#include "tst_intervals.moc"
