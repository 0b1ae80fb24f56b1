// The figures of a verification series at one point, worked by hand: the
// errors of the up and down approaches in two series, the zero before and
// after, and the budget the series adds to a single verification's.

#include <QtTest>
#include <cmath>

#include "metrology/SeriesFigures.h"
#include "record/report/CertificateSeries.h"
#include "record/report/SeriesBudget.h"
#include "record/report/SeriesResults.h"

using namespace record::report;
using namespace metrology;
using metrology::DecisionRule;

namespace {

QString f3(const std::optional<double>& v) { return v ? QString::number(*v, 'f', 3) : QStringLiteral("none"); }
QString f4(const std::optional<double>& v) { return v ? QString::number(*v, 'f', 4) : QStringLiteral("none"); }

// A single verification's statement at a 100 L/min full scale: the
// reference's calibration U = 0.2 L/min (k = 2) and the pairs' Type A term
// s = 0.05 L/min of N = 5.
ErrorStatement single(double errorFs) {
  ErrorStatement e;
  e.budget.unit = QStringLiteral("L/min");
  e.budget.components = {normalComponent(QStringLiteral("Reference meter, its calibration"), 0.2, 2, -1),
                         typeAComponent(QStringLiteral("Repeatability of the pairs"), 0.05, 5)};
  combine(e.budget);
  e.errorFs = errorFs;
  e.mpe = 0.5;
  e.expandedFs = *e.budget.expanded;  // at 100 L/min, % FS and L/min coincide
  return e;
}

const Component* named(const Budget& b, const QString& start) {
  for (const Component& c : b.components)
    if (c.name.startsWith(start)) return &c;
  return nullptr;
}

}  // namespace

class TstSeries : public QObject {
  Q_OBJECT
 private slots:
  // Up 0.120 and 0.140, down 0.310 and 0.350 (% FS), the zero 0.010 before
  // and 0.050 after:
  //   up 0.130, down 0.330, hysteresis 0.200, repeatability 0.040 (the
  //   down approach's spread), mean error 0.230, zero drift 0.040;
  //   budget: 0.1 (reference), 0.05/sqrt 5 = 0.02236 (nu 4), and
  //   rectangular 0.1, 0.02 and 0.02 over sqrt 3 = 0.05774, 0.01155,
  //   0.01155: u_c = 0.11874, nu_eff = 3180.96, k = t(3180) = 2.0008,
  //   U = 0.2376 % FS (0.24 stated); guarded against 0.5: 0.230 + 0.2376
  //   <= 0.5, PASS; TUR 0.5 / 0.2376 = 2.10, below 4.
  void workedTable() {
    const std::vector<SeriesError> errors = {{Approach::FromBelow, 0.120},
                                             {Approach::FromAbove, 0.310},
                                             {Approach::FromBelow, 0.140},
                                             {Approach::FromAbove, 0.350}};
    const SeriesPointFigures f = seriesPointFigures(errors);
    QCOMPARE(f.upCount, 2);
    QCOMPARE(f.downCount, 2);
    QCOMPARE(f3(f.up), QStringLiteral("0.130"));
    QCOMPARE(f3(f.down), QStringLiteral("0.330"));
    QCOMPARE(f3(f.hysteresis), QStringLiteral("0.200"));
    QCOMPARE(f3(f.repeatability), QStringLiteral("0.040"));
    QCOMPARE(f3(f.meanError), QStringLiteral("0.230"));
    const ZeroFigures z = zeroFigures(0.010, 0.050);
    QCOMPARE(f3(z.before), QStringLiteral("0.010"));
    QCOMPARE(f3(z.after), QStringLiteral("0.050"));
    QCOMPARE(f3(z.drift), QStringLiteral("0.040"));

    const std::optional<ErrorStatement> s =
        seriesStatement({single(0.12), single(0.31), single(0.14), single(0.35)}, f, z, 100, 0.5, DecisionRule::Guarded);
    QVERIFY(s);
    QCOMPARE(f3(s->errorFs), QStringLiteral("0.230"));
    QCOMPARE(f4(named(s->budget, "Hysteresis")->standard()), QStringLiteral("0.0577"));
    QCOMPARE(named(s->budget, "Hysteresis")->divisor, std::sqrt(3.0));
    QCOMPARE(f4(named(s->budget, "Repeatability between")->standard()), QStringLiteral("0.0115"));
    QCOMPARE(f4(named(s->budget, "Zero drift")->standard()), QStringLiteral("0.0115"));
    QCOMPARE(QString::number(*s->budget.combined, 'f', 5), QStringLiteral("0.11874"));
    QCOMPARE(std::floor(*s->budget.dofEff), 3180.0);
    QCOMPARE(QString::number(*s->budget.k, 'f', 4), QStringLiteral("2.0008"));
    QCOMPARE(f4(s->expandedFs), QStringLiteral("0.2376"));
    QCOMPARE(s->decision, std::optional(Conformity::Pass));
    QCOMPARE(QString::number(*s->tur, 'f', 2), QStringLiteral("2.10"));
    QVERIFY(s->lowTur);
    // The table as the certificate and the record's window print it: U
    // rounded up to two figures, with its k.
    SessionSeries series;
    series.points.push_back({1, 40, f, s});
    series.zero = z;
    const std::vector<QStringList> rows = seriesRows(series);
    QCOMPARE(rows.size(), std::size_t(5));
    QCOMPARE(rows[1], (QStringList{"+40 %", "0.130", "0.330", "0.200", "0.040", "0.230", "0.24 (2.00)", "PASS"}));
    QCOMPARE(rows[2].mid(0, 1) + rows[2].mid(5, 1), (QStringList{"Zero before", "0.010"}));
    QCOMPARE(rows[3].mid(0, 1) + rows[3].mid(5, 1), (QStringList{"Zero after", "0.050"}));
    QCOMPARE(rows[4].mid(0, 1) + rows[4].mid(5, 1), (QStringList{"Zero drift", "0.040"}));
    // Simple acceptance decides on the mean error alone.
    QCOMPARE(seriesStatement({single(0.12)}, f, z, 100, 0.2, DecisionRule::Simple)->decision,
             std::optional(Conformity::Fail));
  }

