// PRESET 7K4 on the station with a scripted transmitter: the commands on the
// wire, the progress, the refresh, and what is refused.

#include <QtTest>

#include "core/Operations.h"
#include "support/StationRig.h"
#include "support/Texts.h"

using Field = core::Model::Field;

namespace {

// The operator's entries for one run. The defaults are a set the preset accepts, so a test changes
// just what it is about. The refusal cases fill this by position, so the field order matters; -1
// stands for a choice not made.
struct Inputs {
  int model = 3;  // "K4 2500 Pa"
  bool lhz = false;
  QString fsd = QStringLiteral("150.5");
  int decimals = 1;
  int unit = 14;  // "ltr/min"
};

// The partial Read settings: every register but 32.
QStringList partialRead() {
  // Nine settings registers, then the 20 table entries: 29 commands. The list is compared in
  // order, so it must follow the order in which the read asks.
  QStringList reads = {"!VE 30", "!VE 03", "!VE 40", "!VE 04", "!VE 05", "!VE 06", "!VE 07", "!VE 08", "!VE 10"};
  for (int reg = 43; reg <= 62; ++reg) reads << QStringLiteral("!VE %1").arg(reg);
  return reads;
}

// The read-back after "!SC": each register written, once, in the order of
// the writes.
const QStringList kReadBack = {"!VE 05", "!VE 32", "!VE 07", "!VE 04", "!VE 08",
                               "!VE 06", "!VE 10", "!VE 30", "!VE 02", "!VE 42"};

// The station with a scripted transmitter that records the preset's
// progress whenever a command went out, and every change of it.
struct Rig {
  StationRig s;
  core::Model& m = s.station.model();
  ScriptedTransmitter tx{s.port7K4};
  QList<int> barAtWrite;
  QList<int> barChanges;

  Rig() {
    tx.loadDefaults();
    // The handler already on the port is kept and called from the new one, or the port would no
    // longer answer. The bar is noted first, so an entry shows the progress as the command leaves,
    // not after its reply.
    auto answer = s.port7K4.onWrite;
    s.port7K4.onWrite = [this, answer](ScriptedPort& p, const QString& text) {
      barAtWrite << m.value(Field::PresetProgress);
      answer(p, text);
    };
    // The signal carries whichever field changed, so the handler picks out the progress itself. A
    // value equal to the last one noted, or 0 while none is noted, is dropped: a bar set to 10
    // twice gives one 10.
    QObject::connect(&m, &core::Model::changed, [this](Field f, int) {
      const int v = m.value(Field::PresetProgress);
      if (f == Field::PresetProgress && v != (barChanges.isEmpty() ? 0 : barChanges.last())) barChanges << v;
    });
  }
  void enter(const Inputs& in) {
    s.inputs.model = in.model;
    s.inputs.lhz = in.lhz;
    s.inputs.fullScale = in.fsd;
    s.inputs.decimals = in.decimals;
    s.inputs.unit = in.unit;
  }
  void preset() { core::Preset(s.station); }
  // Whether a Read settings started now is a full one: it ends with
  // register 32.
  bool nextReadIsFull() {
    // Judged by running a read: the 29 commands of a partial one plus register 32 make 30. This
    // adds to the commands and the journal, so tests call it after their other checks.
    const qsizetype before = tx.commands.size();
    core::ReadSettings(s.station);
    return tx.commands.size() == before + 30 && tx.commands.last() == QLatin1String("!VE 32");
  }
};

}  // namespace

