// PRESET 7K4 in the real window against a scripted transmitter: the commands
// on the wire, the progress bar, the refresh, and what is refused.

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "support/Controls.h"
#include "support/Texts.h"
#include "support/WindowHarness.h"

namespace {

// The tests that need other values fill this by position, so the order of the fields matters as
// much as their defaults. The default flow 150.5 with one decimal makes the count 1505 that many
// expected commands carry.
struct Inputs {
  int model = 3;  // "K4 2500 Pa"
  bool lhz = false;
  QString fsd = QStringLiteral("150.5");
  int decimals = 1;
  int unit = 14;  // "ltr/min"
};

// Radio button 0 is LHZ and 1 is CZ. An index of -1 leaves a combo box with nothing chosen, which
// is how the refusal tests clear a choice. QLineEdit cuts text set from code at its maximum length
// too, so the flows entered here keep to six characters or fewer.
void enter(FrmMain& w, const Inputs& in) {
  control<QComboBox>(w, "cbo7K4Model")->setCurrentIndex(in.model);
  control<QRadioButton>(w, "optScaleType", in.lhz ? 0 : 1)->setChecked(true);
  control<QLineEdit>(w, "txtFsdFlow")->setText(in.fsd);
  control<QComboBox>(w, "cboDecPoint")->setCurrentIndex(in.decimals);
  control<QComboBox>(w, "cboFlowUnits")->setCurrentIndex(in.unit);
}

// The partial Read settings: every register but 32.
QStringList partialRead() {
  // The nine single registers and the twenty from 43 to 62 make 29 commands, one short of a full
  // read.
  QStringList reads = {"!VE 30", "!VE 03", "!VE 40", "!VE 04", "!VE 05", "!VE 06", "!VE 07", "!VE 08", "!VE 10"};
  for (int reg = 43; reg <= 62; ++reg) reads << QStringLiteral("!VE %1").arg(reg);
  return reads;
}

// The read-back after "!SC": each register written, once, in the order of
// the writes.
const QStringList kReadBack = {"!VE 05", "!VE 32", "!VE 07", "!VE 04", "!VE 08",
                               "!VE 06", "!VE 10", "!VE 30", "!VE 02", "!VE 42"};

// A window after startup with a scripted transmitter that records what the
// progress bar showed whenever a command went out, and every change of it.
struct Rig {
  // Members are built in this order: the harness first, then the window it starts, then the
  // transmitter on the harness's port. Moving one of them up would use something not yet built.
  WindowHarness h;
  FrmMain& w = h.start();
  ScriptedTransmitter tx{h.port7K4};
  QList<int> barAtWrite;
  QList<int> barChanges;

