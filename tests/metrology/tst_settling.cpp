// The judgement of a steady flow on its own: readings at a quarter of a
// second over a 1 s observation time, on the window 285..315 (30 wide, so
// the limits of s and of the drift are 3 each at the default fractions).

#include <QtTest>
#include <cmath>
#include <functional>

#include "metrology/Steadiness.h"

using metrology::SettlingJudge;
using Flow = std::function<double(double seconds, int i)>;

Q_DECLARE_METATYPE(Flow)

class TestSettling : public QObject {
  Q_OBJECT
 private slots:
  void judge_data() {
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<double>("until");  // seconds of readings
    QTest::addColumn<bool>("steady");
    QTest::addColumn<QString>("why");  // in the time-out's text ("" when steady)
    QTest::newRow("steady, covered") << Flow([](double, int) { return 300.0; }) << 1.0 << true << QString();
    QTest::newRow("steady, not yet covered")
        << Flow([](double, int) { return 300.0; }) << 0.75 << false << QStringLiteral("did not yet cover the 1 s");
    QTest::newRow("scatter within the limit")
        << Flow([](double, int i) { return i % 2 ? 302.0 : 298.0; }) << 2.0 << true << QString();
    QTest::newRow("scatter beyond the limit")
        << Flow([](double, int i) { return i % 2 ? 305.0 : 295.0; }) << 2.0 << false
        << QStringLiteral("its standard deviation 5.48 ltr/min is above the limit 3 ltr/min (1.8 times it)");
    QTest::newRow("drift within the limit")
        << Flow([](double t, int) { return 300 + 2.5 * t; }) << 2.0 << true << QString();
    QTest::newRow("drift beyond the limit")
        << Flow([](double t, int) { return 300 + 4 * t; }) << 2.0 << false
        << QStringLiteral("its drift over 1 s is 4 ltr/min, above the limit 3 ltr/min (1.3 times it)");
    QTest::newRow("steady outside the window")
        << Flow([](double, int) { return 320.0; }) << 2.0 << false
        << QStringLiteral("the mean flow 320 ltr/min is outside the window 285 to 315 ltr/min");
    // Only the last second counts: an early excursion is forgotten.
    QTest::newRow("settled after a step")
        << Flow([](double t, int) { return t < 1 ? 100.0 : 300.0; }) << 2.25 << true << QString();
    QTest::newRow("the step still within the last second")
        << Flow([](double t, int) { return t < 1.5 ? 100.0 : 300.0; }) << 2.25 << false
        << QStringLiteral("the mean flow 260 ltr/min is outside");  // 100, then four of 300
  }

  void judge() {
    QFETCH(Flow, flow);
    QFETCH(double, until);
    QFETCH(bool, steady);
    QFETCH(QString, why);
    SettlingJudge judge({285, 315, 1, 0.1, 0.1});
    int i = 0;
    for (double t = 0; t <= until + 1e-9; t += 0.25, ++i) judge.add(t, flow(t, i));
    QCOMPARE(judge.state().steady, steady);
    QCOMPARE(judge.state().sdLimit, 3.0);
    if (!steady) {
      const QString text = judge.whatIsNotSteady(QStringLiteral("ltr/min"));
      QVERIFY2(text.startsWith(QStringLiteral("Over the last 1 s ")) && text.contains(why), qPrintable(text));
    }
  }

  // The negative side: the window is judged by magnitude, as the
  // acceptance test judges it.
  void negativeWindow() {
    SettlingJudge judge({-995, -1005, 1, 0.1, 0.1});
    for (double t = 0; t <= 1.0; t += 0.25) judge.add(t, -1000);
    QVERIFY(judge.state().inside && judge.state().steady);
    QCOMPARE(judge.state().driftLimit, 1.0);
  }

  // The zero's window lies across 0: the flow itself must be inside it,
  // either side of 0, and the limits are fractions of its whole width.
  void zeroWindow() {
    SettlingJudge judge({-15, 15, 1, 0.1, 0.1});
    for (double t = 0; t <= 1.0; t += 0.25) judge.add(t, t < 0.6 ? -0.4 : 0.4);
    QVERIFY(judge.state().inside && judge.state().steady);
    QCOMPARE(judge.state().sdLimit, 3.0);
    SettlingJudge off({-15, 15, 1, 0.1, 0.1});
    for (double t = 0; t <= 1.0; t += 0.25) off.add(t, -20);
    QVERIFY(!off.state().inside && !off.state().steady);
  }
};

QTEST_MAIN(TestSettling)
#include "tst_settling.moc"
