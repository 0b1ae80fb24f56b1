// The transmitter's command texts, reply decoding and scaling.

#include <QtTest>

#include "core/LookupTables.h"
#include "link/RangeModels.h"
#include "link/RegisterTable.h"
#include "link/TransmitterCommands.h"

using comms::tx::LinearTable;

// Checks functions and tables that turn text into values and back, against literal texts and
// numbers, without opening a port. The data-driven tests fix the exact wire texts and the limits
// of decoding; the later ones check that the register table, the lookup lists, the range models
// and the table's index arithmetic agree with one another, so a change to one of them shows up
// here when the others do not follow.
class TestTransmitterCommands : public QObject {
  Q_OBJECT
 private slots:
  void commandTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Register numbers below ten are padded to two digits.
    QTest::newRow("read below 10") << comms::tx::ReadCommand(comms::tx::kRegPressureUnit) << "!VE 03\r";
    QTest::newRow("read 10") << comms::tx::ReadCommand(comms::tx::kRegDisplayUnit) << "!VE 10\r";
    QTest::newRow("read table first") << comms::tx::ReadCommand(LinearTable::kFirstRegister) << "!VE 43\r";
    // The table's 20 registers run without a gap from 43, so the last is 43 + 20 - 1 = 62.
    QTest::newRow("read table last") << comms::tx::ReadCommand(LinearTable::kFirstRegister + LinearTable::kSize - 1)
                                     << "!VE 62\r";
    // The value is passed as text and goes out as given, after one blank.
    QTest::newRow("write one blank") << comms::tx::WriteCommand(comms::tx::kRegDisplayLow, "0") << "!SE 07 0\r";
    QTest::newRow("write negative") << comms::tx::WriteCommand(comms::tx::kRegDisplayLow, "-15000")
                                    << "!SE 07 -15000\r";
    QTest::newRow("matched write") << comms::tx::WriteCommand(LinearTable::kPositiveX, "5000") << "!SE 43 5000\r";
    // Default writes put two blanks before the value where WriteCommand puts one. The two texts
    // are kept apart, so one builder cannot replace the other.
    QTest::newRow("default write first") << comms::tx::DefaultTableWrite(LinearTable::kPositiveX, 5000)
                                         << "!SE 43  5000\r";
    // The negative Y registers start at 58, so the fifth of them is 62.
    QTest::newRow("default write last") << comms::tx::DefaultTableWrite(LinearTable::kNegativeY + 4, 25000)
                                        << "!SE 62  25000\r";
    QTest::newRow("save") << comms::tx::SaveCommand() << "!SU\r";
    QTest::newRow("commit") << comms::tx::CommitCommand() << "!SC\r";
    QTest::newRow("measure") << comms::tx::MeasureCommand() << "!M\r";
    QTest::newRow("zero") << comms::tx::ZeroCommand() << "!Z\r";
  }
  void commandTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The comparison is exact and includes the closing carriage return.
    QCOMPARE(text, expected);
  }

  void defaultTable() {
    // The default rises by 5000 per point, (k + 1) * 5000, counted from k = 0.
    const int expected[LinearTable::kPoints] = {5000, 10000, 15000, 20000, 25000};
    for (int k = 0; k < LinearTable::kPoints; ++k) QCOMPARE(LinearTable::defaultValue(k), expected[k]);
  }

  void pressureDecimals_data() {
    QTest::addColumn<qint32>("reg40");
    QTest::addColumn<QList<int>>("perUnit");  // d for units 0..6
    // Each unit has four bits, unit 0 the lowest. 4660 is 0x1234, which reads 4, 3, 2, 1 from the
    // low end and zero for the units above.
    QTest::newRow("4660") << qint32(4660) << QList<int>{4, 3, 2, 1, 0, 0, 0};
    QTest::newRow("unit 6 in bits 24..27") << qint32(0x0F000000) << QList<int>{0, 0, 0, 0, 0, 0, 15};
    // The top four bits belong to no unit but make the number negative. Their sign must not spill
    // into the others: unit 6 still reads 0xE, that is 14.
    QTest::newRow("top field set, negative") << qint32(0xFEDCBA98u) << QList<int>{8, 9, 10, 11, 12, 13, 14};
  }
  void pressureDecimals() {
    QFETCH(qint32, reg40);
    QFETCH(QList<int>, perUnit);
    for (int u = 0; u < 7; ++u) QCOMPARE(comms::tx::PressureDecimals(reg40, u), perUnit[u]);
  }

  void measuredXBits_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("xBits");  // NaN: a corrupt reading
    // NaN marks a row that must be refused. Zero could not serve, being a valid reading with a row
    // of its own.
    const double corrupt = qQNaN();
    // The header takes 14 characters and the value up to six after it. A field of fewer characters
    // is still read.
    QTest::newRow("field cut short") << "M READING    :  12" << 12.0;
    QTest::newRow("whole field") << "M READING    :  1234" << 1234.0;
    QTest::newRow("negative") << "M READING    :-12345" << -12345.0;
    QTest::newRow("zero") << "M READING    :     0" << 0.0;
    // The six characters after the colon are " 12345"; the digits 678 lie behind the field and do
    // not count.
    QTest::newRow("characters beyond 20 ignored") << "M READING    : 12345678" << 12345.0;
    QTest::newRow("empty") << "" << corrupt;
    QTest::newRow("14 characters, no field") << "M READING    :" << corrupt;
    QTest::newRow("blank field") << "M READING    :      " << corrupt;
    // The field must be a whole number, with blanks allowed in front but not inside.
    QTest::newRow("a fraction") << "M READING    : -12.5" << corrupt;
    QTest::newRow("a letter inside") << "M READING    :  5p25" << corrupt;
    QTest::newRow("letters only") << "M READING    :   abc" << corrupt;
    QTest::newRow("a blank inside") << "M READING    : 51 25" << corrupt;
    QTest::newRow("a sign alone") << "M READING    :     -" << corrupt;
    // A line feed left from the echo's CR LF shifts every column by one.
    QTest::newRow("leading line feed") << "\nM READING    :  5125" << corrupt;
    // The NUL stands behind the field, where further digits would be ignored, yet it spoils the
    // reading: a control character is a sign of corruption wherever it stands.
    QTest::newRow("NUL after the field") << QStringLiteral("M READING    :  5125") + QChar(0) << corrupt;
    // The value field is intact here; the damaged header alone is enough to refuse the line.
    QTest::newRow("DEL in the header") << "M READ\x7fNG    :  5125" << corrupt;
  }
  void measuredXBits() {
    QFETCH(QString, line);
    QFETCH(double, xBits);
    const std::optional<double> got = comms::tx::MeasuredXBits(line);
    // NaN is unequal to itself, so the refused rows need a branch of their own. If a value came
    // back after all, the failure message shows it.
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
    // The digit 0 between the codes stays as it is, while characters outside printable ASCII
    // become two-digit hex codes.
    QTest::newRow("line feed, NUL, DEL, 0xFF by code")
        << QStringLiteral("\n0") + QChar(0) + QChar(0x7f) + QChar(0xff) << "<0x0A>0<0x00><0x7F><0xFF>";
    // At most 40 characters are shown, followed by the full length, so that the cut is visible.
    QTest::newRow("long reply cut") << QString(41, u'#') << QString(40, u'#') + "... (41 characters)";
  }
  void readableReply() {
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QCOMPARE(comms::tx::ReadableReply(received), shown);
  }

  // The "7K4 Model" list: each row's caption, and the range that identifies it.
  void identifyRangeModel_data() {
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("row");  // -1: none
    QTest::addColumn<QString>("caption");
    // In the order of the list, not by size: the old 100 Pa model comes last. The position here is
    // the row expected from the lookup.
    const double ranges[] = {50, 150, 500, 2500, 10000, 19999, 100};
    const char* captions[] = {"K1 50 Pa",    "K2 150 Pa",   "K3 500 Pa", "K4 2500 Pa",
                              "K5 10000 Pa", "K6 19999 Pa", "Old 100 Pa"};
    // Checked before the rows are added, so a model added to or removed from the list fails here
    // first.
    QCOMPARE(int(comms::tx::RangeModels().size()), 7);
    for (int r = 0; r < 7; ++r) QTest::addRow("%g", ranges[r]) << ranges[r] << r << QString::fromLatin1(captions[r]);
    QTest::newRow("15") << 15.0 << -1 << QString();
    // The match is exact; a range close to a model's does not identify it.
    QTest::newRow("nearly 50") << 49.999999 << -1 << QString();
    QTest::newRow("0") << 0.0 << -1 << QString();
  }
  void identifyRangeModel() {
    QFETCH(double, range);
    QFETCH(int, row);
    QFETCH(QString, caption);
    // An unknown range gives no row, which -1 stands for in the data. The caption is checked just
    // for a real row, since -1 cannot index the list.
    QCOMPARE(comms::tx::IdentifyRangeModel(range).value_or(-1), row);
    if (row >= 0) QCOMPARE(comms::tx::RangeModels()[size_t(row)].caption, caption);
  }

  void scaling() {
    // The count is divided by ten to the number of decimals: -5000 with 2 gives -50.
    QCOMPARE(comms::tx::Scaled(-5000, 2), -50.0);
    QCOMPARE(comms::tx::Scaled(1500, 1), 150.0);
    // Of the comma-separated list the first number is the range: 1500 with two decimals is 15.
    QCOMPARE(comms::tx::Scaled(comms::tx::DecodeRangeCount("1500,1500,1500,1530"), 2), 15.0);
    QCOMPARE(comms::tx::Scaled(125, 1), 12.5);
    QCOMPARE(comms::tx::Scaled(7, 0), 7.0);
  }

  // Each register's conversion: lenient where any text is taken, strict
  // where the value must be wholly numeric.
  void decoding() {
    // The register holds the gain in ten-thousandths. Text that is no number gives 0, not a
    // refusal.
    QCOMPARE(comms::tx::DecodeGain("9876"), 0.9876);
    QCOMPARE(comms::tx::DecodeGain("abc"), 0.0);
    QCOMPARE(comms::tx::DecodeIndex("6.5"), std::optional<qint16>(6));
    // The index decoder takes text without a number as 0 but refuses 40000, which is beyond the
    // 32767 a qint16 can hold.
    QCOMPARE(comms::tx::DecodeIndex("junk"), std::optional<qint16>(0));
    QVERIFY(!comms::tx::DecodeIndex("40000"));
    QCOMPARE(comms::tx::DecodePackedDecimals("4660"), std::optional<qint32>(4660));
    // 4294967296 is two to the 32nd, the first value that no longer fits 32 bits.
    QVERIFY(!comms::tx::DecodePackedDecimals("4294967296"));
    // Blanks around the number are accepted; a trailing comma or an empty text is not.
    QCOMPARE(comms::tx::DecodeDpCount(" -5000 "), std::optional<double>(-5000));
    QVERIFY(!comms::tx::DecodeDpCount("1500,"));
    QVERIFY(!comms::tx::DecodeDpCount(""));
    QCOMPARE(comms::tx::DecodeDisplayDecimals("2.5"), std::optional<qint16>(2));
    QVERIFY(!comms::tx::DecodeDisplayDecimals("70000"));
    // Stricter than the index decoder, which would make a number of any text.
    QVERIFY(!comms::tx::DecodeDisplayDecimals("1x"));
    QCOMPARE(comms::tx::DecodeDisplayCount("15000 ltr"), 15000.0);
    // Fractions go down, not towards zero, so a negative value moves away from it: -12507.5
    // becomes -12508.
    QCOMPARE(comms::tx::DecodeTableValue("-12507.5"), std::optional<double>(-12508));
    QVERIFY(!comms::tx::DecodeTableValue("12x"));
  }

  // Each register's one decoder, with its one set of limits.
  void registerDecoding_data() {
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("value");  // NaN: refused
    QTest::addColumn<QString>("fault");
    const double no = qQNaN();
    QTest::newRow("gain") << 30 << "9876" << 0.9876 << "";
    QTest::newRow("unit first") << 3 << "0" << 0.0 << "";
    QTest::newRow("unit last") << 3 << "6" << 6.0 << "";
    // The lists count from 0: seven pressure units end at 6, and the 34 flow units below end at
    // 33.
    QTest::newRow("unit beyond") << 3 << "7" << no << "is outside 0..6";
    QTest::newRow("unit negative") << 3 << "-1" << no << "is outside 0..6";
    QTest::newRow("flow unit last") << 10 << "33" << 33.0 << "";
    QTest::newRow("flow unit beyond") << 10 << "34" << no << "is outside 0..33";
    QTest::newRow("decimals last") << 6 << "4" << 4.0 << "";
    QTest::newRow("decimals beyond") << 6 << "5" << no << "is outside 0..4";
    // Text that is no number and a number beyond the limits get different reasons, so a caller can
    // tell the operator which it was.
    QTest::newRow("decimals no number") << 6 << "4x" << no << "is not a number";
    QTest::newRow("packed") << 40 << "4660" << 4660.0 << "";
    QTest::newRow("packed too wide") << 40 << "4294967296" << no << "does not fit 32 bits";
    QTest::newRow("dp strict") << 4 << "-5000" << -5000.0 << "";
    QTest::newRow("dp no number") << 5 << "5000 Pa" << no << "is not a number";
    // This register takes the leading number and ignores the rest, while register 5 in the row
    // above refuses the same kind of text.
    QTest::newRow("display leading") << 8 << "1500 x" << 1500.0 << "";
    QTest::newRow("range list") << 32 << "1500,1500,1500" << 1500.0 << "";
    QTest::newRow("table floored") << 62 << "25000.7" << 25000.0 << "";
    QTest::newRow("table no number") << 43 << "OK" << no << "is not a number";
    // A perfectly good number is still refused: the register has no decoding at all.
    QTest::newRow("flag never read") << 2 << "1" << no << "is never read";
  }
  void registerDecoding() {
    QFETCH(int, reg);
    QFETCH(QString, line);
    QFETCH(double, value);
    QFETCH(QString, fault);
    const comms::tx::Decoded d = comms::tx::Decode(reg, line);
    // Presence is compared before the value is touched, so a wrong refusal fails here and the line
    // below never reads an empty optional. An accepted value must also come with an empty fault.
    QCOMPARE(d.value.has_value(), !qIsNaN(value));
    if (d.value) QCOMPARE(*d.value, value);
    QCOMPARE(d.fault, fault);
  }

  // The table lists each register once, each snapshot column once and
  // named by its register; the index limits are the lookup lists' rows; a
  // range model's texts write the registers the preset takes them for.
  void registerTableAgreesWithItself() {
    QSet<int> numbers;
    QSet<QString> columns;
    for (const comms::tx::RegisterInfo& r : comms::tx::AllRegisters()) {
      QVERIFY2(!numbers.contains(r.number), qPrintable(QString::number(r.number)));
      numbers << r.number;
      // A register without a column is not part of the snapshot, so it has no name to check.
      if (!r.column) continue;
      // A column is "r" and the register number, such as r43.
      QCOMPARE(QString::fromLatin1(r.column), QStringLiteral("r") + comms::tx::RegisterNumber(r.number));
      columns << QString::fromLatin1(r.column);
    }
    QCOMPARE(int(comms::tx::SnapshotRegisters().size()), comms::tx::kSnapshotSize);
    // The set swallows duplicates, so reaching the full size shows that no column is named twice.
    QCOMPARE(columns.size(), comms::tx::kSnapshotSize);
    core::LookupTables t;
    // The lists must be filled before their sizes are taken. A unit added to one of them without
    // raising the register's limit fails just below.
    t.fill();
    QCOMPARE(comms::tx::FindRegister(comms::tx::kRegPressureUnit)->high, int(t.dpUnits.size()) - 1);
    QCOMPARE(comms::tx::FindRegister(comms::tx::kRegDisplayUnit)->high, int(t.flowUnits.size()) - 1);
    // In the order of a model's presets. Writing an empty value and cutting the carriage return
    // leaves the command's start, such as "!SE 07 " for register 07, and the blank at its end
    // keeps the register number whole.
    const int presetRegs[3] = {comms::tx::kRegDpHigh, comms::tx::kRegDpLow, comms::tx::kRegRangeConstants};
    for (const comms::tx::RangeModel& m : comms::tx::RangeModels())
      for (int e = 0; e < 3; ++e)
        QVERIFY2(m.presets[size_t(e)].startsWith(comms::tx::WriteCommand(presetRegs[e], QString()).chopped(1)),
                 qPrintable(m.presets[size_t(e)]));
  }

  // Row -> point -> registers, and a snapshot reached by number.
  void tableHelpers() {
    // The X registers are in two runs, 43 to 47 for the positive points and 53 to 57 for the
    // negative; the matching Y register lies five above each.
    const int x[10] = {43, 44, 45, 46, 47, 53, 54, 55, 56, 57};
    const int pct[10] = {20, 40, 60, 80, 100, -20, -40, -60, -80, -100};
    // The rows' captions as the Match Flow and Verify tabs show them.
    const char* caption[11] = {"+ 20%", "+ 40%", "+ 60%", "+ 80%",  "+ 100%", "- 20%",
                               "- 40%", "- 60%", "- 80%", "- 100%", "Zero"};
    for (int row = 0; row < LinearTable::kRows; ++row) {
      QCOMPARE(LinearTable::xRegister(row), x[row]);
      QCOMPARE(LinearTable::yRegister(row), x[row] + 5);
      QCOMPARE(LinearTable::rowPercent(row), pct[row]);
      QCOMPARE(LinearTable::isNegativeRow(row), pct[row] < 0);
      // From register to index and back must give the same register.
      QCOMPARE(LinearTable::registerAt(LinearTable::indexOf(x[row])), x[row]);
    }
    // The zero row follows the ten measured rows. It has a caption and a percentage, but the
    // register checks above stop short of it.
    for (int row = 0; row <= LinearTable::kZeroRow; ++row)
      QCOMPARE(LinearTable::rowCaption(row), QString::fromLatin1(caption[row]));
    QCOMPARE(LinearTable::rowPercent(LinearTable::kZeroRow), 0);
    QVERIFY(!LinearTable::isNegativeRow(LinearTable::kZeroRow));
    // 42 and 63 are the direct neighbours of the table's range, 43 to 62.
    QCOMPARE(LinearTable::indexOf(42), -1);
    QCOMPARE(LinearTable::indexOf(63), -1);
    comms::tx::Snapshot s;
    QVERIFY(!s.holdsAny());
    // Setting a register outside the snapshot is ignored without an error, and asking for its slot
    // gives null.
    s.set(comms::tx::kRegPresetFlagA, QStringLiteral("1"));  // not kept
    QVERIFY(!s.holdsAny() && !s.slot(comms::tx::kRegPresetFlagA));
    s.set(62, QStringLiteral("25000"));
    QCOMPARE(s.value(62), std::optional<QString>("25000"));
    // Both ends of the range count: with just 62 set, 43 to 62 holds a value and 43 to 61 does
    // not.
    QVERIFY(s.holdsAnyOf(43, 62) && !s.holdsAnyOf(43, 61));
  }
};

// Runs without an application object, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestTransmitterCommands)
#include "tst_transmittercommands.moc"
