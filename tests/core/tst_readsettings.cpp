// Read settings on the station with a scripted transmitter: what is sent, in
// what order, what the model and the inputs show, and where a run stops.

#include <QtTest>

#include "core/Operations.h"
#include "support/StationRig.h"
#include "support/Texts.h"

using Field = core::Model::Field;
using Registers = QMap<int, QString>;

namespace {

// The registers of a read, in the order they are asked for.
QList<int> readOrder(bool full) {
  // The DP unit and decimals (03, 40) come before the DP values (04, 05), and the display decimals
  // (06) before 07 and 08, since a value can be shown only once its scale is known. The place in
  // this list is the 0-based exchange number the failure tests use: 04 is 3, 43 is 9, 62 is 28 and
  // 32 is 29.
  QList<int> regs = {30, 3, 40, 4, 5, 6, 7, 8, 10};
  for (int r = 43; r <= 62; ++r) regs << r;
  if (full) regs << 32;
  return regs;
}

core::SettingsRead settingsRead(bool full) { return full ? core::SettingsRead::Full : core::SettingsRead::Partial; }

// The station with a transmitter on the defaults; records the read's
// progress as each command reaches the transmitter.
struct Rig {
  // Declared first, as the model reference and the transmitter below are initialised from it.
  StationRig s;
  core::Model& m = s.station.model();
  ScriptedTransmitter tx{s.port7K4};
  QList<int> progress;
  Rig() {
    tx.loadDefaults();
    // The hook only looks: returning no value leaves the reply to the scripted registers. The bar
    // is noted before the reply is given.
    tx.replyFor = [this](const QString&) -> std::optional<QString> {
      progress << m.value(Field::ReadProgress);
      return std::nullopt;
    };
  }
  // Registers not named keep their defaults, so a test row lists only what differs.
  void set(const Registers& regs) {
    for (auto it = regs.begin(); it != regs.end(); ++it) tx.registers[it.key()] = it.value();
  }
  // The preset's panel, its inputs and the Match Flow tab's cover as a
  // station starts.
  bool presetPanelUntouched() const {
    // A full read changes these only once it is complete, so a partial or stopped read must leave
    // all of them alone. The model choice is not among them and is checked apart.
    return !m.flag(Field::PresetPanel) && m.flag(Field::MatchCovered) && s.inputs.fullScale.isEmpty() &&
           s.inputs.unit == -1 && s.inputs.decimals == -1;
  }
  // The journal's last register read, as `register <reg> "<received>"`.
  QString lastRegisterJournalled() const {
    // The part before " shown " keeps the register number and the raw reply and drops the caption.
    // With no register read yet the result is empty.
    const QStringList reads = s.journal.calls.filter(QRegularExpression(QStringLiteral("^register ")));
    return reads.isEmpty() ? QString() : reads.last().section(QStringLiteral(" shown "), 0, 0);
  }
};

}  // namespace

