// What a verification found: the figures of a run from its reading pairs,
// and whether it is as found, intermediate or as left, derived from the
// adjustments of its session.

#include <QtTest>

#include "record/report/VerificationStage.h"
#include "record/store/SessionRecord.h"
#include "record/store/Statistics.h"
#include "record/store/Verification.h"

using namespace record::store;
using namespace record::report;
using core::journal::Operation;

namespace {

core::journal::VerificationSetup setupAt(int row, double mpe = 1.0) {
  core::journal::VerificationSetup v;
  v.point.row = row;
  v.point.fullScale = 1500;
  v.mpe = mpe;
  return v;
}

// Pairs of (reference, indicated).
std::vector<VerificationReading> pairs(const std::vector<std::pair<double, double>>& p) {
  std::vector<VerificationReading> out;
  int i = 0;
  for (const auto& [reference, indicated] : p) {
    VerificationReading r;
    r.reading.index = ++i;
    r.reading.flow = reference;
    r.indicated = indicated;
    out.push_back(r);
  }
  return out;
}

// An operation of `kind` that sent `commands` (all answered); a match
// that sent some is a match of row 0.
OperationRecord op(Operation kind, const QStringList& commands = {}) {
  OperationRecord o;
  o.kind = kind;
  for (const QString& c : commands) o.commands.push_back({c, true, QStringLiteral("OK"), 0, QString()});
  if (kind == Operation::PointMatch) {
    o.match = MatchRun{};
    o.match->setup.row = 0;
  }
  if (kind == Operation::Verify) {
    VerificationRun run;
    run.setup = setupAt(0);
    run.readings = pairs({{300, 303}});
    run.end = core::journal::VerificationEnd::Completed;
    run.result = verificationResult(run.setup, run.readings, run.end);
    o.verification = run;
  }
  return o;
}

}  // namespace

class TestVerification : public QObject {
  Q_OBJECT
 private slots:
  // Three pairs at +20 % of 1500: errors of 3, 4.5 and 6 ltr/min are 0.2,
  // 0.3 and 0.4 % FS; mean 0.3, s = 0.1, s / sqrt(3) = 0.0577.
  void figuresOfARun() {
    const auto r = verificationResult(setupAt(0, 0.3), pairs({{300, 303}, {299, 303.5}, {301, 307}}),
                                      core::journal::VerificationEnd::Completed);
    QVERIFY(r);
    QCOMPARE(r->count, 3);
    QCOMPARE(r->referenceMean, 300.0);
    QVERIFY(qAbs(r->indicatedMean - 304.5) < 1e-12);
    QVERIFY(qAbs(r->errorFs - 0.3) < 1e-12);
    QVERIFY(qAbs(*r->errorReading - 1.5) < 1e-12);
    QCOMPARE(r->pairErrorsFs.size(), std::size_t(3));
    QVERIFY(qAbs(r->pairErrorsFs[2] - 0.4) < 1e-12);
    QVERIFY(qAbs(*r->stdDev - 0.1) < 1e-12);
    QVERIFY(qAbs(*r->stdError - 0.1 / std::sqrt(3.0)) < 1e-12);
  }

  // Thirty equal pairs (a meter and a transmitter without noise): their
  // mean, summed and divided, is off each by a last bit, yet they have no
  // spread at all.
  void equalPairsHaveNoSpread() {
    const std::vector<std::pair<double, double>> equal(30, {300.1, 300.3});
    const auto r = verificationResult(setupAt(0), pairs(equal), core::journal::VerificationEnd::Completed);
    QVERIFY(r);
    // Exactly: QCOMPARE would take a last bit's noise for 0.
    QVERIFY2(*r->stdDev == 0.0 && *r->stdError == 0.0, qPrintable(QString::number(*r->stdDev, 'g', 17)));
    const auto flows = record::store::flowStatistics(std::vector<double>(30, 300.07));
    QVERIFY(flows);
    QVERIFY2(*flows->stdDev == 0.0, qPrintable(QString::number(*flows->stdDev, 'g', 17)));
  }

  void decisionAndEdges_data() {
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("indicated");
    QTest::addColumn<double>("mpe");
    QTest::addColumn<bool>("pass");
    QTest::newRow("exactly at the limit passes") << 300.0 << 315.0 << 1.0 << true;   // 1.0 % FS
    QTest::newRow("just beyond fails") << 300.0 << 315.15 << 1.0 << false;
    QTest::newRow("low by the limit passes") << -1500.0 << -1515.0 << 1.0 << true;
    QTest::newRow("negative side, high") << -1500.0 << -1477.5 << 1.0 << false;    // +1.5 % FS
  }
  void decisionAndEdges() {
    QFETCH(double, reference);
    QFETCH(double, indicated);
    QFETCH(double, mpe);
    QFETCH(bool, pass);
    const auto r = verificationResult(setupAt(0, mpe), pairs({{reference, indicated}}), core::journal::VerificationEnd::Completed);
    QVERIFY(r);
    QCOMPARE(r->pass, pass);
    QVERIFY(!r->stdDev && !r->stdError);  // one pair has no spread
    // % of reading keeps the sign of the error on both sides.
    QCOMPARE(*r->errorReading > 0, indicated > reference);
  }

