// The one sample standard deviation, its standard error, and a
// verification's error in % of full scale.

#include <QtTest>
#include <cmath>
#include <vector>

#include "metrology/Statistics.h"
#include "metrology/VerificationError.h"

class TestStatistics : public QObject {
  Q_OBJECT

 private slots:
  void sampleStdDev_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("expected");  // -1: none
    QTest::newRow("no value") << std::vector<double>{} << -1.0;
    QTest::newRow("one value") << std::vector<double>{300.07} << -1.0;
    QTest::newRow("eight values") << std::vector<double>{2, 4, 4, 4, 5, 5, 7, 9} << std::sqrt(32.0 / 7);
    // Their mean, rounded, differs from each by a last bit.
    QTest::newRow("equal values: no spread") << std::vector<double>(30, 300.07) << 0.0;
    // Deviations of a few units on 1e9: a one-pass sum of squares loses
    // them to rounding.
    QTest::newRow("small deviations on a large value")
        << std::vector<double>{1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16} << std::sqrt(30.0);
  }
  void sampleStdDev() {
    QFETCH(std::vector<double>, values);
    QFETCH(double, expected);
    const std::optional<double> s = metrology::sampleStdDev(values);
    if (expected < 0) {
      QVERIFY(!s);
      return;
    }
    QVERIFY(s);
    QCOMPARE(*s, expected);
  }

  void standardErrorAndErrorFs() {
    QCOMPARE(metrology::standardError(3.0, 9), 1.0);
    // Indicated less reference: a transmitter that reads low has a negative
    // error.
    QCOMPARE(metrology::errorPercentFs(453, 450, 1500), 0.2);
    QCOMPARE(metrology::errorPercentFs(-447, -450, 1500), 0.2);
    QCOMPARE(metrology::errorPercentFs(447, 450, 1500), -0.2);
  }
};

QTEST_APPLESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
