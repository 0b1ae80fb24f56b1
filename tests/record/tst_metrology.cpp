// The metrology of the record: Student's t against the GUM's table, the
// budget of a worked example, the decision rules, the reference's and the
// lab's settings keys and the second-person rule of approval.

#include <QtTest>
#include <cmath>

#include "metrology/Budget.h"
#include "metrology/Conformity.h"
#include "metrology/StudentT.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationBudget.h"
#include "record/store/CalibrationContext.h"

using namespace record::store;
using namespace record::report;
using namespace metrology;

namespace {

// A match run at the +60 % point of a 100 L/min transmitter.
MatchRun sixtyPercentRun(int n) {
  MatchRun run;
  run.setup = {2, 60, 59, 61, n, QStringLiteral("1.0%"), 100, QStringLiteral("L/min"), false};
  for (int i = 0; i < n; ++i) {
    const bool high = i % 2 == 1;
    RecordedReading r;
    r.index = i + 1;
    r.meterField = high ? QStringLiteral("60.80") : QStringLiteral("59.20");
    r.flow = high ? 60.8 : 59.2;
    r.xBits = 15000;
    r.yBits = std::floor(r.flow / 100 * 25000);
    run.readings.push_back(r);
  }
  return run;
}

SessionInfo withReference() {
  SessionInfo info;
  info.start = QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC);
  info.identity.meterSerial = QStringLiteral("9M2-7");
  info.identity.meterDue = QDate(2027, 1, 1);
  info.reference.certificate = QStringLiteral("R-1");
  info.reference.calibrated = QDate(2026, 1, 1);
  info.reference.percentOfReading = 0.5;
  info.reference.offset = 0;
  info.reference.k = 2;
  return info;
}

const Component* find(const Budget& b, const QString& startsWith) {
  for (const Component& c : b.components)
    if (c.name.startsWith(startsWith)) return &c;
  return nullptr;
}

double sig3(double v) { return QString::number(v, 'g', 3).toDouble(); }

}  // namespace

class TestMetrology : public QObject {
  Q_OBJECT
 private slots:
  // GUM (JCGM 100) Table G.2, column p = 95.45 %.
  void studentTAgainstTheGumTable_data() {
    QTest::addColumn<double>("nu");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("tolerance");
    const double half = 0.005;  // the table's rounding
    const std::pair<double, double> rows[] = {{1, 13.97}, {2, 4.53},  {3, 3.31},  {4, 2.87},  {5, 2.65},
                                              {6, 2.52},  {7, 2.43},  {8, 2.37},  {9, 2.32},  {10, 2.28},
                                              {15, 2.18}, {20, 2.13}, {25, 2.11}, {30, 2.09}, {50, 2.05}};
    for (auto [nu, t] : rows) QTest::addRow("nu=%g", nu) << nu << t << half;
    QTest::addRow("nu=100") << 100.0 << 2.025 << 0.0005;
    QTest::addRow("nu=inf") << kInfiniteDof << 2.000 << 0.0005;
  }
  void studentTAgainstTheGumTable() {
    QFETCH(double, nu);
    QFETCH(double, t);
    QFETCH(double, tolerance);
    const double k = coverageFactor(nu);
    QVERIFY2(std::fabs(k - t) <= tolerance, qPrintable(QStringLiteral("k(%1) = %2, table %3").arg(nu).arg(k).arg(t)));
  }

  // The distribution itself at points known in closed form, and the
  // truncation of a fractional nu_eff.
  void studentDistribution() {
    QCOMPARE(studentCdf(0, 7), 0.5);
    QVERIFY(std::fabs(studentCdf(1, 1) - 0.75) < 1e-12);                // Cauchy: 1/2 + atan(1)/pi
    QVERIFY(std::fabs(studentCdf(-1, 1) - 0.25) < 1e-12);
    QVERIFY(std::fabs(studentCdf(std::sqrt(2.0), 2) - (0.5 + std::sqrt(2.0) / 4)) < 1e-12);  // 1/2 + t/(2 sqrt(2 + t^2))
    QVERIFY(std::fabs(studentTwoSided(0.95, 1) - 12.7062047) < 1e-6);   // tan(0.475 pi)
    QVERIFY(std::fabs(twoSigmaProbability() - 0.9544997) < 1e-7);
    QCOMPARE(coverageFactor(10.9), coverageFactor(10));
    QCOMPARE(coverageFactor(0.4), coverageFactor(1));
    QVERIFY(coverageFactor(1e9) > 2.0 && coverageFactor(1e9) < 2.0 + 1e-6);
  }