  Rig() {
    tx.loadDefaults();
    // The handler already on the port is copied before it is replaced, because the new one must
    // still call it for the command to be answered.
    auto answer = h.port7K4.onWrite;
    h.port7K4.onWrite = [this, answer](ScriptedPort& p, const QString& text) {
      // The bar is sampled before the answer goes out, so each entry shows the progress made
      // before that command, not after it.
      barAtWrite << control<QProgressBar>(w, "pbaPreset7K4")->value();
      answer(p, text);
    };
    // The signal fires only when the value really changes, so a run that never moves the bar
    // leaves this list empty. Both lambdas hold the address of this Rig, so it must stay where it
    // was built.
    QObject::connect(control<QProgressBar>(w, "pbaPreset7K4"), &QProgressBar::valueChanged,
                     [this](int v) { barChanges << v; });
  }
  // Whether a Read settings started now is a full one: it ends with
  // register 32.
  bool nextReadIsFull() {
    // The click adds 30 commands to the transmitter's list, so tests call this last, after they
    // have compared the list. A disabled button ignores click(), so a true result also shows that
    // reading is possible again after the preset.
    const qsizetype before = tx.commands.size();
    control<QPushButton>(w, "btnGet7K4")->click();
    return tx.commands.size() == before + 30 && tx.commands.last() == QLatin1String("!VE 32");
  }
};

}  // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which runs once per
// row. Every run builds its own Rig, so no registers, messages or bar history carry over. A preset
// has finished, refresh included, when btnPreset7K4_Click() returns, so results are checked
// straight after it.
class TestPreset : public QObject {
  Q_OBJECT
 private slots:
  void presetsTheModelScaleAndFlowScaling_data() {
    QTest::addColumn<bool>("lhz");
    QTest::addColumn<QString>("displayLow");
    QTest::addColumn<QString>("dpLow");
    // CZ puts the low ends at the negative of the high ones, -1505 against 1505 and -2500 against
    // 2500. LHZ starts both at 0.
    QTest::newRow("CZ") << false << "!SE 07 -1505"
                        << "!SE 04 -2500";
    QTest::newRow("LHZ") << true << "!SE 07 0"
                         << "!SE 04 0";
  }
  void presetsTheModelScaleAndFlowScaling() {
    QFETCH(bool, lhz);
    QFETCH(QString, displayLow);
    QFETCH(QString, dpLow);
    Rig rig;
    Inputs in;
    in.lhz = lhz;
    enter(rig.w, in);

    rig.w.btnPreset7K4_Click();

    // Eleven register writes, then "!SU" and "!SC", make 13 commands. Register 05 is written
    // twice, first and sixth, so the read-back covers ten registers, not eleven.
    const QStringList preset = {"!SE 05 2500",  "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0",
                                displayLow,     dpLow,
                                "!SE 08 1505",  "!SE 05 2500",
                                "!SE 06 1",     "!SE 10 14",
                                "!SE 30 10000", "!SE 02 1",
                                "!SE 42 1",     "!SU",
                                "!SC"};
    QCOMPARE(rig.tx.commands.mid(0, preset.size()), preset);
    // The comparison runs to the end of the list, so one extra or missing command after the preset
    // fails it.
    QCOMPARE(rig.tx.commands.mid(preset.size()), kReadBack + partialRead());
    // The raw writes still have their terminator: exactly one carriage return, at the very end.
    for (const QString& written : rig.h.port7K4.writes)
      QVERIFY(written.endsWith(QLatin1Char('\r')) && written.count(QLatin1Char('\r')) == 1);

    // 1..10, 10 again after step 11, 11 and 12 around "!SU" and "!SC", then 0.
    QCOMPARE(rig.barAtWrite.mid(0, 13), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}));
    QCOMPARE(rig.barChanges, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
    QCOMPARE(control<QProgressBar>(rig.w, "pbaPreset7K4")->value(), 0);
    QVERIFY(rig.h.messages.isEmpty());
    // The operator's entries stay as they were.
    QCOMPARE(control<QComboBox>(rig.w, "cbo7K4Model")->currentIndex(), 3);
    QCOMPARE(control<QLineEdit>(rig.w, "txtFsdFlow")->text(), QStringLiteral("150.5"));
    QCOMPARE(control<QRadioButton>(rig.w, "optScaleType", 0)->isChecked(), lhz);
    // The refresh was a partial read; the next one is a full read again.
    QVERIFY(rig.nextReadIsFull());
  }

  // The count is the flow times ten to the number of decimals, rounded to a whole number and
  // padded with zeros to at least one digit more than the decimals. For 0.5 with two decimals that
  // is 50, sent as "050".
  void fullScaleCount_data() {
    QTest::addColumn<QString>("fsd");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("count");
    QTest::newRow("150.5/1") << "150.5" << 1 << "1505";
    QTest::newRow("150/2") << "150" << 2 << "15000";
    QTest::newRow("2000/0 no grouping") << "2000" << 0 << "2000";
    QTest::newRow("0.5/2 leading zero") << "0.5" << 2 << "050";
    // 2.25 times 10 is 22.5, a tie that rounding to even would turn into 22.
    QTest::newRow("2.25/1 half away from zero") << "2.25" << 1 << "23";
    QTest::newRow("blanks around") << " 12.5 " << 1 << "125";
    // 32767 is the largest count accepted; the refusal rows show 32768 turned down.
    QTest::newRow(".NNNN") << "3.2767" << 4 << "32767";
  }
  void fullScaleCount() {
    QFETCH(QString, fsd);
    QFETCH(int, decimals);
    QFETCH(QString, count);
    Rig rig;
    Inputs in;
    in.fsd = fsd;
    in.decimals = decimals;
    enter(rig.w, in);
    rig.w.btnPreset7K4_Click();
    QVERIFY(rig.h.messages.isEmpty());
    // With the default CZ scale the same count goes out twice, negated to register 07 and as it is
    // to register 08. value() gives an empty string for a missing position, so a short run fails
    // the comparison instead of stopping the program.
    QCOMPARE(rig.tx.commands.value(2), QStringLiteral("!SE 07 -") + count);
    QCOMPARE(rig.tx.commands.value(4), QStringLiteral("!SE 08 ") + count);
    QCOMPARE(rig.tx.commands.value(6), QStringLiteral("!SE 06 %1").arg(decimals));
  }

  // A value read from the transmitter that is longer than the box's typing
  // limit is shown whole, so a preset judges and writes the number that was
  // read, never a cut one ("1500.05" cut to "1500.0").
  void aReadValueLongerThanTheTypingLimitIsKeptWhole_data() {
    QTest::addColumn<QString>("reg08");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");  // empty: the preset refuses, naming the value shown
    // Register 08 holds the count and register 06 the decimals, so 150005 with 2 shows as 1500.05.
    // The preset turns that back into 150005, above the limit, and refuses.
    QTest::newRow("1500.05") << "150005" << 2 << "1500.05"
                             << "";
    QTest::newRow("-1500.5") << "-15005" << 1 << "-1500.5"
                             << "";
    // 1234.56 with four decimals shows as 0.123456. The preset multiplies it back to 1234.56,
    // rounds to 1235 and pads to five digits, giving "01235".
    QTest::newRow("a fractional count") << "1234.56" << 4 << "0.123456"
                                        << "!SE 08 01235";
    QTest::newRow("six characters") << "15000" << 1 << "1500"
                                    << "!SE 08 15000";
  }
  void aReadValueLongerThanTheTypingLimitIsKeptWhole() {
    QFETCH(QString, reg08);
    QFETCH(int, decimals);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    Rig rig;
    rig.tx.registers[6] = QString::number(decimals);
    rig.tx.registers[8] = reg08;
    control<QPushButton>(rig.w, "btnGet7K4")->click();
    QVERIFY(rig.h.messages.isEmpty());
    QCOMPARE(control<QLineEdit>(rig.w, "txtFsdFlow")->text(), shown);
    // The read's own commands are dropped, so that an empty list below means the preset sent
    // nothing.
    rig.tx.commands.clear();
    control<QPushButton>(rig.w, "btnPreset7K4")->click();
    if (written.isEmpty()) {
      QVERIFY(rig.tx.commands.isEmpty());
      QCOMPARE(rig.h.messages.size(), 1);
      // The spaces on both sides make sure the whole number is quoted, since a cut or longer one
      // would not match.
      QVERIFY2(rig.h.messages[0].prompt.contains(" " + shown + " "), qPrintable(rig.h.messages[0].prompt));
    } else {
      QVERIFY2(rig.h.messages.isEmpty(), qPrintable(rig.h.prompts().join('\n')));
      QVERIFY(rig.tx.commands.contains(written));
    }

    // Typing is still held to six characters.
    QLineEdit* box = control<QLineEdit>(rig.w, "txtFsdFlow");
    box->setFocus();
    // Selecting everything first makes the typed digits replace the value that was read; otherwise
    // they would be added to it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12345678"));
    QCOMPARE(box->text(), QStringLiteral("123456"));
  }

  void transmitterSilentAtStepFiveStopsTheRun() {
    Rig rig;
    enter(rig.w, Inputs{});
    // Positions count from 0, so 4 is the fifth command, the write to register 08.
    rig.tx.silentAt = {4};
    rig.w.btnPreset7K4_Click();
    // No save, commit or refresh; the five registers sent are read back,
    // and the one not heard still holds its old value.
    QCOMPARE(rig.tx.commands.size(), 10);
    QCOMPARE(rig.tx.commands.value(4), QStringLiteral("!SE 08 1505"));
    QCOMPARE(rig.tx.commands.mid(5), kReadBack.mid(0, 5));
    QCOMPARE(rig.h.prompts().size(), 2);
    QCOMPARE(rig.h.prompts()[0], kNotResponding7K4);
    // The report sorts the read-back into what differs and what matches. Register 08 still has its
    // starting 15000 because the write of 1505 was never taken in.
    QVERIFY2(rig.h.prompts()[1].contains("Register 08: sent 1505, holds 15000.") &&
                 rig.h.prompts()[1].contains("Registers 05, 32, 07, 04 hold what was sent."),
             qPrintable(rig.h.prompts()[1]));
    // The bar counts finished steps only, so it stops at 4 and goes back to 0 without showing 5.
    QCOMPARE(rig.barChanges, (QList<int>{1, 2, 3, 4, 0}));
    QCOMPARE(control<QProgressBar>(rig.w, "pbaPreset7K4")->value(), 0);
    // The read-back was answered after the failure, yet the last reply still reports the failed
    // exchange.
    QCOMPARE(rig.w.station().lastReply(), comms::kBadCommsReading);
    QVERIFY(rig.nextReadIsFull());
  }

  void unansweredSaveStillCommitsAndRefreshes() {
    Rig rig;
    enter(rig.w, Inputs{});
    rig.tx.silentAt = {11};  // "!SU"
    rig.w.btnPreset7K4_Click();
    QCOMPARE(rig.tx.commands.value(11), QStringLiteral("!SU"));
    QCOMPARE(rig.tx.commands.value(12), QStringLiteral("!SC"));
    // An unanswered "!SU" differs from an unanswered register write: the run goes on to "!SC", the
    // full read-back and the refresh, and the operator gets just the one message.
    QCOMPARE(rig.tx.commands.mid(13), kReadBack + partialRead());
    QCOMPARE(rig.h.prompts(), QStringList{kNotResponding7K4});
    QCOMPARE(rig.barChanges.mid(9), (QList<int>{10, 11, 12, 0}));
    QCOMPARE(control<QProgressBar>(rig.w, "pbaPreset7K4")->value(), 0);
    QVERIFY(rig.nextReadIsFull());
  }

  void refusedWithNothingSent_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("fsd");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("told");
    QTest::newRow("no model") << -1 << "150.5" << 1 << 14 << "\"7K4 Model\"";
    QTest::newRow("empty full scale") << 3 << "" << 1 << 14 << "Enter the full scale flow";
    QTest::newRow("blank full scale") << 3 << "   " << 1 << 14 << "Enter the full scale flow";
    QTest::newRow("not a number") << 3 << "abc" << 1 << 14 << "not a number";
    QTest::newRow("decimal comma") << 3 << "150,5" << 1 << 14 << "not a number";
    QTest::newRow("trailing text") << 3 << "150l/m" << 1 << 14 << "not a number";
    QTest::newRow("zero") << 3 << "0" << 1 << 14 << "greater than 0";
    QTest::newRow("negative") << 3 << "-150" << 1 << 14 << "greater than 0";
    // 0.004 with two decimals is 0.4, which passes the test for greater than 0 but would be sent
    // as a count of 0.
    QTest::newRow("rounds to zero") << 3 << "0.004" << 2 << 14 << "rounds to 0";
    QTest::newRow("count too large") << 3 << "2000" << 2 << 14 << "too large";
    // 3276.8 with one decimal is 32768, one above the limit.
    QTest::newRow("just too large") << 3 << "3276.8" << 1 << 14 << "too large";
    // This parses as a valid number but is far beyond any integer type, so the size has to be
    // judged before the value is converted.
    QTest::newRow("exponent too large") << 3 << "1e300" << 0 << 14 << "too large";
    QTest::newRow("no decimal point") << 3 << "150.5" << -1 << 14 << "\"Decimal Pnt\"";
    QTest::newRow("no flow unit") << 3 << "150.5" << 1 << -1 << "\"Flow Units\"";
  }
  void refusedWithNothingSent() {
    QFETCH(int, model);
    QFETCH(QString, fsd);
    QFETCH(int, decimals);
    QFETCH(int, unit);
    QFETCH(QString, told);
    Rig rig;
    enter(rig.w, Inputs{model, false, fsd, decimals, unit});
    rig.w.btnPreset7K4_Click();
    QVERIFY(rig.h.port7K4.writes.isEmpty());
    QCOMPARE(rig.h.messages.size(), 1);
    QCOMPARE(rig.h.messages[0].title, QStringLiteral("7K4 Quernvale"));
    QCOMPARE(rig.h.messages[0].buttons, MsgButtons::Ok);
    QVERIFY2(rig.h.messages[0].prompt.contains(told), qPrintable(rig.h.messages[0].prompt));
    // Refusal comes before the first step, so the bar must not move at all, not even up and back.
    QVERIFY(rig.barChanges.isEmpty());
    // The entries are left for the operator to correct.
    QCOMPARE(control<QLineEdit>(rig.w, "txtFsdFlow")->text(), fsd);
    QVERIFY(rig.nextReadIsFull());
  }

  void everyProblemIsNamedAtOnce() {
    Rig rig;
    enter(rig.w, Inputs{-1, false, QStringLiteral("x"), -1, -1});
    rig.w.btnPreset7K4_Click();
    QVERIFY(rig.h.port7K4.writes.isEmpty());
    QCOMPARE(rig.h.messages.size(), 1);
    const QString prompt = rig.h.messages[0].prompt;
    // All four problems must be in the single message counted above, so checking may not stop at
    // the first one.
    for (const char* part : {"\"7K4 Model\"", "not a number", "\"Decimal Pnt\"", "\"Flow Units\""})
      QVERIFY2(prompt.contains(QLatin1String(part)), qPrintable(prompt));
  }

  // The operator may change the inputs while an exchange waits: each is read
  // when its command is formed, the full-scale count only at the start.
  void inputsAreReadWhenEachCommandIsFormed() {
    Rig rig;
    enter(rig.w, Inputs{});
    // This hook runs while the preset waits for a reply, which lets the test change the inputs in
    // the middle of a run. The number of commands sent so far tells which step is waiting.
    rig.h.clock.onWait = [&](qint64) {
      if (rig.tx.commands.size() == 2) {        // step 2 waiting
        control<QComboBox>(rig.w, "cbo7K4Model")->setCurrentIndex(1);  // "K2 150 Pa"
        control<QLineEdit>(rig.w, "txtFsdFlow")->setText(QStringLiteral("99"));
      }
      if (rig.tx.commands.size() == 6) {  // step 6 waiting
        control<QComboBox>(rig.w, "cboDecPoint")->setCurrentIndex(2);
        control<QComboBox>(rig.w, "cboFlowUnits")->setCurrentIndex(21);
      }
    };
    rig.w.btnPreset7K4_Click();
    // The new model reaches step 4 as -1500 and step 6 as 1500, while steps 1 and 2 had already
    // gone out with 2500. The flow of 99 has no effect, and the count stays 1505 even though the
    // decimals sent in step 7 are now 2.
    QCOMPARE(rig.tx.commands.mid(0, 8),
             (QStringList{"!SE 05 2500", "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0", "!SE 07 -1505",
                          "!SE 04 -1500", "!SE 08 1505", "!SE 05 1500", "!SE 06 2", "!SE 10 21"}));
    QVERIFY(rig.h.messages.isEmpty());
  }

  void aChoiceClearedDuringTheRunStopsIt() {
    Rig rig;
    enter(rig.w, Inputs{});
    rig.h.clock.onWait = [&](qint64) {
      // The unit is cleared at step 3 but not needed until step 8, so the run carries on for four
      // more writes before it stops.
      if (rig.tx.commands.size() == 3) control<QComboBox>(rig.w, "cboFlowUnits")->setCurrentIndex(-1);
    };
    rig.w.btnPreset7K4_Click();
    // No write after "!SE 06 1"; the six sent are read back.
    QCOMPARE(rig.tx.commands.size(), 13);
    QCOMPARE(rig.tx.commands.mid(7), (QStringList{"!VE 05", "!VE 32", "!VE 07", "!VE 04", "!VE 08", "!VE 06"}));
    QCOMPARE(rig.h.messages.size(), 1);
    QVERIFY2(rig.h.messages[0].prompt.contains(QStringLiteral("\"Flow Units\"")), qPrintable(rig.h.messages[0].prompt));
    QCOMPARE(control<QProgressBar>(rig.w, "pbaPreset7K4")->value(), 0);
    QVERIFY(rig.nextReadIsFull());
  }

  void aSecondClickDuringTheRunIsRefused() {
    Rig rig;
    enter(rig.w, Inputs{});
    bool clicked = false;
    rig.h.clock.onWait = [&](qint64) {
      if (!clicked && rig.tx.commands.size() == 4) {
        // The flag is set before the nested call, so the hook cannot start another click if it
        // runs again inside it.
        clicked = true;
        rig.w.btnPreset7K4_Click();
      }
    };
    rig.w.btnPreset7K4_Click();
    QVERIFY(clicked);
    // The total is that of one undisturbed run, 13 plus 10 plus 29, so the second click added no
    // command, and it is turned down without a message.
    QCOMPARE(rig.tx.commands.size(), 13 + kReadBack.size() + partialRead().size());
    QVERIFY(rig.h.messages.isEmpty());
  }
};

// This supplies main(), which creates the application object and runs the private slots. The moc
// output is included below because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestPreset)
#include "tst_preset.moc"