// Each test builds its own rig, so nothing carries over between rows.
class TestPreset : public QObject {
  Q_OBJECT
 private slots:
  void presetsTheModelScaleAndFlowScaling_data() {
    QTest::addColumn<bool>("lhz");
    QTest::addColumn<QString>("displayLow");
    QTest::addColumn<QString>("dpLow");
    // CZ runs from minus to plus full scale, LHZ starts at 0. With 150.5 at one decimal the count
    // is 1505, so the low display is -1505 or 0.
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
    rig.enter(in);

    rig.preset();

    // Thirteen commands, whose places matter to other tests that silence or inspect them by index:
    // 4 is "!SE 08", 6 is "!SE 06", 11 is "!SU". Register 05 is written twice, first and again
    // after 08.
    const QStringList preset = {"!SE 05 2500",  "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0",
                                displayLow,     dpLow,
                                "!SE 08 1505",  "!SE 05 2500",
                                "!SE 06 1",     "!SE 10 14",
                                "!SE 30 10000", "!SE 02 1",
                                "!SE 42 1",     "!SU",
                                "!SC"};
    QCOMPARE(rig.tx.commands.mid(0, preset.size()), preset);
    QCOMPARE(rig.tx.commands.mid(preset.size()), kReadBack + partialRead());
    // The recorded commands carry no line end, so the raw writes are checked for it: one carriage
    // return, at the end.
    for (const QString& written : rig.s.port7K4.writes)
      QVERIFY(written.endsWith(QLatin1Char('\r')) && written.count(QLatin1Char('\r')) == 1);

    // 1..10, 10 again after step 11, 11 and 12 around "!SU" and "!SC", then 0.
    QCOMPARE(rig.barAtWrite.mid(0, 13), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11}));
    // The second 10, seen as "!SU" left, is missing here because only changes are noted.
    QCOMPARE(rig.barChanges, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
    QCOMPARE(rig.m.value(Field::PresetProgress), 0);
    QVERIFY(rig.s.op.messages.isEmpty());
    // The refresh is a partial read; the last reply is its last value line.
    QVERIFY(rig.s.journal.calls.contains("settings partial"));
    QVERIFY(!rig.s.journal.calls.contains("settings full"));
    QCOMPARE(rig.s.station.knowledge().lastReply(), rig.tx.registers[62]);
    QCOMPARE(rig.s.journal.calls.last(), QStringLiteral("outcome Completed \"\""));
    // The operator's entries stay as they were.
    QCOMPARE(rig.s.inputs.model, 3);
    QCOMPARE(rig.s.inputs.fullScale, QStringLiteral("150.5"));
    QCOMPARE(rig.s.inputs.lhz, lhz);
    // The next read is a full read again.
    QVERIFY(rig.nextReadIsFull());
  }

  void fullScaleCount_data() {
    QTest::addColumn<QString>("fsd");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("count");
    QTest::newRow("150.5/1") << "150.5" << 1 << "1505";
    QTest::newRow("150/2") << "150" << 2 << "15000";
    QTest::newRow("2000/0 no grouping") << "2000" << 0 << "2000";
    // The digits are those of the value at its decimals with the point left out: 0.5 at two is
    // 0.50, hence 050.
    QTest::newRow("0.5/2 leading zero") << "0.5" << 2 << "050";
    // 2.25 is exact in binary, so 22.5 is a true tie: rounding to even would give 22.
    QTest::newRow("2.25/1 half away from zero") << "2.25" << 1 << "23";
    QTest::newRow("blanks around") << " 12.5 " << 1 << "125";
    // A count of 32767 is still accepted; 32768 is among the refusals below.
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
    rig.enter(in);
    rig.preset();
    QVERIFY(rig.s.op.messages.isEmpty());
    // LHZ is off, so the count appears negated in 07 and as it is in 08. Past the end of the list
    // value() gives an empty string, so a run cut short fails the comparison instead of asserting.
    QCOMPARE(rig.tx.commands.value(2), QStringLiteral("!SE 07 -") + count);
    QCOMPARE(rig.tx.commands.value(4), QStringLiteral("!SE 08 ") + count);
    QCOMPARE(rig.tx.commands.value(6), QStringLiteral("!SE 06 %1").arg(decimals));
  }

  // A value read from the transmitter is put into the full scale input
  // whole, so a preset judges and writes the number that was read, never a
  // cut one ("1500.05" cut to "1500.0").
  void aReadValueLongerThanTheTypingLimitIsKeptWhole_data() {
    QTest::addColumn<QString>("reg08");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");  // empty: the preset refuses, naming the value shown
    // 150005 at two decimals is shown as 1500.05; turned back into a count it is above 32767, so
    // the preset refuses.
    QTest::newRow("1500.05") << "150005" << 2 << "1500.05"
                             << "";
    QTest::newRow("-1500.5") << "-15005" << 1 << "-1500.5"
                             << "";
    // Shown as 0.123456, which at four decimals is the count 1234.56 again: rounded to 1235 and
    // written with its leading zero.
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
    // No entries are set by hand here: the model, unit, decimals and full scale the preset needs
    // all come from this read.
    core::ReadSettings(rig.s.station);
    QVERIFY(rig.s.op.messages.isEmpty());
    QCOMPARE(rig.s.inputs.fullScale, shown);
    rig.tx.commands.clear();
    rig.preset();
    if (written.isEmpty()) {
      QVERIFY(rig.tx.commands.isEmpty());
      QCOMPARE(rig.s.op.messages.size(), 1);
      // The blanks on both sides make the match cover the whole number, not part of a longer one.
      QVERIFY2(rig.s.op.messages[0].prompt.contains(" " + shown + " "), qPrintable(rig.s.op.messages[0].prompt));
    } else {
      QVERIFY2(rig.s.op.messages.isEmpty(), qPrintable(rig.s.op.prompts().join('\n')));
      QVERIFY(rig.tx.commands.contains(written));
    }
  }

  void transmitterSilentAtStepFiveStopsTheRun() {
    Rig rig;
    rig.enter(Inputs{});
    rig.tx.silentAt = {4};
    rig.preset();
    // No save, commit or refresh; the five registers sent are read back,
    // and the one not heard still holds its old value.
    QCOMPARE(rig.tx.commands.size(), 10);
    QCOMPARE(rig.tx.commands.value(4), QStringLiteral("!SE 08 1505"));
    QCOMPARE(rig.tx.commands.mid(5), kReadBack.mid(0, 5));
    // Two messages in this order: the silence, then what the read-back found. The 15000 is the
    // default still in register 08.
    QCOMPARE(rig.s.op.prompts().size(), 2);
    QCOMPARE(rig.s.op.prompts()[0], kNotResponding7K4);
    QVERIFY2(rig.s.op.prompts()[1].contains("Register 08: sent 1505, holds 15000.") &&
                 rig.s.op.prompts()[1].contains("Registers 05, 32, 07, 04 hold what was sent."),
             qPrintable(rig.s.op.prompts()[1]));
    QCOMPARE(rig.barChanges, (QList<int>{1, 2, 3, 4, 0}));
    QCOMPARE(rig.m.value(Field::PresetProgress), 0);
    // The unanswered write is the last reply kept, as the journal has it.
    QCOMPARE(rig.s.station.knowledge().lastReply(), comms::kBadCommsReading);
    // The read-backs answered after the silent write have not replaced it as the last reply.
    QVERIFY(rig.s.journal.calls.contains("command !SE 08 1505 unanswered"));
    QVERIFY(rig.s.journal.calls.last().startsWith("outcome SilentTransmitter "));
    QVERIFY(!rig.s.journal.calls.join('\n').contains("settings "));
    QVERIFY(rig.nextReadIsFull());
  }

  void unansweredSaveStillCommitsAndRefreshes() {
    Rig rig;
    rig.enter(Inputs{});
    // Silence at a register write ends the run, silence at the save does not: "!SC", the read-back
    // and the refresh still go out, and the operator gets one message.
    rig.tx.silentAt = {11};  // "!SU"
    rig.preset();
    QCOMPARE(rig.tx.commands.value(11), QStringLiteral("!SU"));
    QCOMPARE(rig.tx.commands.value(12), QStringLiteral("!SC"));
    QCOMPARE(rig.tx.commands.mid(13), kReadBack + partialRead());
    QCOMPARE(rig.s.op.prompts(), QStringList{kNotResponding7K4});
    QCOMPARE(rig.barChanges.mid(9), (QList<int>{10, 11, 12, 0}));
    QCOMPARE(rig.m.value(Field::PresetProgress), 0);
    QVERIFY(rig.s.journal.calls.contains("settings partial"));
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
    // The whole text must be a number with a point as its decimal mark: "150,5" and "150l/m" are
    // refused, not read as 150.
    QTest::newRow("decimal comma") << 3 << "150,5" << 1 << 14 << "not a number";
    QTest::newRow("trailing text") << 3 << "150l/m" << 1 << 14 << "not a number";
    QTest::newRow("zero") << 3 << "0" << 1 << 14 << "greater than 0";
    QTest::newRow("negative") << 3 << "-150" << 1 << 14 << "greater than 0";
    // 0.004 at two decimals is a count of 0.4, which rounds to 0 although the entry itself is
    // greater than 0.
    QTest::newRow("rounds to zero") << 3 << "0.004" << 2 << 14 << "rounds to 0";
    QTest::newRow("count too large") << 3 << "2000" << 2 << 14 << "too large";
    QTest::newRow("just too large") << 3 << "3276.8" << 1 << 14 << "too large";
    // A valid number far beyond the integer types, so its size must be judged before it is
    // converted to one.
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
    rig.enter(Inputs{model, false, fsd, decimals, unit});
    rig.preset();
    QVERIFY(rig.s.port7K4.writes.isEmpty());
    QCOMPARE(rig.s.op.messages.size(), 1);
    QCOMPARE(rig.s.op.messages[0].title, QStringLiteral("7K4 Quernvale"));
    QCOMPARE(rig.s.op.messages[0].buttons, core::Buttons::Ok);
    QVERIFY2(rig.s.op.messages[0].prompt.contains(told), qPrintable(rig.s.op.messages[0].prompt));
    QVERIFY(rig.barChanges.isEmpty());
    // The whole journal is compared: a refused preset lacks the "before" entry that follows
    // "started Preset" in a run that sends.
    QCOMPARE(rig.s.journal.calls, QStringList({"started Preset", "outcome Refused \"Nothing has been sent to the 7\""}));
    // The entries are left for the operator to correct.
    QCOMPARE(rig.s.inputs.fullScale, fsd);
    QVERIFY(rig.nextReadIsFull());
  }

  void everyProblemIsNamedAtOnce() {
    Rig rig;
    rig.enter(Inputs{-1, false, QStringLiteral("x"), -1, -1});
    rig.preset();
    QVERIFY(rig.s.port7K4.writes.isEmpty());
    QCOMPARE(rig.s.op.messages.size(), 1);
    const QString prompt = rig.s.op.messages[0].prompt;
    for (const char* part : {"\"7K4 Model\"", "not a number", "\"Decimal Pnt\"", "\"Flow Units\""})
      QVERIFY2(prompt.contains(QLatin1String(part)), qPrintable(prompt));
  }

  // The operator may change the inputs while an exchange waits: each is read
  // when its command is formed, the full-scale count only at the start.
  void inputsAreReadWhenEachCommandIsFormed() {
    Rig rig;
    rig.enter(Inputs{});
    // The hook runs with the command just sent already in the list, so a size of 2 means register
    // 32 is out and 07 is next. Running twice in one wait does no harm, as it sets the same
    // values.
    rig.s.clock.onWait = [&](qint64) {
      if (rig.tx.commands.size() == 2) {  // step 2 waiting
        rig.s.inputs.model = 1;           // "K2 150 Pa"
        rig.s.inputs.fullScale = QStringLiteral("99");
      }
      if (rig.tx.commands.size() == 6) {  // step 6 waiting
        rig.s.inputs.decimals = 2;
        rig.s.inputs.unit = 21;
      }
    };
    rig.preset();
    // Register 32 still has the figures of model 3, while 04 and the second 05 have the 1500 of
    // model 1. The new full scale of 99 has no effect, and the count stays 1505 although the
    // decimals become 2.
    QCOMPARE(rig.tx.commands.mid(0, 8),
             (QStringList{"!SE 05 2500", "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0", "!SE 07 -1505",
                          "!SE 04 -1500", "!SE 08 1505", "!SE 05 1500", "!SE 06 2", "!SE 10 21"}));
    QVERIFY(rig.s.op.messages.isEmpty());
  }

  void aChoiceClearedDuringTheRunStopsIt() {
    Rig rig;
    rig.enter(Inputs{});
    rig.s.clock.onWait = [&](qint64) {
      // The unit is cleared at the third command but first needed for the eighth, "!SE 10", so
      // seven writes go out. Register 05 is among them twice and read back once: 7 + 6 = 13
      // commands.
      if (rig.tx.commands.size() == 3) rig.s.inputs.unit = -1;
    };
    rig.preset();
    // No write after "!SE 06 1"; the six sent are read back.
    QCOMPARE(rig.tx.commands.size(), 13);
    QCOMPARE(rig.tx.commands.mid(7), (QStringList{"!VE 05", "!VE 32", "!VE 07", "!VE 04", "!VE 08", "!VE 06"}));
    QCOMPARE(rig.s.op.messages.size(), 1);
    QVERIFY2(rig.s.op.messages[0].prompt.contains(QStringLiteral("\"Flow Units\"")),
             qPrintable(rig.s.op.messages[0].prompt));
    QCOMPARE(rig.m.value(Field::PresetProgress), 0);
    QVERIFY(rig.s.journal.calls.last().startsWith("outcome Refused "));
    rig.s.clock.onWait = nullptr;
    QVERIFY(rig.nextReadIsFull());
  }

  void aSecondClickDuringTheRunIsRefused() {
    Rig rig;
    rig.enter(Inputs{});
    bool clicked = false;
    rig.s.clock.onWait = [&](qint64) {
      // The flag makes it a single click: should the wait call the hook again at this size,
      // another click would add a second refusal to the journal.
      if (!clicked && rig.tx.commands.size() == 4) {
        clicked = true;
        rig.preset();
      }
    };
    rig.preset();
    QVERIFY(clicked);
    QCOMPARE(rig.tx.commands.size(), 13 + kReadBack.size() + partialRead().size());
    QVERIFY(rig.s.op.messages.isEmpty());
    QCOMPARE(rig.s.journal.calls.mid(0, 4),
             QStringList({"started Preset", "before (nothing)", "command !SE 05 2500 \"OK\"", "command !SE 32 "
                                                                                            "2500,2500,2500,2549,1004,"
                                                                                            "1875,7383,0,4656,1058,0 "
                                                                                            "\"OK\""}));
    // The refused click leaves an outcome with an empty reason in the journal and shows the
    // operator nothing.
    QVERIFY(rig.s.journal.calls.contains("started Preset") &&
            rig.s.journal.calls.count(QStringLiteral("outcome Refused \"\"")) == 1);
  }
};

// No window is needed, so a core application is enough.
QTEST_GUILESS_MAIN(TestPreset)
#include "tst_preset.moc"
