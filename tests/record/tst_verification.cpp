// What a verification found: the figures of a run from its reading pairs,
// and whether it is as found, intermediate or as left, derived from the
// writes of its session.

#include <QtTest>

#include "record/report/VerificationStage.h"
#include "record/store/SessionRecord.h"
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

// An operation of `kind` that sent `commands` (all answered).
OperationRecord op(Operation kind, const QStringList& commands = {}) {
  OperationRecord o;
  o.kind = kind;
  for (const QString& c : commands) o.commands.push_back({c, true, QStringLiteral("OK")});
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

  // A session: verify, Reset, verify, a match rejected (no write), a match
  // accepted, verify, a restore that found nothing to write, verify, a
  // refused reset, verify. Only what sent "!SE" counts as a write.
  void stagesFollowTheWrites() {
    SessionRecord s;
    s.operations = {
        op(Operation::ReadSettings, {}),
        op(Operation::Verify),                                                      // 1
        op(Operation::ResetTable, {"!SE 43  5000", "!SU", "!SC"}),
        op(Operation::Verify),                                                      // 3
        op(Operation::PointMatch, {}),
        op(Operation::PointMatch, {"!SE 43 5120", "!SE 48 5000", "!SU", "!SC"}),
        op(Operation::Verify),                                                      // 6
        op(Operation::Restore, {}),
        op(Operation::Verify),                                                      // 8
        op(Operation::ResetTable, {}),
        op(Operation::Verify),                                                      // 10
    };
    const auto text = [&](std::size_t i) { return stageText(verificationStage(s, i)); };
    QCOMPARE(text(1), QStringLiteral("as found"));
    QCOMPARE(text(3), QStringLiteral("intermediate"));
    QCOMPARE(text(6), QStringLiteral("as left"));
    QCOMPARE(text(8), QStringLiteral("as left"));
    QCOMPARE(text(10), QStringLiteral("as left"));
    QCOMPARE(latestVerification(s, 0, false), &*s.operations[1].verification);
    QCOMPARE(latestVerification(s, 0, true), &*s.operations[10].verification);
    QVERIFY(!latestVerification(s, 1, true));

    // A restore that wrote makes every run before it no longer as left.
    s.operations.push_back(op(Operation::Restore, {"!SE 43 5000", "!SU", "!SC"}));
    QCOMPARE(text(10), QStringLiteral("intermediate"));
    QVERIFY(!latestVerification(s, 0, true));
    // A preset writes too.
    SessionRecord p;
    p.operations = {op(Operation::Verify), op(Operation::Preset, {"!SE 05 2500"}), op(Operation::Verify)};
    QCOMPARE(stageText(verificationStage(p, 0)), QStringLiteral("as found"));
    QCOMPARE(stageText(verificationStage(p, 2)), QStringLiteral("as left"));
    // Nothing written at all: found as it is left.
    SessionRecord none;
    none.operations = {op(Operation::Verify)};
    QCOMPARE(stageText(verificationStage(none, 0)), QStringLiteral("as found and as left"));
  }
};

QTEST_GUILESS_MAIN(TestVerification)
#include "tst_verification.moc"