  // The worked example: N = 30 readings at the +60 % point of a 100 L/min
  // transmitter, the reference reading 59.20 and 60.80 L/min in turn (mean
  // 60.00) while the transmitter holds 15000 X bits; the reference's
  // certificate gives U = 0.5 % of reading at k = 2; it shows two decimals.
  //
  //   reference, calibration:  U = 0.5 % x 60.00 = 0.300 L/min, normal, /2
  //                            u1 = 0.150 L/min, nu infinite
  //   reference, resolution:   digit 0.01, half-width 0.005, rectangular, /sqrt3
  //                            u2 = 0.005 / 1.732 = 0.00289 L/min
  //   transmitter, half an X bit: 60.00 / 15000 / 2 = 0.002 L/min, rectangular, /sqrt3
  //                            u3 = 0.002 / 1.732 = 0.00115 L/min
  //   repeatability:           pairs 15000 x 0.004 - flow = -/+0.8 L/min:
  //                            s = 0.8 sqrt(30/29) = 0.814 L/min, Type A, /sqrt30
  //                            u4 = 0.814 / 5.477 = 0.8 / sqrt29 = 0.149 L/min, nu = 29
  //   sensitivities all 1 (the flow assigned to the X bits moves with each).
  //   u_c^2 = 0.0225 + 0.00000833 + 0.00000133 + 0.0221 (= 0.64/29) = 0.04458
  //   u_c = 0.211 L/min
  //   nu_eff = u_c^4 / (u4^4 / 29) = 29 x (0.04458 / 0.02207)^2 = 118.3 -> 118
  //   k = t(118) for 95.45 %: between t(100) = 2.025 and t(inf) = 2.000,
  //       2.000 + 0.025 x 100/118 = 2.021 -> 2.02
  //   U = 2.021 x 0.2111 = 0.427 L/min = 0.427 % FS = 107 Y bits.
  void workedBudget() {
    const auto m = matchRunBudget(sixtyPercentRun(30), withReference());
    QVERIFY(m);
    const Budget& b = m->budget;
    QCOMPARE(b.components.size(), std::size_t(4));
    QVERIFY2(b.notes.isEmpty(), qPrintable(b.notes.join(u'\n')));
    const struct {
      const char* name;
      double value;
      Distribution distribution;
      double divisor;
      double standard;
      double dof;
    } expected[] = {
        {"Reference meter, its calibration", 0.300, Distribution::Normal, 2, 0.150, kInfiniteDof},
        {"Reference meter, resolution", 0.005, Distribution::Rectangular, 1.73, 0.00289, kInfiniteDof},
        {"Transmitter, resolution (half an X bit)", 0.002, Distribution::Rectangular, 1.73, 0.00115, kInfiniteDof},
        {"Repeatability", 0.814, Distribution::TypeA, 5.48, 0.149, 29},
    };
    for (const auto& e : expected) {
      const Component* c = find(b, QLatin1String(e.name));
      QVERIFY2(c, e.name);
      QCOMPARE(sig3(c->value), e.value);
      QCOMPARE(c->distribution, e.distribution);
      QCOMPARE(sig3(c->divisor), e.divisor);
      QCOMPARE(sig3(c->standard()), e.standard);
      QCOMPARE(c->dof, e.dof);
      QCOMPARE(c->sensitivity, 1.0);
    }
    QCOMPARE(sig3(*b.combined), 0.211);
    QCOMPARE(std::floor(*b.dofEff), 118.0);
    QCOMPARE(sig3(*b.k), 2.02);
    QCOMPARE(sig3(*b.expanded), 0.427);
    QCOMPARE(sig3(*m->expandedPercentFs), 0.427);
    QCOMPARE(std::round(*m->expandedYBits), 107.0);
  }

