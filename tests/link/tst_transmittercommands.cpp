// The transmitter's command texts, reply decoding and scaling.

#include <QtTest>

#include "link/TransmitterCommands.h"

class TestTransmitterCommands : public QObject {
  Q_OBJECT
 private slots:
  void commandTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("read below 10") << tx::ReadCommand(tx::kRegPressureUnit) << "!VE 03\r";
    QTest::newRow("read 10") << tx::ReadCommand(tx::kRegDisplayUnit) << "!VE 10\r";
    QTest::newRow("read table first") << tx::ReadCommand(tx::kRegTableFirst) << "!VE 43\r";
    QTest::newRow("read table last") << tx::ReadCommand(tx::kRegTableFirst + tx::kTableSize - 1) << "!VE 62\r";
    QTest::newRow("write one blank") << tx::WriteCommand(tx::kRegDisplayLow, "0") << "!SE 07 0\r";
    QTest::newRow("write negative") << tx::WriteCommand(tx::kRegDisplayLow, "-15000") << "!SE 07 -15000\r";
    QTest::newRow("matched write") << tx::WriteCommand(tx::kRegPositiveX, "5000") << "!SE 43 5000\r";
    QTest::newRow("default write first") << tx::DefaultTableWrite(tx::kRegPositiveX, 5000) << "!SE 43  5000\r";
    QTest::newRow("default write last") << tx::DefaultTableWrite(tx::kRegNegativeY + 4, 25000) << "!SE 62  25000\r";
    QTest::newRow("save") << tx::SaveCommand() << "!SU\r";
    QTest::newRow("commit") << tx::CommitCommand() << "!SC\r";
    QTest::newRow("measure") << tx::MeasureCommand() << "!M\r";
    QTest::newRow("zero") << tx::ZeroCommand() << "!Z\r";
  }
  void commandTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
  }

  void defaultTable() {
    const int expected[tx::kTablePoints] = {5000, 10000, 15000, 20000, 25000};
    for (int k = 0; k < tx::kTablePoints; ++k) QCOMPARE(tx::DefaultTableValue(k), expected[k]);
  }

  void pressureDecimals_data() {
    QTest::addColumn<qint32>("reg40");
    QTest::addColumn<QList<int>>("perUnit");  // d for units 0..6
    QTest::newRow("4660") << qint32(4660) << QList<int>{4, 3, 2, 1, 0, 0, 0};
    QTest::newRow("unit 6 in bits 24..27") << qint32(0x0F000000) << QList<int>{0, 0, 0, 0, 0, 0, 15};
    QTest::newRow("top field set, negative") << qint32(0xFEDCBA98u) << QList<int>{8, 9, 10, 11, 12, 13, 14};
  }
  void pressureDecimals() {
    QFETCH(qint32, reg40);
    QFETCH(QList<int>, perUnit);
    for (int u = 0; u < 7; ++u) QCOMPARE(tx::PressureDecimals(reg40, u), perUnit[u]);
  }

  void measuredXBits_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("xBits");  // NaN: a corrupt reading
    const double corrupt = qQNaN();
    QTest::newRow("field cut short") << "M READING    :  12" << 12.0;
    QTest::newRow("whole field") << "M READING    :  1234" << 1234.0;
    QTest::newRow("negative") << "M READING    :-12345" << -12345.0;
    QTest::newRow("zero") << "M READING    :     0" << 0.0;
    QTest::newRow("characters beyond 20 ignored") << "M READING    : 12345678" << 12345.0;
    QTest::newRow("empty") << "" << corrupt;
    QTest::newRow("14 characters, no field") << "M READING    :" << corrupt;
    QTest::newRow("blank field") << "M READING    :      " << corrupt;
    QTest::newRow("a fraction") << "M READING    : -12.5" << corrupt;
    QTest::newRow("a letter inside") << "M READING    :  5p25" << corrupt;
    QTest::newRow("letters only") << "M READING    :   abc" << corrupt;
    QTest::newRow("a blank inside") << "M READING    : 51 25" << corrupt;
    QTest::newRow("a sign alone") << "M READING    :     -" << corrupt;
    // A line feed left from the echo's CR LF shifts every column by one.
    QTest::newRow("leading line feed") << "\nM READING    :  5125" << corrupt;
    QTest::newRow("NUL after the field") << QStringLiteral("M READING    :  5125") + QChar(0) << corrupt;
    QTest::newRow("DEL in the header") << "M READ\x7fNG    :  5125" << corrupt;
  }
  void measuredXBits() {
    QFETCH(QString, line);
    QFETCH(double, xBits);
    const std::optional<double> got = tx::MeasuredXBits(line);
    if (qIsNaN(xBits))
      QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
    else
      QCOMPARE(got, std::optional<double>(xBits));
  }

  void readableReply_data() {
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("shown");
    QTest::newRow("printable as it is") << "M READING    :  5125"
                                        << "M READING    :  5125";
    QTest::newRow("line feed, NUL, DEL, 0xFF by code")
        << QStringLiteral("\n0") + QChar(0) + QChar(0x7f) + QChar(0xff) << "<0x0A>0<0x00><0x7F><0xFF>";
    QTest::newRow("long reply cut") << QString(41, u'#') << QString(40, u'#') + "... (41 characters)";
  }
  void readableReply() {
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QCOMPARE(tx::ReadableReply(received), shown);
  }

  void identifyRangeModel_data() {
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("row");  // -1: none
    const double ranges[] = {50, 150, 500, 2500, 10000, 19999, 100};
    for (int r = 0; r < 7; ++r) QTest::addRow("%g", ranges[r]) << ranges[r] << r;
    QTest::newRow("15") << 15.0 << -1;
    QTest::newRow("nearly 50") << 49.999999 << -1;
    QTest::newRow("0") << 0.0 << -1;
  }
  void identifyRangeModel() {
    QFETCH(double, range);
    QFETCH(int, row);
    QCOMPARE(tx::IdentifyRangeModel(range).value_or(-1), row);
  }

  void scaling() {
    QCOMPARE(tx::Scaled(-5000, 2), -50.0);
    QCOMPARE(tx::Scaled(1500, 1), 150.0);
    QCOMPARE(tx::Scaled(tx::DecodeRangeCount("1500,1500,1500,1530"), 2), 15.0);
    QCOMPARE(tx::Scaled(125, 1), 12.5);
    QCOMPARE(tx::Scaled(7, 0), 7.0);
  }

  // Each register's conversion: lenient where any text is taken, strict
  // where the value must be wholly numeric.
  void decoding() {
    QCOMPARE(tx::DecodeGain("9876"), 0.9876);
    QCOMPARE(tx::DecodeGain("abc"), 0.0);
    QCOMPARE(tx::DecodeIndex("6.5"), std::optional<qint16>(6));
    QCOMPARE(tx::DecodeIndex("junk"), std::optional<qint16>(0));
    QVERIFY(!tx::DecodeIndex("40000"));
    QCOMPARE(tx::DecodePackedDecimals("4660"), std::optional<qint32>(4660));
    QVERIFY(!tx::DecodePackedDecimals("4294967296"));
    QCOMPARE(tx::DecodeDpCount(" -5000 "), std::optional<double>(-5000));
    QVERIFY(!tx::DecodeDpCount("1500,"));
    QVERIFY(!tx::DecodeDpCount(""));
    QCOMPARE(tx::DecodeDisplayDecimals("2.5"), std::optional<qint16>(2));
    QVERIFY(!tx::DecodeDisplayDecimals("70000"));
    QVERIFY(!tx::DecodeDisplayDecimals("1x"));
    QCOMPARE(tx::DecodeDisplayCount("15000 ltr"), 15000.0);
    QCOMPARE(tx::DecodeTableValue("-12507.5"), std::optional<double>(-12508));
    QVERIFY(!tx::DecodeTableValue("12x"));
  }
};

QTEST_APPLESS_MAIN(TestTransmitterCommands)
#include "tst_transmittercommands.moc"