  void noResultWithoutAllItsReadings() {
    const auto ok = pairs({{300, 303}});
    QVERIFY(!verificationResult(setupAt(0), ok, core::journal::VerificationEnd::Aborted));
    QVERIFY(!verificationResult(setupAt(0), ok, core::journal::VerificationEnd::Failed));
    QVERIFY(!verificationResult(setupAt(0), ok, std::nullopt));
    QVERIFY(!verificationResult(setupAt(0), {}, core::journal::VerificationEnd::Completed));
    auto none = ok;
    none[0].indicated.reset();
    QVERIFY(!verificationResult(setupAt(0), none, core::journal::VerificationEnd::Completed));
    const auto zero = verificationResult(setupAt(0), pairs({{0, 1.5}}), core::journal::VerificationEnd::Completed);
    QVERIFY(zero && !zero->errorReading && qAbs(zero->errorFs - 0.1) < 1e-12);
  }

  // Sessions as journal orders, a letter an operation: G read settings, V
  // verify, Z zero ("!Z" answered), z zero unanswered, W a match written, M a
  // match rejected (nothing sent), P preset, X reset, x a refused reset, R a
  // restore that wrote, r one that found nothing to write. What the stage of
  // each verification is, and the sentence the certificate states of the
  // transmitter as received.
  void stagesFollowTheAdjustments_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("stages");
    QTest::addColumn<QString>("asFound");
    const QString before = QStringLiteral("As found: verified before the session's first adjustment, ");
    QTest::newRow("the quick start: verify, zero, match, verify")
        << "GVZWV" << QStringList{"as found", "as left"} << before + "the zero (ZERO 7K4) at";
    QTest::newRow("zeroed before the first verification")
        << "GZVWV" << QStringList{"intermediate", "as left"}
        << "No as-found result was taken: the session's first verification came after its first adjustment, the "
           "zero (ZERO 7K4) at";
    QTest::newRow("a zero unanswered may still have zeroed")
        << "VzV" << QStringList{"as found", "as left"} << before + "the zero (ZERO 7K4)";
    QTest::newRow("verified only") << "GVV" << QStringList{"as found and as left", "as found and as left"}
                                   << "No adjustment was made in this session: as found equals as left.";
    QTest::newRow("reset, rejected match, match, empty restore, refused reset")
        << "GVXVMWVrVxV" << QStringList{"as found", "intermediate", "as left", "as left", "as left"}
        << before + "the reset of the table (Reset Linear Table) at";
    QTest::newRow("a restore that wrote") << "VWVRV" << QStringList{"as found", "intermediate", "as left"}
                                          << before + "the match of + 20% at";
    QTest::newRow("a preset") << "VPV" << QStringList{"as found", "as left"} << before + "the preset (PRESET 7K4) at";
    QTest::newRow("no verification to state") << "GZW" << QStringList{} << QString();
  }
  void stagesFollowTheAdjustments() {
    QFETCH(QString, order);
    QFETCH(QStringList, stages);
    QFETCH(QString, asFound);
    SessionRecord s;
    const QStringList write{"!SE 43 5120", "!SE 48 5000", "!SU", "!SC"};
    for (const QChar c : order) {
      switch (c.toLatin1()) {
        case 'G': s.operations.push_back(op(Operation::ReadSettings)); break;
        case 'V': s.operations.push_back(op(Operation::Verify)); break;
        case 'Z': s.operations.push_back(op(Operation::Zero, {"!Z"})); break;
        case 'z':
          s.operations.push_back(op(Operation::Zero, {"!Z"}));
          s.operations.back().commands[0].answered = false;
          break;
        case 'W': s.operations.push_back(op(Operation::PointMatch, write)); break;
        case 'M': s.operations.push_back(op(Operation::PointMatch)); break;
        case 'P': s.operations.push_back(op(Operation::Preset, {"!SE 05 2500", "!SU", "!SC"})); break;
        case 'X': s.operations.push_back(op(Operation::ResetTable, write)); break;
        case 'x': s.operations.push_back(op(Operation::ResetTable)); break;
        case 'R': s.operations.push_back(op(Operation::Restore, write)); break;
        case 'r': s.operations.push_back(op(Operation::Restore)); break;
      }
    }
    QStringList found;
    const VerificationRun* lastLeft = nullptr;
    for (std::size_t i = 0; i < s.operations.size(); ++i) {
      if (!s.operations[i].verification) continue;
      const VerificationStage stage = verificationStage(s, i);
      found << stageText(stage);
      if (stage.asLeft) lastLeft = &*s.operations[i].verification;
    }
    QCOMPARE(found, stages);
    // The certificate's as found is the latest as-found run, its as left the
    // latest as-left one.
    const VerificationRun* latestFound = nullptr;
    for (std::size_t i = 0; i < s.operations.size(); ++i)
      if (s.operations[i].verification && verificationStage(s, i).asFound) latestFound = &*s.operations[i].verification;
    QCOMPARE(latestVerification(s, 0, false), latestFound);
    QCOMPARE(latestVerification(s, 0, true), lastLeft);
    const QString statement = asFoundStatement(s);
    QVERIFY2(asFound.isEmpty() ? statement.isEmpty() : statement.startsWith(asFound), qPrintable(statement));
  }
};

QTEST_GUILESS_MAIN(TestVerification)
#include "tst_verification.moc"