  // Fewer readings never give a smaller U: under the same scatter (59.20
  // and 60.80 in turn) the Type A term enters from two readings, with nu =
  // N - 1 and k from Student's t; one reading gives no U and says why.
  //   N = 2: s = 1.131, u4 = 0.800, u_c^2 = 0.0225 + 0.640, nu_eff 1.07 -> 1,
  //          k = t(1) = 13.97, U = 11.4 L/min
  //   N = 3: s = 0.924, u4 = 0.533, u_c^2 = 0.307, nu_eff 2.33 -> 2,
  //          k = t(2) = 4.53, U = 2.51 L/min
  //   N = 30: U = 0.427 L/min (the worked budget above)
  void fewerReadingsNeverGiveASmallerU_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("k");  // 0: no U
    QTest::addColumn<double>("u");
    QTest::newRow("N = 1") << 1 << 0.0 << 0.0;
    QTest::newRow("N = 2") << 2 << 14.0 << 11.4;
    QTest::newRow("N = 3") << 3 << 4.53 << 2.51;
    QTest::newRow("N = 30") << 30 << 2.02 << 0.427;
  }
  void fewerReadingsNeverGiveASmallerU() {
    QFETCH(int, n);
    QFETCH(double, k);
    QFETCH(double, u);
    const auto m = matchRunBudget(sixtyPercentRun(n), withReference());
    QVERIFY(m);
    if (k == 0) {
      QVERIFY(!m->budget.expanded && !m->budget.k);
      QVERIFY(!find(m->budget, QStringLiteral("Repeatability")));
      QVERIFY2(m->budget.notes.join(u' ').contains(QStringLiteral("one reading says nothing of the scatter")),
               qPrintable(m->budget.notes.join(u' ')));
      return;
    }
    QVERIFY2(m->budget.notes.isEmpty(), qPrintable(m->budget.notes.join(u' ')));
    QCOMPARE(find(m->budget, QStringLiteral("Repeatability"))->dof, double(n - 1));
    QCOMPARE(sig3(*m->budget.k), k);
    QCOMPARE(sig3(*m->budget.expanded), u);
    // And never below the U of more readings of the same scatter.
    const auto more = matchRunBudget(sixtyPercentRun(n + 1), withReference());
    QVERIFY(*more->budget.expanded < *m->budget.expanded);
  }

  // A drift allowance adds its component.
  void driftAllowance() {
    SessionInfo info = withReference();
    info.reference.driftPercentPerYear = 0.2;  // half a year since 2026-01-01: 0.2 % x 60 x 181/365.25
    const auto drifted = matchRunBudget(sixtyPercentRun(30), info);
    const Component* d = find(drifted->budget, QStringLiteral("Reference meter, drift"));
    QVERIFY(d);
    QCOMPARE(sig3(d->value), sig3(0.002 * 60 * 181 / 365.25));
    QCOMPARE(d->distribution, Distribution::Rectangular);
  }

  // Without the reference's data there is no U, and the note names what
  // is missing; what can be evaluated is still listed.
  void missingReferenceGivesNoU() {
    SessionInfo info = withReference();
    info.reference.certificate.clear();
    info.reference.k.reset();
    const auto m = matchRunBudget(sixtyPercentRun(30), info);
    QVERIFY(m);
    QVERIFY(!m->budget.expanded && !m->budget.combined && !m->expandedPercentFs);
    QVERIFY(!find(m->budget, QStringLiteral("Reference meter, its calibration")));
    QVERIFY(find(m->budget, QStringLiteral("Repeatability")));
    const QString note = m->budget.notes.join(u' ');
    QVERIFY2(note.contains(QStringLiteral("certificate number")) && note.contains(QStringLiteral("coverage factor")),
             qPrintable(note));
    QCOMPARE(missingReferenceData(withReference().reference, QString(), std::nullopt),
             QStringList({QStringLiteral("serial number"), QStringLiteral("calibration due date")}));
  }

  void referenceDigitFromTheReplies() {
    QCOMPARE(referenceDigit({QStringLiteral(" 12.345"), QStringLiteral("12.3")}, false), std::optional(0.1));
    QCOMPARE(referenceDigit({QStringLiteral("-250")}, false), std::optional(1.0));
    QCOMPARE(*referenceDigit({QStringLiteral("0.125")}, true), 1.0);
    QVERIFY(!referenceDigit({QStringLiteral("ERR"), QString()}, false));
  }

  // Each rule over a table of (error, U) against MPE = 1 % FS, the edges
  // included: |e| + U = MPE passes, |e| - U = MPE is not yet a fail.
  void decisionTable_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("expanded");
    QTest::addColumn<int>("decision");
    const int simple = int(DecisionRule::Simple), guarded = int(DecisionRule::Guarded);
    const struct {
      const char* name;
      int rule;
      double e, u;
      Conformity c;
    } rows[] = {
        {"simple inside", simple, 0.5, 0.25, Conformity::Pass},
        {"simple at the limit", simple, -1.0, 0.25, Conformity::Pass},
        {"simple near the limit, U ignored", simple, 0.875, 0.25, Conformity::Pass},
        {"simple beyond", simple, 1.125, 0.25, Conformity::Fail},
        {"simple far beyond", simple, -1.5, 0.25, Conformity::Fail},
        {"guarded inside", guarded, 0.5, 0.25, Conformity::Pass},
        {"guarded e+U at the limit", guarded, 0.75, 0.25, Conformity::Pass},
        {"guarded in the band, inside", guarded, -0.875, 0.25, Conformity::ConditionalPass},
        {"guarded e at the limit", guarded, 1.0, 0.25, Conformity::ConditionalPass},
        {"guarded in the band, beyond", guarded, 1.125, 0.25, Conformity::ConditionalFail},
        {"guarded e-U at the limit", guarded, -1.25, 0.25, Conformity::ConditionalFail},
        {"guarded beyond the band", guarded, 1.5, 0.25, Conformity::Fail},
        {"guarded zero U", guarded, 1.0, 0.0, Conformity::Pass},
    };
    for (const auto& r : rows) QTest::newRow(r.name) << r.rule << r.e << r.u << int(r.c);
  }
  void decisionTable() {
    QFETCH(int, rule);
    QFETCH(double, error);
    QFETCH(double, expanded);
    QFETCH(int, decision);
    QCOMPARE(int(decide(DecisionRule(rule), error, expanded, 1.0)), decision);
  }

  // A measured error through its budget to the statement: the reference
  // enters the error against it (c = -1), U comes in % of full scale, the
  // rule decides and the TUR is flagged below 4; without the reference's
  // data there is neither.
  void errorStatementOfARun() {
    RunBudgetInputs in;
    in.unit = QStringLiteral("L/min");
    in.referenceMean = 50;
    in.reference = withReference().reference;  // U = 0.5 % x 50 = 0.25 L/min, k = 2
    in.referenceDigit = 0.01;
    in.transmitterStep = 0.004;
    in.differences = std::vector<double>(30, 0.1);  // s = 0: the Type A term is 0
    // u_c = sqrt(0.125^2 + 0.00289^2 + 0.00231^2) = 0.12505; k = 2; U = 0.2501 L/min = 0.2501 % FS of 100
    const ErrorStatement guarded = errorStatement(in, 0.9, 1.0, 100, DecisionRule::Guarded);
    QCOMPARE(find(guarded.budget, QStringLiteral("Reference meter, its calibration"))->sensitivity, -1.0);
    QCOMPARE(sig3(*guarded.expandedFs), 0.250);
    QCOMPARE(guarded.decision, std::optional(Conformity::ConditionalPass));
    QCOMPARE(sig3(*guarded.tur), 4.00);
    QVERIFY(guarded.lowTur);  // 3.998: just below 4
    QCOMPARE(errorStatement(in, 0.9, 1.0, 100, DecisionRule::Simple).decision, std::optional(Conformity::Pass));
    QCOMPARE(errorStatement(in, -0.5, 1.0, 100, DecisionRule::Guarded).decision, std::optional(Conformity::Pass));
    QCOMPARE(errorStatement(in, 1.3, 1.0, 100, DecisionRule::Guarded).decision, std::optional(Conformity::Fail));
    QVERIFY(!errorStatement(in, 0.9, 2.0, 100, DecisionRule::Guarded).lowTur);
    in.referenceMissing = QStringList{QStringLiteral("certificate number")};
    const ErrorStatement none = errorStatement(in, 0.9, 1.0, 100, DecisionRule::Guarded);
    QVERIFY(!none.expandedFs && !none.decision && !none.tur);
  }

  // A verification of the +20 % point of a 1500 L/min transmitter holding
  // the straight table (X = Y at 5000, 10000, ... 25000): the reference
  // reads 299.9 and 300.1 in turn (one decimal), the transmitter 5010 X
  // bits, indicated 5010 / 25000 x 1500 = 300.6: errors +0.7 and +0.5,
  // mean +0.6 L/min = +0.04 % FS.
  //   reference 0.5 % x 300 = 1.5, / 2 = 0.75, c = -1
  //   resolution 0.1 / 2 = 0.05, / sqrt3 = 0.0289, c = -1
  //   half an X bit through the table: 1500 / 25000 / 2 = 0.03, / sqrt3 = 0.0173
  //   pairs' s = 0.1 sqrt(30/29), / sqrt30 = 0.1 / sqrt29 = 0.0186, nu = 29
  //   u_c = sqrt(0.5625 + 0.000833 + 0.0003 + 0.000345) = 0.7510, nu_eff huge, k = 2.00
  //   U = 1.502 L/min = 0.100 % FS; against MPE 1 % FS: TUR 9.99, guarded PASS;
  //   against MPE 0.1: |e| + U = 0.140 > 0.1 >= |e|: conditional pass, TUR 1.00 (flagged).
  void verificationRunStatement() {
    VerificationRun run;
    run.setup.point = {0, 20, 285, 315, 30, QStringLiteral("1.0%"), 1500, QStringLiteral("L/min"), false};
    run.setup.mpe = 1.0;
    for (int i = 0; i < 20; ++i) run.setup.table[size_t(i)] = QString::number(5000 * (i % 5 + 1));
    for (int i = 0; i < 30; ++i) {
      VerificationReading v;
      v.reading.index = i + 1;
      v.reading.flow = i % 2 ? 300.1 : 299.9;
      v.reading.meterField = i % 2 ? QStringLiteral("300.1") : QStringLiteral("299.9");
      v.reading.xBits = 5010;
      v.indicated = indicationOf(run.setup, v.reading);
      run.readings.push_back(v);
    }
    run.end = core::journal::VerificationEnd::Completed;
    run.result = verificationResult(run.setup, run.readings, run.end);
    QVERIFY(run.result);
    SessionInfo info = withReference();
    info.lab.rule = DecisionRule::Guarded;
    const auto e = verificationStatement(run, info);
    QVERIFY(e);
    const Budget& b = e->budget;
    QCOMPARE(sig3(find(b, QStringLiteral("Reference meter, its calibration"))->value), 1.5);
    QCOMPARE(find(b, QStringLiteral("Reference meter, its calibration"))->sensitivity, -1.0);
    QCOMPARE(sig3(find(b, QStringLiteral("Reference meter, resolution"))->value), 0.05);
    QCOMPARE(sig3(find(b, QStringLiteral("Transmitter, resolution (half an X bit)"))->value), 0.03);
    QCOMPARE(sig3(find(b, QStringLiteral("Repeatability"))->standard()), 0.0186);
    QCOMPARE(sig3(*b.combined), 0.751);
    QCOMPARE(sig3(*b.k), 2.0);
    QCOMPARE(sig3(e->errorFs), 0.04);
    QCOMPARE(sig3(*e->expandedFs), 0.1);
    QCOMPARE(e->decision, std::optional(Conformity::Pass));
    QCOMPARE(sig3(*e->tur), 9.99);
    QVERIFY(!e->lowTur);

    run.setup.mpe = 0.1;
    run.result = verificationResult(run.setup, run.readings, run.end);
    const auto tight = verificationStatement(run, info);
    QCOMPARE(tight->decision, std::optional(Conformity::ConditionalPass));
    QVERIFY(tight->lowTur);
    info.lab.rule = DecisionRule::Simple;
    QCOMPARE(verificationStatement(run, info)->decision, std::optional(Conformity::Pass));

    run.result.reset();  // an aborted run has no result and so no statement
    QVERIFY(!verificationStatement(run, info));
  }

  void turAndRuleTexts() {
    QCOMPARE(testUncertaintyRatio(1.0, 0.25), std::optional(4.0));
    QVERIFY(*testUncertaintyRatio(1.0, -0.3) < kMinimumTur);
    QVERIFY(!testUncertaintyRatio(1.0, 0.0));
    for (DecisionRule r : {DecisionRule::Simple, DecisionRule::Guarded}) {
      QCOMPARE(ruleFromKey(ruleKey(r)), std::optional(r));
      QVERIFY(ruleStatement(r).contains(QStringLiteral("ILAC-G8:2019")));
    }
    QVERIFY(!ruleFromKey(QStringLiteral("lenient")));
    QCOMPARE(conformityText(Conformity::ConditionalFail), QStringLiteral("conditional fail"));
  }

  // The settings' texts of a reference and of the lab, both ways; a text
  // that is no number reads as absent, never as 0.
  void settingsKeys() {
    ReferenceData r = withReference().reference;
    r.driftPercentPerYear = 0.05;
    std::map<QString, QString> kept;
    for (const auto& [k, v] : referenceToKeys(r)) kept[k] = v;
    QCOMPARE(referenceFromKeys([&](const QString& k) { return kept[k]; }), r);
    kept[common::keys::references::kK] = QStringLiteral("two");
    kept[common::keys::references::kPercent] = QStringLiteral("0,5");
    const ReferenceData bad = referenceFromKeys([&](const QString& k) { return kept[k]; });
    QVERIFY(!bad.k && !bad.percentOfReading);

    LabSettings lab{QStringLiteral("Flow Lab"), QStringLiteral("1 Weir Road"), QStringLiteral("FP-7"),
                    QStringLiteral("C"), DecisionRule::Guarded, true, QStringLiteral("GB")};
    std::map<QString, QString> labKept;
    for (const auto& [k, v] : labToKeys(lab)) labKept[k] = v;
    QCOMPARE(labFromKeys([&](const QString& k) { return labKept[k]; }), lab);
    // A country is two letters of ISO 3166-1, whatever their case; anything
    // else reads as none given.
    for (const auto& [typed, code] : std::vector<std::pair<const char*, const char*>>{
             {" de ", "DE"}, {"GBR", ""}, {"G1", ""}, {"", ""}, {"\u00c4\u00d6", ""}}) {
      labKept[common::keys::lab::kCountry] = QString::fromUtf8(typed);
      QCOMPARE(labFromKeys([&](const QString& k) { return labKept[k]; }).country, QString::fromLatin1(code));
    }
    QCOMPARE(labFromKeys([](const QString&) { return QString(); }), LabSettings{});

    QVERIFY(usableReferenceSerial(QStringLiteral("9M2-7")));
    for (const char* s : {"", "  ", "a/b", "a\\b"}) QVERIFY2(!usableReferenceSerial(QLatin1String(s)), s);
    QVERIFY(!usableReferenceSerial(QString(65, u'x')));
  }

  void secondPersonApproval() {
    LabSettings lab;
    QVERIFY(approvalRefusal(lab, QStringLiteral("ann"), QStringLiteral("Ann")).isEmpty());
    lab.secondPerson = true;
    QVERIFY(approvalRefusal(lab, QStringLiteral("ann"), QStringLiteral(" Ann ")).contains(QStringLiteral("other")));
    QVERIFY(approvalRefusal(lab, QStringLiteral("ann"), QStringLiteral("Bob")).isEmpty());
    QVERIFY(!approvalRefusal(lab, QStringLiteral("ann"), QStringLiteral("  ")).isEmpty());
  }

  // N from a target U. The +20 % point of 1500 ltr/min, a reference of
  // 0.2 % of reading at k = 2 (u = 0.3 ltr/min at 300), its 0.01 digit
  // (0.0029) and the X bit of 0.06 ltr/min (0.035): without repeatability
  // u_c^2 = 0.0912, U about 0.604 ltr/min (0.0403 % FS). The target
  // 0.05 % FS is U <= 0.75 ltr/min, u_c <= 0.368 at k about 2.04: s^2/N may
  // add about 0.044. The first five readings scatter with s as given (flow
  // 300 + s * (-1, -0.5, 0, 0.5, 1) / 0.7906, X bits 5000).
  void readingsForATarget_data() {
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("target");  // % FS
    QTest::addColumn<int>("n");          // 0: none
    QTest::newRow("no scatter: the fewest that give a Type A term") << 0.0 << 0.05 << 5;
    QTest::newRow("s 0.3: already five") << 0.3 << 0.05 << 5;
    // N 6: u_c^2 0.1329, nu_eff 51, k 2.05, U 0.747; N 5: U 0.778.
    QTest::newRow("s 0.5") << 0.5 << 0.05 << 6;
    // N 21: u_c^2 0.1388, nu_eff 170, k 2.012, U 0.7497; N 20: U 0.757.
    QTest::newRow("s 1") << 1.0 << 0.05 << 21;
    QTest::newRow("s 1.5: beyond 30 readings") << 1.5 << 0.05 << 0;
    QTest::newRow("below what the reference allows") << 0.0 << 0.04 << 0;
    QTest::newRow("a wide target") << 1.5 << 0.2 << 5;
  }

  void readingsForATarget() {
    QFETCH(double, s);
    QFETCH(double, target);
    QFETCH(int, n);
    SessionInfo info;
    info.identity.meterSerial = QStringLiteral("9M2-1");
    info.identity.meterDue = QDate(2027, 6, 1);
    info.start = QDateTime(QDate(2026, 12, 31), QTime(10, 0), Qt::UTC);
    info.reference = {QStringLiteral("C-1"), QDate(2026, 6, 1), 0.2, 0.0, 2.0, std::nullopt};
    MatchRun run;
    run.setup = {0, 20, 285, 315, 30, QStringLiteral("1.0 %"), 1500, QStringLiteral("ltr/min"), false};
    int i = 0;
    for (double z : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
      const double flow = 300 + s * z / std::sqrt(0.625);  // the five z have s = sqrt(0.625)
      RecordedReading r;
      r.index = ++i;
      r.meterField = QString::number(flow, 'f', 2).rightJustified(8);
      r.flow = r.meterField.toDouble();
      r.xBits = 5000;
      run.readings.push_back(r);
    }
    const ReadingsForTarget t = readingsForTarget(run, info, target, 30);
    QCOMPARE(t.n.value_or(0), n);
    if (n) {
      QVERIFY(t.why.isEmpty());
    } else {
      QVERIFY2(t.why.contains(QStringLiteral("even 30 readings give U = ")), qPrintable(t.why));
      QVERIFY(t.atLargestFs && *t.atLargestFs > target);
    }
  }

  // Without the reference's data the budget gives no U, and says why.
  void readingsForATargetWithoutTheReference() {
    MatchRun run;
    run.setup = {0, 20, 285, 315, 30, QStringLiteral("1.0 %"), 1500, QStringLiteral("ltr/min"), false};
    for (int i = 1; i <= 5; ++i) {
      RecordedReading r;
      r.index = i;
      r.meterField = QStringLiteral("  300.00");
      r.flow = 300;
      r.xBits = 5000;
      run.readings.push_back(r);
    }
    const ReadingsForTarget t = readingsForTarget(run, SessionInfo{}, 0.05, 30);
    QVERIFY(!t.n);
    QVERIFY2(t.why.startsWith(QStringLiteral("The budget gives no U: ")), qPrintable(t.why));
  }
};

QTEST_GUILESS_MAIN(TestMetrology)
#include "tst_metrology.moc"