// Each test starts from a new rig, so a text left by one read cannot pass for the result of
// another.
class TestReadSettings : public QObject {
  Q_OBJECT
 private slots:
  void commandsAndProgress_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("full read") << true;
    QTest::newRow("partial read") << false;
  }
  void commandsAndProgress() {
    QFETCH(bool, full);
    Rig r;
    // What the operator or a preset left: the CZ scale, a matched row.
    r.s.inputs.lhz = false;
    // Two different columns in two different rows are filled, so that the cleared texts below are
    // seen to be the read's work and not just the start state.
    r.m.setText(Field::RowFlow, "190", 3);
    r.m.setText(Field::RowX, "-1234", 9);
    core::ReadSettings(r.s.station, settingsRead(full));

    QStringList expected;
    QList<int> expectedProgress = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // On the wire a register number is padded to two digits, 3 becoming "03"; the journal has it
    // without padding.
    for (int reg : readOrder(full)) expected << QStringLiteral("!VE %1\r").arg(reg, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 20; ++i) expectedProgress << 9 + i;
    // Register 32 sees 28 once more: the last table entry does not move the bar on.
    if (full) expectedProgress << 28;
    QCOMPARE(r.s.port7K4.writes, expected);
    QCOMPARE(r.progress, expectedProgress);
    QCOMPARE(r.m.value(Field::ReadProgress), 0);
    QVERIFY(r.s.op.messages.isEmpty());
    // The last reply is the last value line read, as the journal has it.
    const int last = full ? 32 : 62;
    QCOMPARE(r.s.station.knowledge().lastReply(), r.tx.registers[last]);
    QCOMPARE(r.lastRegisterJournalled(), QStringLiteral("register %1 \"%2\"").arg(last).arg(r.tx.registers[last]));
    QCOMPARE(r.s.journal.calls.last(), QStringLiteral("outcome Completed \"\""));
    QVERIFY(r.s.journal.calls.contains(full ? "settings full" : "settings partial"));

    // Both reads show the registers and clear the match rows.
    QCOMPARE(r.m.text(Field::Gain), QStringLiteral("1.0000"));
    // Register 08 holds 15000 and the display decimals are 1, so 1500 is shown.
    QCOMPARE(r.m.text(Field::DisplayHigh), QStringLiteral("1500"));
    QCOMPARE(r.m.text(Field::Table, 19), QStringLiteral("25000"));
    for (int j = 0; j < 10; ++j) {
      QCOMPARE(r.m.text(Field::RowFlow, j), core::kClearedRow);
      QCOMPARE(r.m.text(Field::RowY, j), core::kClearedRow);
      QCOMPARE(r.m.text(Field::RowX, j), core::kClearedRow);
    }
    if (full) {
      // DP low 0: the LHZ scale, the negative rows covered, the panel ready.
      QVERIFY(r.s.inputs.lhz);
      QVERIFY(r.m.flag(Field::NegativeCovered));
      QCOMPARE(r.s.inputs.model, 3);
      QCOMPARE(r.s.inputs.fullScale, QStringLiteral("1500"));
      QCOMPARE(r.s.inputs.unit, 14);
      QCOMPARE(r.s.inputs.decimals, 1);
      QVERIFY(r.m.flag(Field::PresetPanel));
      QVERIFY(!r.m.flag(Field::MatchCovered));
    } else {
      // The scale stays as left, and so the negative rows stay uncovered.
      QVERIFY(!r.s.inputs.lhz);
      QVERIFY(!r.m.flag(Field::NegativeCovered));
      QVERIFY(r.presetPanelUntouched());
      // A partial read selects no model. A preset ends with such a read, so the operator's entries
      // outlast it.
      QCOMPARE(r.s.inputs.model, -1);
    }
  }

  void captions_data() {
    // A row gives the registers that differ from the defaults, then the texts and choices expected
    // after a full read.
    QTest::addColumn<Registers>("regs");
    QTest::addColumn<QString>("gain");
    QTest::addColumn<QString>("dpLow");
    QTest::addColumn<QString>("dpHigh");
    QTest::addColumn<QString>("dispLow");
    QTest::addColumn<QString>("dispHigh");
    QTest::addColumn<QString>("dispUnit");
    QTest::addColumn<int>("model");  // 4, as selected before the read: none identified
    QTest::addColumn<bool>("lhz");

    QTest::newRow("defaults") << Registers{} << "1.0000"
                              << "0 Pa"
                              << "2500 Pa"
                              << "0"
                              << "1500"
                              << "ltr/min" << 3 << true;
    // Register 40 = 0x1234: decimals 4, 3, 2, 1 for units 0..3, none above.
    const QString dpUnits[7] = {"Pa", "KPa", "mb", "mm H20", "\"H20", "mm Hg", "\"Hg"};
    // Unit 0 takes the lowest hex digit of 0x1234, a 4, so 5000 is divided by 10000 and shown as
    // 0.5. Unit 1 takes the 3 and shows 5, unit 2 shows 50, unit 3 shows 500. Units 4 to 6 find no
    // digit and show 5000 undivided.
    const QString dpLows[7] = {"-0.5", "-5", "-50", "-500", "-5000", "-5000", "-5000"};
    const QString dpHighs[7] = {"0.5", "5", "50", "500", "5000", "5000", "5000"};
    // Registers 05 and 32 are the same in all seven rows, so the scaled DP high decides: 50
    // selects model 0 and 500 model 2, while 0.5, 5 and 5000 leave the earlier choice of 4. The
    // unit does not count: 50 Pa in the next row selects 0 just as 50 mb does.
    const int models[7] = {4, 4, 0, 2, 4, 4, 4};
    for (int u = 0; u < 7; ++u)
      QTest::addRow("4660, unit %d", u)
          << Registers{{40, "4660"}, {3, QString::number(u)}, {4, "-5000"}, {5, "5000"}, {32, "5000,500,5000"}}
          << "1.0000" << dpLows[u] + " " + dpUnits[u] << dpHighs[u] + " " + dpUnits[u] << "0"
          << "1500"
          << "ltr/min" << models[u] << false;
    QTest::newRow("-5000 with d 2") << Registers{{40, "2"}, {4, "-5000"}, {5, "5000"}, {32, "5000,500,5000"}}
                                    << "1.0000"
                                    << "-50 Pa"
                                    << "50 Pa"
                                    << "0"
                                    << "1500"
                                    << "ltr/min" << 0 << false;
    // 1500 at one decimal is 150 and selects model 1. The next row has the same replies at two
    // decimals, 15, which fits no model.
    QTest::newRow("1500, with d 1") << Registers{{40, "1"}, {5, "1500"}, {32, "1500,1500,1500,1530"}} << "1.0000"
                                    << "0 Pa"
                                    << "150 Pa"
                                    << "0"
                                    << "1500"
                                    << "ltr/min" << 1 << true;
    QTest::newRow("1500, with d 2") << Registers{{40, "2"}, {5, "1500"}, {32, "1500,1500,1500,1530"}} << "1.0000"
                                    << "0 Pa"
                                    << "15 Pa"
                                    << "0"
                                    << "1500"
                                    << "ltr/min" << 4 << true;
    // 0.001 at two decimals is 0.00001, shown in full and not as an exponent. However small, it is
    // not zero, so the scale is CZ.
    QTest::newRow("DP low tiny") << Registers{{40, "2"}, {4, "0.001"}} << "1.0000"
                                 << "0.00001 Pa"
                                 << "25 Pa"
                                 << "0"
                                 << "1500"
                                 << "ltr/min" << 4 << false;
    // Minus zero counts as zero: shown without its sign and taken as LHZ.
    QTest::newRow("DP low minus zero") << Registers{{4, "-0"}} << "1.0000"
                                       << "0 Pa"
                                       << "2500 Pa"
                                       << "0"
                                       << "1500"
                                       << "ltr/min" << 3 << true;
    // The gain is lenient: text that is no number shows as 0.0000 and the read goes on, where the
    // same in a DP, display decimals or table register stops it.
    QTest::newRow("gain no number") << Registers{{30, "GAIN?"}} << "0.0000"
                                    << "0 Pa"
                                    << "2500 Pa"
                                    << "0"
                                    << "1500"
                                    << "ltr/min" << 3 << true;
    // The gain has four fixed decimals, so 9876 is 0.9876. The display values take theirs from
    // register 06: at one decimal 125 is 12.5. A negative display low does not make the scale CZ,
    // since DP low is still 0.
    QTest::newRow("gain below one, grouped above") << Registers{{30, "9876"}, {7, "-15000"}, {8, "125"}} << "0.9876"
                                                   << "0 Pa"
                                                   << "2500 Pa"
                                                   << "-1500"
                                                   << "12.5"
                                                   << "ltr/min" << 3 << true;
    // 123456789 at four decimals is 12345.6789, shown with a thousands separator. At four display
    // decimals 15000 is 1.5, without trailing zeros. A unit reply need not be a whole number to be
    // accepted.
    QTest::newRow("gain grouped") << Registers{{30, "123456789"}, {6, "4"}, {8, "15000"}, {10, "29.5"}} << "12,345.6789"
                                  << "0 Pa"
                                  << "2500 Pa"
                                  << "0"
                                  << "1.5"
                                  << "___" << 3 << true;
    // 33 is the highest unit accepted. The display value 15000 gets no thousands separator, unlike
    // the gain.
    QTest::newRow("last flow unit, no decimals") << Registers{{6, "0"}, {10, "33"}} << "1.0000"
                                                 << "0 Pa"
                                                 << "2500 Pa"
                                                 << "0"
                                                 << "15000"
                                                 << "cc/hour" << 3 << true;
  }
  void captions() {
    QFETCH(Registers, regs);
    QFETCH(QString, gain);
    QFETCH(QString, dpLow);
    QFETCH(QString, dpHigh);
    QFETCH(QString, dispLow);
    QFETCH(QString, dispHigh);
    QFETCH(QString, dispUnit);
    QFETCH(int, model);
    QFETCH(bool, lhz);
    Rig r;
    r.set(regs);
    // Chosen beforehand so that a read which identifies no model is seen to keep the choice and
    // not reset it to -1.
    r.s.inputs.model = 4;
    core::ReadSettings(r.s.station);
    QVERIFY(r.s.op.messages.isEmpty());
    QCOMPARE(r.m.text(Field::Gain), gain);
    QCOMPARE(r.m.text(Field::DpLow), dpLow);
    QCOMPARE(r.m.text(Field::DpHigh), dpHigh);
    QCOMPARE(r.m.text(Field::DisplayLow), dispLow);
    QCOMPARE(r.m.text(Field::DisplayHigh), dispHigh);
    // The full scale input gets the very text of the display, with no rounding of its own.
    QCOMPARE(r.s.inputs.fullScale, dispHigh);
    QCOMPARE(r.m.text(Field::DisplayUnit), dispUnit);
    QCOMPARE(r.s.inputs.model, model);
    QCOMPARE(r.s.inputs.lhz, lhz);
    QCOMPARE(r.m.flag(Field::NegativeCovered), lhz);
    // Each shown value is journalled as shown, with the reply it came from.
    QVERIFY(r.s.journal.calls.contains(QStringLiteral("register 30 \"%1\" shown \"%2\"").arg(r.tx.registers[30], gain)));
    QVERIFY(r.s.journal.calls.contains(QStringLiteral("register 4 \"%1\" shown \"%2\"").arg(r.tx.registers[4], dpLow)));
    QVERIFY(
        r.s.journal.calls.contains(QStringLiteral("register 10 \"%1\" shown \"%2\"").arg(r.tx.registers[10], dispUnit)));
  }

  void tableValuesAreFloored() {
    Rig r;
    // Floor is not the same as dropping the fraction: -12507.5 becomes -12508, not -12507. 0.99
    // becomes 0, and blanks around a number are ignored.
    r.set({{43, "-12507.5"}, {44, " 10000 "}, {62, "0.99"}});
    core::ReadSettings(r.s.station);
    QVERIFY(r.s.op.messages.isEmpty());
    QCOMPARE(r.m.text(Field::Table, 0), QStringLiteral("-12508"));
    QCOMPARE(r.m.text(Field::Table, 1), QStringLiteral("10000"));
    // Entry 5 is register 48, which is not set above and so shows its default.
    QCOMPARE(r.m.text(Field::Table, 5), QStringLiteral("5000"));
    QCOMPARE(r.m.text(Field::Table, 19), QStringLiteral("0"));
  }

  // A silent transmitter: the run ends at that exchange; what was shown
  // stays, nothing else changes.
  void failedExchange_data() {
    QTest::addColumn<int>("at");  // 0-based exchange left unanswered
    QTest::newRow("first") << 0;
    QTest::newRow("display decimals") << 5;
    QTest::newRow("display unit") << 8;
    QTest::newRow("table middle") << 14;
    QTest::newRow("last table entry") << 28;
    // Register 32 comes after all the values shown, so this row checks that the preset's inputs
    // and panel wait for the very last reply.
    QTest::newRow("range constants") << 29;
  }
  void failedExchange() {
    QFETCH(int, at);
    Rig r;
    r.tx.silentAt = {at};
    // A completed read clears the match rows; this value shows that a stopped one does not.
    r.m.setText(Field::RowFlow, "190", 0);
    core::ReadSettings(r.s.station);

    // The unanswered command is the last one sent: it is neither repeated nor followed by another.
    QCOMPARE(r.s.port7K4.writes.size(), at + 1);
    QCOMPARE(r.s.op.prompts(), QStringList{kNotResponding7K4});
    QCOMPARE(r.m.value(Field::ReadProgress), 0);
    QCOMPARE(r.s.station.knowledge().lastReply(), QStringLiteral("BAD COMMS READING"));
    QVERIFY(r.s.journal.calls.last().startsWith("outcome SilentTransmitter "));
    // The silent exchange gets no register entry, whereas a rejected reply does get one.
    QCOMPARE(r.s.journal.calls.filter(QRegularExpression(QStringLiteral("^register "))).size(), at);
    const std::pair<Field, int> shownAfter[] = {{Field::Gain, 0},       {Field::DpLow, 3},       {Field::DpHigh, 4},
                                                {Field::DisplayLow, 6}, {Field::DisplayHigh, 7}, {Field::DisplayUnit, 8}};
    // The number is the exchange that brings the value, so the text is there only if the silence
    // came later. Silence at 5 leaves the gain and both DP values shown and the display fields
    // empty.
    for (auto [field, step] : shownAfter) QCOMPARE(!r.m.text(field).isEmpty(), at > step);
    // Entry i comes with exchange 9 + i and shows 00000 until then: silence at 14 leaves entries 0
    // to 4 filled.
    for (int i = 0; i < 20; ++i) QCOMPARE(r.m.text(Field::Table, i) != QStringLiteral("00000"), at > 9 + i);
    QVERIFY(r.presetPanelUntouched());
    // DP low 0 means LHZ, but the negative rows are not covered before the read is complete, even
    // when that 0 has already arrived.
    QVERIFY(!r.m.flag(Field::NegativeCovered));
    QCOMPARE(r.m.text(Field::RowFlow, 0), QStringLiteral("190"));
  }

  // A reply that cannot be shown or used: a clear message, nothing of it
  // shown, nothing more sent, and the next read works.
  void replyOutsideLimits_data() {
    // A reply is turned down for one of three reasons: it is no number, it lies outside the
    // register's range, or it does not fit 32 bits.
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("why");
    QTest::newRow("unit 7") << true << 3 << "7"
                            << "is outside 0..6";
    QTest::newRow("unit -1") << true << 3 << "-1"
                             << "is outside 0..6";
    QTest::newRow("unit beyond 16 bits") << true << 3 << "1e10"
                                         << "is outside 0..6";
    // This is 2 to the power of 32. Cut to 32 bits it would be 0 and pass as no decimals for any
    // unit.
    QTest::newRow("decimals beyond 32 bits") << true << 40 << "4294967296"
                                             << "does not fit 32 bits";
    QTest::newRow("DP low text") << true << 4 << "abc"
                                 << "is not a number";
    QTest::newRow("DP low with a comma") << true << 4 << "1500,"
                                         << "is not a number";
    // An empty reply is refused and not taken as 0.
    QTest::newRow("DP high empty") << true << 5 << ""
                                   << "is not a number";
    QTest::newRow("display decimals 5") << true << 6 << "5"
                                        << "is outside 0..4";
    QTest::newRow("display decimals -1") << true << 6 << "-1"
                                         << "is outside 0..4";
    QTest::newRow("display decimals beyond 16 bits") << true << 6 << "70000"
                                                     << "is outside 0..4";
    QTest::newRow("display decimals text") << true << 6 << "2 dp"
                                           << "is not a number";
    QTest::newRow("partial read, display decimals 5") << false << 6 << "5"
                                                      << "is outside 0..4";
    QTest::newRow("flow unit 34") << true << 10 << "34"
                                  << "is outside 0..33";
    // Cutting off the fraction would give 0, a valid unit, so the reply must not be truncated
    // before its range is judged.
    QTest::newRow("flow unit rounds to -1") << true << 10 << "-0.6"
                                            << "is outside 0..33";
    QTest::newRow("first table entry") << true << 43 << "12x"
                                       << "is not a number";
    // The two literals join to "5000 5000". Blanks around a number are accepted, one inside it is
    // not.
    QTest::newRow("middle table entry") << true << 52
                                        << "5000 "
                                           "5000"
                                        << "is not a number";
    QTest::newRow("last table entry, partial") << false << 62 << "ERR"
                                               << "is not a number";
  }
  void replyOutsideLimits() {
    QFETCH(bool, full);
    QFETCH(int, reg);
    QFETCH(QString, reply);
    QFETCH(QString, why);
    Rig r;
    // Kept so that the register can be put right for the second read below.
    const QString good = r.tx.registers[reg];
    r.tx.registers[reg] = reply;
    core::ReadSettings(r.s.station, settingsRead(full));

    // The rejected reply is the last one asked for: register 04 has index 3, so four commands went
    // out.
    const int sent = int(readOrder(full).indexOf(reg)) + 1;
    QCOMPARE(r.s.port7K4.writes.size(), sent);
    QCOMPARE(r.s.op.messages.size(), 1);
    const QString regText = QStringLiteral("%1").arg(reg, 2, 10, QLatin1Char('0'));
    QCOMPARE(r.s.op.messages[0].title, QStringLiteral("7K4 Quernvale"));
    QCOMPARE(r.s.op.messages[0].buttons, core::Buttons::Ok);
    // All three texts go into one arg() call, so a percent sign in a reply could not be taken for
    // a place marker.
    QCOMPARE(r.s.op.messages[0].prompt,
             QStringLiteral("The VKR7K4 sent \"%1\" for register %2, which %3.\n"
                            "Reading stopped here; reading writes nothing to the transmitter.")
                 .arg(reply, regText, why));
    QCOMPARE(r.m.value(Field::ReadProgress), 0);
    // The rejected reply is journalled as received, with nothing shown.
    QCOMPARE(r.s.journal.calls.filter(QRegularExpression(QStringLiteral("^register "))).last(),
             QStringLiteral("register %1 \"%2\" shown \"\"").arg(reg).arg(reply));
    QVERIFY(r.s.journal.calls.last().startsWith("outcome BadReply "));
    // Nothing that depends on the rejected value is shown.
    if (reg == 3 || reg == 40) QVERIFY(r.m.text(Field::DpLow).isEmpty());
    if (reg == 4) QVERIFY(r.m.text(Field::DpLow).isEmpty());
    if (reg == 5) QVERIFY(r.m.text(Field::DpHigh).isEmpty());
    if (reg == 6) QVERIFY(r.m.text(Field::DisplayLow).isEmpty());
    if (reg == 10) QVERIFY(r.m.text(Field::DisplayUnit).isEmpty());
    // The rejected entry keeps its starting text; register 52, for one, is entry 9.
    if (reg >= 43) QCOMPARE(r.m.text(Field::Table, reg - 43), QStringLiteral("00000"));
    QVERIFY(r.presetPanelUntouched());

    // The station is usable: once the transmitter answers properly, a read
    // completes.
    r.tx.registers[reg] = good;
    // Cleared so that the count below is that of the second read alone.
    r.s.port7K4.writes.clear();
    core::ReadSettings(r.s.station, settingsRead(full));
    QCOMPARE(r.s.port7K4.writes.size(), readOrder(full).size());
    // Still the one message from the first read: the second adds none.
    QCOMPARE(r.s.op.messages.size(), 1);
  }
};

// These tests need no window either; a core application runs them.
QTEST_GUILESS_MAIN(TestReadSettings)
#include "tst_readsettings.moc"
