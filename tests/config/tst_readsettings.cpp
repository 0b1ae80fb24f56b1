// Read settings in the real window against a scripted transmitter: what is
// sent, in what order, what is shown, and where a run stops.

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/Operations.h"
#include "support/Controls.h"
#include "support/Texts.h"
#include "support/WindowHarness.h"

using Registers = QMap<int, QString>;

namespace {
// Rows are compared with this exact text, leading space included, so a row that was merely emptied
// would fail.
const QString kCleared = QStringLiteral(" ----------");

// The registers of a read, in the order they are asked for.
QList<int> readOrder(bool full) {
  // The position in this list is also the 0-based exchange number used by the failure tests: 30 is
  // exchange 0, 40 is 2, 6 is 5 and 10 is 8. Registers 3 and 40 come before 4 and 5 because the DP
  // captions need the unit and its decimals.
  QList<int> regs = {30, 3, 40, 4, 5, 6, 7, 8, 10};
  // The twenty table registers are exchanges 9 to 28; register r fills LinBits r - 43.
  for (int r = 43; r <= 62; ++r) regs << r;
  // Only a full read asks for register 32, as exchange 29, which makes 30 commands against 29 for
  // a partial read.
  if (full) regs << 32;
  return regs;
}

// The window with a transmitter on the defaults; records the progress bar
// as each command reaches the transmitter.
struct Rig {
  // Members are initialised in declaration order, and both the window and the transmitter need the
  // harness, so h must stay first.
  WindowHarness h;
  FrmMain& w = h.start();
  ScriptedTransmitter tx{h.port7K4};
  QList<int> progress;
  Rig() {
    tx.loadDefaults();
    // The hook only samples the bar. Returning nullopt supplies no reply of its own, so the answer
    // still comes from the registers. It captures this, so a Rig must not be copied or moved.
    tx.replyFor = [this](const QString&) -> std::optional<QString> {
      progress << control<QProgressBar>(w, "pbaGet7K4")->value();
      return std::nullopt;
    };
    // Drops whatever was written before this point, so that writes holds the commands of the read
    // alone and can be compared by position.
    h.port7K4.writes.clear();
  }
  // Overrides only the registers named; the others keep their defaults, and an empty map changes
  // nothing.
  void set(const Registers& regs) {
    for (auto it = regs.begin(); it != regs.end(); ++it) tx.registers[it.key()] = it.value();
  }
  // True while the preset controls are still disabled, their cover is up, and no flow, unit or
  // decimal point has been filled in. The selected model is not looked at, so a test that cares
  // checks it separately. isHidden() reports the frame's own explicit state, whether or not its
  // parent is on screen.
  bool presetPanelUntouched() const {
    return !control<QGroupBox>(w, "fraPreset7K4")->isEnabled() &&
           !control<QPushButton>(w, "btnPreset7K4")->isEnabled() &&
           !control<QProgressBar>(w, "pbaPreset7K4")->isEnabled() &&
           !control<QComboBox>(w, "cbo7K4Model")->isEnabled() && !control<QFrame>(w, "fraCoverMatchFlow")->isHidden() &&
           control<QLineEdit>(w, "txtFsdFlow")->text().isEmpty() &&
           control<QComboBox>(w, "cboFlowUnits")->currentIndex() == -1 &&
           control<QComboBox>(w, "cboDecPoint")->currentIndex() == -1;
  }
};
}  // namespace

