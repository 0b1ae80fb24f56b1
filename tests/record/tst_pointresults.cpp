// The one view of a session's ten points: the table as found and as left,
// the point's last run and its result, each with its own error. The sample
// session gets a later, rejected run of its accepted +20 % point, so that the
// last run and the result are different runs.

#include <QtTest>

#include "record/report/PointResults.h"
#include "support/SampleRecord.h"

using namespace record::store;
using namespace record::report;

namespace {

std::optional<double> none() { return std::nullopt; }

}  // namespace

class TestPointResults : public QObject {
  Q_OBJECT

 private slots:
  void eachPoint_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<std::optional<double>>("foundX");
    QTest::addColumn<std::optional<double>>("leftX");
    QTest::addColumn<int>("decision");
    QTest::addColumn<int>("runs");
    QTest::addColumn<std::optional<double>>("error");         // of the result's run
    QTest::addColumn<std::optional<double>>("lastRunError");  // of the last run
    // Accepted at 101.0 (written, read back), then rejected at 110.0.
    QTest::newRow("+20 %: result and last run differ")
        << 0 << "+ 20%" << std::optional(5000.0) << std::optional(5120.0) << int(Decision::Pass) << 2
        << std::optional(0.2) << std::optional(2.0);
    // Rejected at -91.1 against -100 of 500.
    QTest::newRow("-20 %: one rejected run") << 5 << "- 20%" << std::optional(5000.0) << std::optional(5000.0)
                                             << int(Decision::Fail) << 1 << std::optional(1.78) << std::optional(1.78);
    QTest::newRow("+100 %: never run") << 4 << "+ 100%" << std::optional(25000.0) << std::optional(25000.0)
                                       << int(Decision::NotMatched) << 0 << none() << none();
  }
  void eachPoint() {
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(std::optional<double>, foundX);
    QFETCH(std::optional<double>, leftX);
    QFETCH(int, decision);
    QFETCH(int, runs);
    QFETCH(std::optional<double>, error);
    QFETCH(std::optional<double>, lastRunError);
    SessionRecord s = sample::session();
    s.operations.push_back(sample::matchRun(0, 95, 105, {110.0, 110.0}, {5400, 5400},
                                            core::journal::MatchResult::RejectedOutsideWindow));
    const std::array<PointResult, 10> points = pointResults(s);
    const PointResult& p = points[size_t(row)];
    QCOMPARE(p.row, row);
    QCOMPARE(p.label, label);
    QCOMPARE(p.foundX, foundX);
    QCOMPARE(p.leftX, leftX);
    QCOMPARE(int(p.decision), decision);
    QCOMPARE(p.runs, runs);
    QCOMPARE(p.errorPercentFs.has_value(), error.has_value());
    if (error) QVERIFY2(std::abs(*p.errorPercentFs - *error) < 1e-9, qPrintable(QString::number(*p.errorPercentFs)));
    QCOMPARE(p.lastRunErrorPercentFs.has_value(), lastRunError.has_value());
    if (lastRunError) QVERIFY(std::abs(*p.lastRunErrorPercentFs - *lastRunError) < 1e-9);
    // The last run is the session's last of the row, whatever its end.
    const MatchRun* last = nullptr;
    for (const OperationRecord& op : s.operations)
      if (op.match && op.match->setup.row == row) last = &*op.match;
    QCOMPARE(p.lastRun, last);
  }
};

QTEST_GUILESS_MAIN(TestPointResults)
#include "tst_pointresults.moc"
