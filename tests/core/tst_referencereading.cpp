// The reference meter's reading: the request on the meter's port, the reply
// kept, and the flow field of each side taken from fixed characters.

#include <QtTest>

#include "common/Numbers.h"
#include "core/ReferenceReading.h"
#include "link/MeterReply.h"
#include "support/StationRig.h"
#include "support/Texts.h"

// Checks how a flow is taken from the reference meter's line, first on plain strings and then over
// a scripted port. The table tests feed FlowField, LeadingNumber and IsCleanFlowField fixed text,
// with no station involved. The later tests run TakeReferenceReading on a StationRig and look at
// what it leaves behind: the bytes written, the last reply kept, the operator's messages and the
// failure. Each of these builds its own rig, so no kept reply or unread byte carries over to the
// next.
class TestReferenceReading : public QObject {
  Q_OBJECT
 private slots:
  // The positive side is the field of up to 8 characters as it stands; the negative side has "-"
  // put over its first character. So "+123.456" becomes "-123.456", while a field already negative
  // stays as it is.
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
    // The sign replaces a character and is not put in front, so a field of one digit loses it: "7"
    // becomes "-", which reads as 0.
    QTest::newRow("14 characters") << head + "7"
                                   << "7" << 7.0 << "-" << 0.0;
    QTest::newRow("25 characters") << head + " 123.4569876"
                                   << " 123.456" << 123.456 << "-123.456" << -123.456;
    QTest::newRow("no digits") << head + "  ------"
                               << "  ------" << 0.0 << "- ------" << 0.0;
    // The LF moves everything one place on: character 14 is now the blank after the colon, and the
    // eight characters from there drop the last digit.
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
    m.setFlow(42.5);  // CR LF after each line, as the meter sends it
    const std::optional<QString> first = core::TakeReferenceReading(r.station, false);
    QCOMPARE(r.port9M2.writes, QStringList{QStringLiteral("T")});
    QVERIFY(r.port7K4.writes.isEmpty());
    QCOMPARE(r.station.knowledge().lastReply(), QStringLiteral("FLOW RATE  :   42.500"));
    QCOMPARE(first, std::optional<QString>(QStringLiteral("  42.500")));
    // The LF left behind by the first reply is character 1 of the second.
    const std::optional<QString> second = core::TakeReferenceReading(r.station, true);
    QCOMPARE(r.station.knowledge().lastReply(), QStringLiteral("\nFLOW RATE  :   42.500"));
    // The sign goes over the first of three blanks in the shifted field, and the last 0 of 42.500
    // falls outside it.
    QCOMPARE(second, std::optional<QString>(QStringLiteral("-  42.50")));
    QVERIFY(r.op.messages.isEmpty());
  }

  // A field is a flow only as the meter prints it; the fields of the
  // table above that hold no number, and any byte of noise, are not.
  void cleanFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("clean");
    QTest::newRow("blank sign") << " 123.456" << true;
    QTest::newRow("plus sign") << "+123.456" << true;
    QTest::newRow("- and padding") << "-  12.34" << true;
    QTest::newRow("short, one digit") << "7" << true;
    QTest::newRow("trailing blanks") << "  12.3  " << true;
    QTest::newRow("a point first") << "   .500" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("sign alone") << "-" << false;
    QTest::newRow("no digits") << "  ------" << false;
    // What the negative side makes of "  -42.50": the sign goes over a leading blank and the minus
    // already there stays behind it.
    QTest::newRow("two signs") << "- -42.50" << false;
    QTest::newRow("0xFF in the digits") << QString::fromLatin1(" 300\xff" "900") << false;
    // The length is given because a plain C string would end at the NUL; the literal is split so
    // that the hex escape doesn't take in the digits after it.
    QTest::newRow("NUL after the point") << QString::fromLatin1(" 300.\x00" "00", 8) << false;
    QTest::newRow("NUL before the digits") << QString::fromLatin1("\x00" "300.900", 8) << false;
    QTest::newRow("tab before the digits") << "\t300.900" << false;
    QTest::newRow("a letter") << " 3O0.900" << false;
    QTest::newRow("a blank inside") << " 30 0.90" << false;
    QTest::newRow("two points") << " 300.9.0" << false;
    QTest::newRow("an exponent") << "  1.5e2" << false;
  }
  void cleanFields() {
    QFETCH(QString, field);
    QFETCH(bool, clean);
    QCOMPARE(comms::meter::IsCleanFlowField(field), clean);
  }

  // A reply does arrive here, but its field is no flow: the reading comes back empty and
  // kBadReading is kept in place of the line received.
  void noiseIsRefusedNamingTheBytes() {
    StationRig r;
    ScriptedMeter m(r.port9M2);
    m.line = QStringLiteral("FLOW RATE  : ") + QString::fromLatin1(" 300\xff" "900");
    QVERIFY(!core::TakeReferenceReading(r.station, false));
    QCOMPARE(r.station.knowledge().lastReply(), kBadReading);
    QCOMPARE(r.op.titles(), QStringList{QStringLiteral("BAD 9M2 READING!")});
    QVERIFY2(r.op.prompts().value(0).startsWith(QStringLiteral("The VKR9M2 sent \" 300<0xFF>900\" for its flow")),
             qPrintable(r.op.prompts().value(0)));
    QCOMPARE(r.station.failure(), core::journal::Outcome::BadReply);
  }

  // Silence keeps the same kBadReading as noise does, so the prompt and the failure are what tell
  // the two apart.
  void silentMeterIsAFailure() {
    StationRig r;
    ScriptedMeter m(r.port9M2);
    m.silent = true;
    QVERIFY(!core::TakeReferenceReading(r.station, false));
    QCOMPARE(r.station.knowledge().lastReply(), kBadReading);
    QCOMPARE(r.op.prompts(), QStringList{kNotResponding9M2});
    QCOMPARE(r.station.failure(), core::journal::Outcome::SilentMeter);
  }
};

QTEST_MAIN(TestReferenceReading)
#include "tst_referencereading.moc"
