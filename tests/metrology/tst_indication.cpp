// The transmitter's indication: its X bits through the table it holds.

#include <QtTest>

#include "metrology/Indication.h"

namespace {

// A matched table with round numbers: the positive X points 4000 .. 24000,
// the negative 5200 .. 26000, every Y at 5000 .. 25000.
comms::tx::TableValues matched() {
  // Four blocks of five, the index being the register less 43: positive X, positive Y, negative X,
  // negative Y. The negative side is held as magnitudes.
  comms::tx::TableValues t;
  for (int k = 0; k < 5; ++k) {
    t[size_t(k)] = 4000.0 + 5000 * k;      // 43..47
    t[size_t(5 + k)] = 5000.0 * (k + 1);   // 48..52
    t[size_t(10 + k)] = 5200.0 * (k + 1);  // 53..57
    t[size_t(15 + k)] = 5000.0 * (k + 1);  // 58..62
  }
  return t;
}

using Change = QList<QPair<int, double>>;  // (LinBits index, value); NaN: unknown

}  // namespace

// The alias keeps the comma of the pair's type out of the macro, which would take it as a second
// argument.
Q_DECLARE_METATYPE(Change)

class TestIndication : public QObject {
  Q_OBJECT
 private slots:
  void yBits_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");  // NaN: no indication
    const double none = qQNaN();
    QTest::newRow("zero") << Change{} << 0.0 << 0.0;
    // The first segment starts at the origin: 2000 * 5000 / 4000 = 2500.
    QTest::newRow("below 20 %, from the origin") << Change{} << 2000.0 << 2500.0;
    QTest::newRow("on a point") << Change{} << 14000.0 << 15000.0;
    // From (4000, 5000) to (9000, 10000) the slope is 1, so 6500 gives 5000 + 2500.
    QTest::newRow("between points") << Change{} << 6500.0 << 7500.0;
    QTest::newRow("at 100 %") << Change{} << 24000.0 << 25000.0;
    QTest::newRow("beyond 100 %, last segment extended") << Change{} << 26000.0 << 27000.0;
    QTest::newRow("negative, below 20 %") << Change{} << -2600.0 << -2500.0;
    QTest::newRow("negative, between points") << Change{} << -13000.0 << -12500.0;
    // 2600 past the last point at slope 5000 / 5200 adds 2500 to 25000; the sign is put back.
    QTest::newRow("negative, beyond 100 %") << Change{} << -28600.0 << -27500.0;
    // The last Y becomes 26000, so the segment from (19000, 20000) has slope 6000 / 5000 = 1.2,
    // and 1000 beyond it gives 26000 + 1200.
    QTest::newRow("a bent last segment") << Change{{9, 26000.0}} << 25000.0 << 27200.0;
    // X lies below the first point, yet the gap at the third refuses it: a side must be complete
    // to be used.
    QTest::newRow("missing entry of X's side") << Change{{2, none}} << 2000.0 << none;
    QTest::newRow("missing Y of X's side") << Change{{17, none}} << -2600.0 << none;
    QTest::newRow("missing entry of the other side") << Change{{12, none}} << 2000.0 << 2500.0;
    // The second point equals the first, which does not count as rising.
    QTest::newRow("X points not rising") << Change{{1, 4000.0}} << 2000.0 << none;
    QTest::newRow("a zero X point") << Change{{10, 0.0}} << -100.0 << none;
  }
  void yBits() {
    QFETCH(Change, change);
    QFETCH(double, x);
    QFETCH(double, y);
    comms::tx::TableValues t = matched();
    for (const auto& [i, v] : change) t[size_t(i)] = qIsNaN(v) ? std::nullopt : std::optional(v);
    const std::optional<double> got = metrology::IndicatedYBits(x, t);
    if (qIsNaN(y)) {
      QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
      // A fault on one side is enough for the whole table to be refused.
      QVERIFY(!metrology::TableGivesIndication(t));
      return;
    }
    QVERIFY(got);
    QCOMPARE(*got, y);
  }

  void flowByTheFullScale() {
    // 6500 indicates 7500 Y bits, and 7500 / 25000 * 1500 = 450; the next line gives 110 % of full
    // scale, not clamped.
    QCOMPARE(*metrology::IndicatedFlow(6500, matched(), 1500), 450.0);
    QCOMPARE(*metrology::IndicatedFlow(-28600, matched(), 1500), -1650.0);
    QVERIFY(metrology::TableGivesIndication(matched()));
  }

  void tableFromTheReplies() {
    comms::tx::TableLines lines;
    for (int i = 0; i < 20; ++i) lines[size_t(i)] = QString::number(5000 * (i % 5 + 1));
    lines[3] = QStringLiteral("20000.7");  // floored, as the read shows it
    lines[4] = QStringLiteral("OK");       // no number
    lines[5] = std::nullopt;               // not read
    const comms::tx::TableValues t = metrology::TableFromReplies(lines);
    QCOMPARE(t[0], std::optional(5000.0));
    QCOMPARE(t[3], std::optional(20000.0));
    QVERIFY(!t[4] && !t[5]);
    QCOMPARE(t[19], std::optional(25000.0));
  }
};

QTEST_MAIN(TestIndication)
#include "tst_indication.moc"