// Qt Test runs each private slot as a test, once per row of the _data slot of the same name where
// there is one. The tests build a fresh Rig per run, so registers, window state and recorded
// commands do not carry over from one row to the next.
class TestReadSettings : public QObject {
  Q_OBJECT
 private slots:
  void commandsAndProgress_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("full read") << true;
    QTest::newRow("partial read") << false;
  }
  // Calls the read directly because it needs both kinds; the tests that click btnGet7K4 get the
  // full one. The two must agree on captions, table and match rows, and differ in register 32, the
  // scale option and the preset panel.
  void commandsAndProgress() {
    QFETCH(bool, full);
    Rig r;
    // What the operator or a preset left: the CZ option, a matched row.
    control<QRadioButton>(r.w, "optScaleType", 1)->setChecked(true);
    // Rows 3 and 9 are filled beforehand so that the check for cleared rows below has something to
    // detect.
    r.w.station().model().setText(core::Model::Field::RowFlow, "190", 3);
    r.w.station().model().setText(core::Model::Field::RowX, "-1234", 9);
    core::ReadSettings(r.w.station(), full ? core::SettingsRead::Full : core::SettingsRead::Partial);

    QStringList expected;
    // The value is sampled as a command arrives, so it counts the exchanges finished before it: 0
    // for register 30, 8 for register 10.
    QList<int> expectedProgress = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Register numbers are zero-padded to two digits, so register 3 is asked for as "!VE 03\r".
    for (int reg : readOrder(full)) expected << QStringLiteral("!VE %1\r").arg(reg, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 20; ++i) expectedProgress << 9 + i;
    // The bar does not advance between the last table entry and register 32: both commands see 28.
    if (full) expectedProgress << 28;
    QCOMPARE(r.h.port7K4.writes, expected);
    QCOMPARE(r.progress, expectedProgress);
    QCOMPARE(control<QProgressBar>(r.w, "pbaGet7K4")->value(), 0);
    QVERIFY(r.h.messages.isEmpty());
    // The last raw reply stays readable after a good run: register 32 for a full read, 62 for a
    // partial one.
    QCOMPARE(r.w.station().lastReply(), r.tx.registers[full ? 32 : 62]);

    // Both reads show the registers and clear the match rows.
    QCOMPARE(control<QLabel>(r.w, "dblGain")->text(), QStringLiteral("1.0000"));
    // The raw 15000 with one display decimal gives 1500.
    QCOMPARE(control<QLabel>(r.w, "dblDISP_HI")->text(), QStringLiteral("1500"));
    QCOMPARE(control<QLabel>(r.w, "LinBits", 19)->text(), QStringLiteral("25000"));
    for (int j = 0; j < 10; ++j) {
      QCOMPARE(control<QLabel>(r.w, "strActFlow", j)->text(), kCleared);
      QCOMPARE(control<QLabel>(r.w, "strYBits", j)->text(), kCleared);
      QCOMPARE(control<QLabel>(r.w, "strXBits", j)->text(), kCleared);
    }
    if (full) {
      // DP low 0: the LHZ scale, the negative rows covered, the panel ready.
      QVERIFY(control<QRadioButton>(r.w, "optScaleType", 0)->isChecked() &&
              !control<QRadioButton>(r.w, "optScaleType", 1)->isChecked());
      QVERIFY(!control<QFrame>(r.w, "fraCoverNegMatch")->isHidden());
      QCOMPARE(control<QComboBox>(r.w, "cbo7K4Model")->currentIndex(), 3);
      QCOMPARE(control<QLineEdit>(r.w, "txtFsdFlow")->text(), QStringLiteral("1500"));
      QCOMPARE(control<QComboBox>(r.w, "cboFlowUnits")->currentIndex(), 14);
      // The index equals the number of display decimals, here 1, the same scaling that turns 15000
      // into 1500.
      QCOMPARE(control<QComboBox>(r.w, "cboDecPoint")->currentIndex(), 1);
      // The list type is spelled out because the pointers are of different widget classes and no
      // common type would be deduced. On failure the message names the control that stayed
      // disabled.
      for (QWidget* c : std::initializer_list<QWidget*>{
               control<QLabel>(r.w, "lbl7K4Model"), control<QComboBox>(r.w, "cbo7K4Model"),
               control<QLabel>(r.w, "lblFsdFlow"), control<QLineEdit>(r.w, "txtFsdFlow"),
               control<QRadioButton>(r.w, "optScaleType", 0), control<QRadioButton>(r.w, "optScaleType", 1),
               control<QLabel>(r.w, "lblFlowUnits"), control<QComboBox>(r.w, "cboFlowUnits"),
               control<QLabel>(r.w, "lblDecPoint"), control<QComboBox>(r.w, "cboDecPoint"),
               control<QPushButton>(r.w, "btnPreset7K4"), control<QProgressBar>(r.w, "pbaPreset7K4"),
               control<QGroupBox>(r.w, "fraPreset7K4")})
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
      QVERIFY(control<QFrame>(r.w, "fraCoverMatchFlow")->isHidden());
    } else {
      // The scale stays as left, and so the negative rows stay uncovered.
      QVERIFY(control<QRadioButton>(r.w, "optScaleType", 1)->isChecked());
      QVERIFY(control<QFrame>(r.w, "fraCoverNegMatch")->isHidden());
      QVERIFY(r.presetPanelUntouched());
      QCOMPARE(control<QComboBox>(r.w, "cbo7K4Model")->currentIndex(), -1);
    }
  }

  // Each row lists only the registers that differ from the defaults, then the texts expected after
  // a full read. The last two columns are the model index and whether the LHZ option ends up
  // selected.
  void captions_data() {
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
    // Each hex digit of register 40 serves one unit, the lowest digit for unit 0. So -5000 becomes
    // -0.5 with 4 decimals, -5 with 3, -50 with 2 and -500 with 1, and stays -5000 for units 4 to
    // 6.
    const QString dpLows[7] = {"-0.5", "-5", "-50", "-500", "-5000", "-5000", "-5000"};
    const QString dpHighs[7] = {"0.5", "5", "50", "500", "5000", "5000", "5000"};
    // Only the scaled highs 50 (unit 2) and 500 (unit 3) identify a model here; with the others
    // the earlier selection, 4, remains.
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
    // 1500 with one decimal is 150, which identifies model 1. The next row differs only in the
    // decimals: 1500 becomes 15, no model fits and the selection stays. So the scaled value
    // decides, not the raw one.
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
    // 0.001 / 100 must appear as 0.00001, without an exponent. It is also not zero, so the LHZ
    // option is not chosen even though the value is positive.
    QTest::newRow("DP low tiny") << Registers{{40, "2"}, {4, "0.001"}} << "1.0000"
                                 << "0.00001 Pa"
                                 << "25 Pa"
                                 << "0"
                                 << "1500"
                                 << "ltr/min" << 4 << false;
    // Negative zero counts as zero: no minus sign in the caption, and the LHZ scale is selected.
    QTest::newRow("DP low minus zero") << Registers{{4, "-0"}} << "1.0000"
                                       << "0 Pa"
                                       << "2500 Pa"
                                       << "0"
                                       << "1500"
                                       << "ltr/min" << 3 << true;
    // The gain is the one register here whose text reply is tolerated: it shows as 0.0000 and the
    // read goes on without a message. A text reply for the DP limits, display decimals or table
    // stops the run.
    QTest::newRow("gain no number") << Registers{{30, "GAIN?"}} << "0.0000"
                                    << "0 Pa"
                                    << "2500 Pa"
                                    << "0"
                                    << "1500"
                                    << "ltr/min" << 3 << true;
    // The gain is the raw value over 10000, so 9876 is 0.9876. The display limits have one
    // decimal: -15000 gives -1500 and 125 gives 12.5, with no thousands separator.
    QTest::newRow("gain below one, grouped above") << Registers{{30, "9876"}, {7, "-15000"}, {8, "125"}} << "0.9876"
                                                   << "0 Pa"
                                                   << "2500 Pa"
                                                   << "-1500"
                                                   << "12.5"
                                                   << "ltr/min" << 3 << true;
    // 123456789 / 10000 is shown with a thousands separator, unlike the other captions. Four
    // display decimals turn 15000 into 1.5. A fractional flow unit is accepted and rounded to an
    // index.
    QTest::newRow("gain grouped") << Registers{{30, "123456789"}, {6, "4"}, {8, "15000"}, {10, "29.5"}} << "12,345.6789"
                                  << "0 Pa"
                                  << "2500 Pa"
                                  << "0"
                                  << "1.5"
                                  << "___" << 3 << true;
    // 33 is the highest flow unit accepted; 34 is rejected in replyOutsideLimits.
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
    // Selecting 4 first tells "no model identified", which leaves the selection alone, from a read
    // that resets it.
    control<QComboBox>(r.w, "cbo7K4Model")->setCurrentIndex(4);
    control<QPushButton>(r.w, "btnGet7K4")->click();
    QVERIFY(r.h.messages.isEmpty());
    QCOMPARE(control<QLabel>(r.w, "dblGain")->text(), gain);
    QCOMPARE(control<QLabel>(r.w, "dblDP_LO")->text(), dpLow);
    QCOMPARE(control<QLabel>(r.w, "dblDP_HI")->text(), dpHigh);
    QCOMPARE(control<QLabel>(r.w, "dblDISP_LO")->text(), dispLow);
    QCOMPARE(control<QLabel>(r.w, "dblDISP_HI")->text(), dispHigh);
    // The full-scale flow field of the preset panel is filled with the same text as the upper
    // display caption.
    QCOMPARE(control<QLineEdit>(r.w, "txtFsdFlow")->text(), dispHigh);
    QCOMPARE(control<QLabel>(r.w, "strDISP_UN")->text(), dispUnit);
    QCOMPARE(control<QComboBox>(r.w, "cbo7K4Model")->currentIndex(), model);
    QCOMPARE(control<QRadioButton>(r.w, "optScaleType", 0)->isChecked(), lhz);
    QCOMPARE(control<QRadioButton>(r.w, "optScaleType", 1)->isChecked(), !lhz);
    // The cover over the negative match rows follows the scale: shown for LHZ, hidden otherwise.
    QCOMPARE(control<QFrame>(r.w, "fraCoverNegMatch")->isHidden(), !lhz);
  }

  // Rounding goes down, not towards zero: -12507.5 becomes -12508 and 0.99 becomes 0. Spaces
  // around a number are accepted. LinBits 5, from the untouched register 48, keeps its default.
  void tableValuesAreFloored() {
    Rig r;
    r.set({{43, "-12507.5"}, {44, " 10000 "}, {62, "0.99"}});
    control<QPushButton>(r.w, "btnGet7K4")->click();
    QVERIFY(r.h.messages.isEmpty());
    QCOMPARE(control<QLabel>(r.w, "LinBits", 0)->text(), QStringLiteral("-12508"));
    QCOMPARE(control<QLabel>(r.w, "LinBits", 1)->text(), QStringLiteral("10000"));
    QCOMPARE(control<QLabel>(r.w, "LinBits", 5)->text(), QStringLiteral("5000"));
    QCOMPARE(control<QLabel>(r.w, "LinBits", 19)->text(), QStringLiteral("0"));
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
    QTest::newRow("range constants") << 29;
  }
  // Captions and table entries appear as their replies arrive, while the match rows and the preset
  // panel change only after the whole run has succeeded. That is why even the "range constants"
  // row, with the full table shown, expects both untouched.
  void failedExchange() {
    QFETCH(int, at);
    Rig r;
    r.tx.silentAt = {at};
    // A filled match row shows at the end that a broken-off read does not clear the rows.
    r.w.station().model().setText(core::Model::Field::RowFlow, "190", 0);
    control<QPushButton>(r.w, "btnGet7K4")->click();

    // The unanswered command itself is counted; nothing is sent after it and it is not repeated.
    QCOMPARE(r.h.port7K4.writes.size(), at + 1);
    QCOMPARE(r.h.prompts(), QStringList{kNotResponding7K4});
    QCOMPARE(control<QProgressBar>(r.w, "pbaGet7K4")->value(), 0);
    QCOMPARE(r.w.station().lastReply(), QStringLiteral("BAD COMMS READING"));
    // Pairs each caption with the exchange that completes it. With at = 5 the gain and both DP
    // captions are filled, while the display limits and unit are still empty.
    const std::pair<QLabel*, int> shownAfter[] = {
        {control<QLabel>(r.w, "dblGain"), 0},    {control<QLabel>(r.w, "dblDP_LO"), 3},
        {control<QLabel>(r.w, "dblDP_HI"), 4},   {control<QLabel>(r.w, "dblDISP_LO"), 6},
        {control<QLabel>(r.w, "dblDISP_HI"), 7}, {control<QLabel>(r.w, "strDISP_UN"), 8}};
    for (auto [label, step] : shownAfter) QCOMPARE(!label->text().isEmpty(), at > step);
    // Entry i arrives with exchange 9 + i, so silence at 14 leaves entries 0 to 4 filled and the
    // rest at the "00000" they start with.
    for (int i = 0; i < 20; ++i)
      QCOMPARE(control<QLabel>(r.w, "LinBits", i)->text() != QStringLiteral("00000"), at > 9 + i);
    QVERIFY(r.presetPanelUntouched());
    QVERIFY(control<QFrame>(r.w, "fraCoverNegMatch")->isHidden());
    QCOMPARE(control<QLabel>(r.w, "strActFlow", 0)->text(), QStringLiteral("190"));
  }

  // A reply the window cannot show or use: a clear message, nothing of it
  // shown, nothing more sent, and the next read works.
  void replyOutsideLimits_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("why");
    QTest::newRow("unit 7") << true << 3 << "7"
                            << "is outside 0..6";
    QTest::newRow("unit -1") << true << 3 << "-1"
                             << "is outside 0..6";
    // A reply in exponent form does parse as a number, so it must fail the range check rather than
    // wrap into 0..6 when narrowed.
    QTest::newRow("unit beyond 16 bits") << true << 3 << "1e10"
                                         << "is outside 0..6";
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold.
    QTest::newRow("decimals beyond 32 bits") << true << 40 << "4294967296"
                                             << "does not fit 32 bits";
    QTest::newRow("DP low text") << true << 4 << "abc"
                                 << "is not a number";
    QTest::newRow("DP low with a comma") << true << 4 << "1500,"
                                         << "is not a number";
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
    // The limits apply after rounding: -0.6 becomes -1 and is refused.
    QTest::newRow("flow unit rounds to -1") << true << 10 << "-0.6"
                                            << "is outside 0..33";
    QTest::newRow("first table entry") << true << 43 << "12x"
                                       << "is not a number";
    // The adjacent literals join into "5000 5000". A space inside a reply makes it invalid, though
    // spaces around a number are accepted.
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
    // Keeps the default reply so that it can be put back for the second read.
    const QString good = r.tx.registers[reg];
    r.tx.registers[reg] = reply;
    const auto what = full ? core::SettingsRead::Full : core::SettingsRead::Partial;
    core::ReadSettings(r.w.station(), what);

    // The command whose reply is rejected is the last one sent: register 6 is at index 5, so 6
    // commands are expected.
    const int sent = int(readOrder(full).indexOf(reg)) + 1;
    QCOMPARE(r.h.port7K4.writes.size(), sent);
    QCOMPARE(r.h.messages.size(), 1);
    const QString regText = QStringLiteral("%1").arg(reg, 2, 10, QLatin1Char('0'));
    QCOMPARE(r.h.messages[0].title, QStringLiteral("7K4 Quernvale"));
    QCOMPARE(r.h.messages[0].buttons, MsgButtons::Ok);
    // Passing the three texts in one arg() call substitutes them in a single pass, so a percent
    // sign in the reply cannot be taken for a placeholder.
    QCOMPARE(r.h.messages[0].prompt, QStringLiteral("The VKR7K4 sent \"%1\" for register %2, which %3.\n"
                                                    "Reading stopped here; reading writes nothing to the transmitter.")
                                         .arg(reply, regText, why));
    QCOMPARE(control<QProgressBar>(r.w, "pbaGet7K4")->value(), 0);
    // Nothing that depends on the rejected value is shown.
    if (reg == 3 || reg == 40) QVERIFY(control<QLabel>(r.w, "dblDP_LO")->text().isEmpty());
    if (reg == 4) QVERIFY(control<QLabel>(r.w, "dblDP_LO")->text().isEmpty());
    if (reg == 5) QVERIFY(control<QLabel>(r.w, "dblDP_HI")->text().isEmpty());
    if (reg == 6) QVERIFY(control<QLabel>(r.w, "dblDISP_LO")->text().isEmpty());
    if (reg == 10) QVERIFY(control<QLabel>(r.w, "strDISP_UN")->text().isEmpty());
    // A rejected entry keeps its starting text; register 52, for example, is LinBits 9.
    if (reg >= 43) QCOMPARE(control<QLabel>(r.w, "LinBits", reg - 43)->text(), QStringLiteral("00000"));
    QVERIFY(r.presetPanelUntouched());

    // The window is usable: once the transmitter answers properly, a read
    // completes.
    r.tx.registers[reg] = good;
    // Forgets the stopped run, so the next count covers the second read alone.
    r.h.port7K4.writes.clear();
    core::ReadSettings(r.w.station(), what);
    QCOMPARE(r.h.port7K4.writes.size(), readOrder(full).size());
    // Still one message: the one from the rejected reply, with none added by the second read.
    QCOMPARE(r.h.messages.size(), 1);
  }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReadSettings)
#include "tst_readsettings.moc"