  // Adding the series' terms raises u_c but can raise nu_eff more, and so
  // lower k: a single verification with a Type A term of nu = 2 (k 4.53)
  // and a hysteresis of 0.4 % FS would give U 0.35 % FS against the
  // single's 0.45. The series states the single's.
  void neverBelowASingleVerification() {
    ErrorStatement one;
    one.budget.components = {typeAComponent(QStringLiteral("Repeatability of the pairs"), 0.1 * std::sqrt(3.0), 3)};
    combine(one.budget);
    one.expandedFs = *one.budget.expanded;
    const SeriesPointFigures f = seriesPointFigures({{Approach::FromBelow, 0.0}, {Approach::FromAbove, 0.4}});
    const std::optional<ErrorStatement> s = seriesStatement({one}, f, zeroFigures(0, 0), 100, 1, DecisionRule::Guarded);
    QVERIFY(s);
    QVERIFY(*s->budget.expanded < *one.expandedFs);
    QCOMPARE(s->expandedFs, one.expandedFs);
    QVERIFY(s->budget.notes.join(' ').contains("largest U"));
  }

  // One approach, one verification of it, no zero: the mean is that
  // error, and the budget says which terms it lacks.
  void whatASeriesCannotTell() {
    const SeriesPointFigures f = seriesPointFigures({{Approach::FromBelow, 0.25}});
    QVERIFY(!f.down && !f.hysteresis && !f.repeatability);
    QCOMPARE(f3(f.meanError), QStringLiteral("0.250"));
    QVERIFY(!zeroFigures(0.01, std::nullopt).drift);
    const std::optional<ErrorStatement> s =
        seriesStatement({single(0.25)}, f, zeroFigures(0.01, std::nullopt), 100, 0.5, DecisionRule::Guarded);
    QCOMPARE(s->budget.components.size(), size_t(2));
    QCOMPARE(s->expandedFs, single(0.25).expandedFs);
    QCOMPARE(s->budget.notes.size(), 3);
    QVERIFY(!seriesStatement({}, f, {}, 100, 0.5, DecisionRule::Guarded));
    QVERIFY(!seriesPointFigures({}).meanError);
  }
};

QTEST_GUILESS_MAIN(TstSeries)
#include "tst_series.moc"
