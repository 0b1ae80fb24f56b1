// The reference meter's reading: the request on the meter's port, the reply
// kept, and the flow field of each side taken from fixed characters.

#include <QtTest>

#include "common/Numbers.h"
#include "core/MeterReading.h"
#include "link/ReferenceReading.h"
#include "support/StationRig.h"
#include "support/Texts.h"

class TestReferenceReading : public QObject {
  Q_OBJECT
 private slots:
  void flowField_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("positive");
    QTest::addColumn<double>("positiveFlow");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<double>("negativeFlow");
    // Characters 1..13 are the meter's own; the field starts at 14.
    const QString head = QStringLiteral("FLOW RATE  : ");
    QTest::newRow("blank sign") << head + " 123.456"
                                << " 123.456" << 123.456 << "-123.456" << -123.456;
    QTest::newRow("plus sign") << head + "+123.456"
                               << "+123.456" << 123.456 << "-123.456" << -123.456;
    QTest::newRow("minus sign") << head + "-123.456"
                                << "-123.456" << -123.456 << "-123.456" << -123.456;
    QTest::newRow("blank padded") << head + "-  12.34"
                                  << "-  12.34" << -12.34 << "-  12.34" << -12.34;
    QTest::newRow("13 characters") << head << "" << 0.0 << "-" << 0.0;
    QTest::newRow("14 characters") << head + "7"
                                   << "7" << 7.0 << "-" << 0.0;
    QTest::newRow("25 characters") << head + " 123.4569876"
                                   << " 123.456" << 123.456 << "-123.456" << -123.456;
    QTest::newRow("no digits") << head + "  ------"
                               << "  ------" << 0.0 << "- ------" << 0.0;
    QTest::newRow("leading LF") << "\n" + head + " 123.456"
                                << "  123.45" << 123.45 << "- 123.45" << -123.45;
  }
  void flowField() {
    QFETCH(QString, line);
    QFETCH(QString, positive);
    QFETCH(double, positiveFlow);
    QFETCH(QString, negative);
    QFETCH(double, negativeFlow);
    QCOMPARE(comms::meter::FlowField(line, false), positive);
    QCOMPARE(comms::meter::FlowField(line, true), negative);
    QCOMPARE(common::num::LeadingNumber(positive), positiveFlow);
    QCOMPARE(common::num::LeadingNumber(negative), negativeFlow);
  }

  void readingSendsTAloneAndKeepsTheReply() {
    StationRig r;
    ScriptedMeter m(r.port9M2);
    m.setFlow(-42.5);  // CR LF after each line, as the meter sends it
    const std::optional<QString> first = core::TakeReferenceReading(r.station, false);
    QCOMPARE(r.port9M2.writes, QStringList{QStringLiteral("T")});
    QVERIFY(r.port7K4.writes.isEmpty());
    QCOMPARE(r.station.lastReply(), QStringLiteral("FLOW RATE  :  -42.500"));
    QCOMPARE(first, std::optional<QString>(QStringLiteral(" -42.500")));
    // The LF left behind by the first reply is character 1 of the second.
    const std::optional<QString> second = core::TakeReferenceReading(r.station, true);
    QCOMPARE(r.station.lastReply(), QStringLiteral("\nFLOW RATE  :  -42.500"));
    QCOMPARE(second, std::optional<QString>(QStringLiteral("- -42.50")));
    QVERIFY(r.op.messages.isEmpty());
  }

  void silentMeterIsAFailure() {
    StationRig r;
    ScriptedMeter m(r.port9M2);
    m.silent = true;
    QVERIFY(!core::TakeReferenceReading(r.station, false));
    QCOMPARE(r.station.lastReply(), kBadReading);
    QCOMPARE(r.op.prompts(), QStringList{kNotResponding9M2});
    QCOMPARE(r.station.failure(), core::journal::Outcome::SilentMeter);
  }
};

QTEST_MAIN(TestReferenceReading)
#include "tst_referencereading.moc"
