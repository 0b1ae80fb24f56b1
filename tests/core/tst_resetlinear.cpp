// Reset linear table on the station with a scripted transmitter.

#include <QtTest>

#include "core/Operations.h"
#include "support/StationRig.h"
#include "support/Texts.h"

using Field = core::Model::Field;

namespace {
const QString kConfirm = QStringLiteral("Are you sure you want to RESET all linearising DATA to default values?");
const QString kUnread = QStringLiteral("00000");  // a grid entry before anything is shown in it

// The twenty writes as they go out, then the save and the commit.
const QStringList kResetCommands = {"!SE 43  5000\r",  "!SE 48  5000\r",
                                    "!SE 53  5000\r",  "!SE 58  5000\r",
                                    "!SE 44  10000\r", "!SE 49  10000\r",
                                    "!SE 54  10000\r", "!SE 59  10000\r",
                                    "!SE 45  15000\r", "!SE 50  15000\r",
                                    "!SE 55  15000\r", "!SE 60  15000\r",
                                    "!SE 46  20000\r", "!SE 51  20000\r",
                                    "!SE 56  20000\r", "!SE 61  20000\r",
                                    "!SE 47  25000\r", "!SE 52  25000\r",
                                    "!SE 57  25000\r", "!SE 62  25000\r",
                                    "!SU\r",           "!SC\r"};
// Grid entry of each write, in the same order.
const int kLabelOf[20] = {0, 5, 10, 15, 1, 6, 11, 16, 2, 7, 12, 17, 3, 8, 13, 18, 4, 9, 14, 19};

// With no Read settings before it, the table is read first.
QStringList tableRead() {
  QStringList reads;
  for (int reg = 43; reg <= 62; ++reg) reads << QStringLiteral("!VE %1\r").arg(reg);
  return reads;
}
// The read-back of the first `writes` writes, in their order.
QStringList readBack(int writes) {
  QStringList reads;
  for (int i = 0; i < writes; ++i) reads << QStringLiteral("!VE %1\r").arg(43 + kLabelOf[i]);
  return reads;
}

struct Rig {
  StationRig s;
  core::Model& m = s.station.model();
  ScriptedTransmitter tx{s.port7K4};
  QList<int> progress;  // the reset's progress as each write, save or commit is sent
  QList<int> shown;     // how many grid entries had changed by then
  Rig() {
    // Seen as each command is written, answered or not.
    auto answer = s.port7K4.onWrite;
    s.port7K4.onWrite = [this, answer](ScriptedPort& port, const QString& text) {
      if (!text.startsWith(QStringLiteral("!VE"))) {
        progress << m.value(Field::ResetProgress);
        int n = 0;
        for (int i = 0; i < 20; ++i) n += m.text(Field::Table, i) != kUnread;
        shown << n;
      }
      answer(port, text);
    };
  }
  QString value(int write) const { return QString::number(5000 * (write / 4 + 1)); }
};
}  // namespace

class TestResetLinear : public QObject {
  Q_OBJECT
 private slots:
  void cancelSendsNothing() {
    Rig r;
    r.s.op.answer = [](const core::Message&) { return false; };
    core::ResetLinearTable(r.s.station);
    QCOMPARE(r.s.op.messages.size(), 1);
    QCOMPARE(r.s.op.messages[0].prompt, kConfirm);
    QCOMPARE(r.s.op.messages[0].title, QStringLiteral("CONFIRM!"));
    QCOMPARE(r.s.op.messages[0].buttons, core::Buttons::OkCancel);
    QVERIFY(r.s.port7K4.writes.isEmpty());
    for (int i = 0; i < 20; ++i) QCOMPARE(r.m.text(Field::Table, i), kUnread);
    QCOMPARE(r.m.value(Field::ResetProgress), 0);
    QCOMPARE(r.s.journal.calls, QStringList({"started ResetTable", "outcome Refused \"Are you sure you want to RESET\""}));
  }

  void writesTheDefaultTable() {
    Rig r;
    core::ResetLinearTable(r.s.station);
    QCOMPARE(r.s.op.prompts(), QStringList{kConfirm});
    QCOMPARE(r.s.port7K4.writes, tableRead() + kResetCommands + readBack(20));
    QList<int> expectedProgress, expectedShown;
    for (int i = 0; i < 20; ++i) {
      expectedProgress << i + 1;
      expectedShown << i;
    }
    expectedProgress << 20 << 20;
    expectedShown << 20 << 20;
    QCOMPARE(r.progress, expectedProgress);
    // Each entry changes once its write has been answered, not before.
    QCOMPARE(r.shown, expectedShown);
    const QString row[5] = {"5000", "10000", "15000", "20000", "25000"};
    for (int i = 0; i < 20; ++i) QCOMPARE(r.m.text(Field::Table, i), row[i % 5]);
    QCOMPARE(r.m.value(Field::ResetProgress), 0);
    QCOMPARE(r.tx.registers[62], QStringLiteral("25000"));
    // The answer to the commit is the last reply kept, as journalled.
    QCOMPARE(r.s.station.knowledge().lastReply(), QStringLiteral("OK"));
    QVERIFY(r.s.journal.calls.contains("command !SC \"OK\""));
    QCOMPARE(r.s.journal.calls.last(), QStringLiteral("outcome Completed \"Are you sure you want to RESET\""));
  }

  // An unanswered write stops the writes; what was sent is read back. The
  // transmitter did not hear the unanswered one, so its entry shows what
  // the transmitter still holds (0 here), the entries after it are
  // unchanged.
  void unansweredCommand_data() {
    QTest::addColumn<int>("at");    // 0-based command of the reset left unanswered
    QTest::addColumn<int>("sent");  // commands of the reset that reach the transmitter
    QTest::newRow("first write") << 0 << 1;
    QTest::newRow("sixth write") << 5 << 6;
    QTest::newRow("last write") << 19 << 20;
    QTest::newRow("save: commit still sent") << 20 << 22;
    QTest::newRow("commit") << 21 << 22;
  }
  void unansweredCommand() {
    QFETCH(int, at);
    QFETCH(int, sent);
    Rig r;
    r.tx.silentAt = {20 + at};
    core::ResetLinearTable(r.s.station);
    QCOMPARE(r.s.port7K4.writes, tableRead() + kResetCommands.mid(0, sent) + readBack(qMin(sent, 20)));
    const bool writeLost = at < 20;
    QStringList prompts{kConfirm, kNotResponding7K4};
    QCOMPARE(r.s.op.prompts().mid(0, 2), prompts);
    QCOMPARE(r.s.op.prompts().size(), writeLost ? 3 : 2);
    if (writeLost)
      QVERIFY2(r.s.op.prompts()[2].contains(
                   QStringLiteral("Register %1: sent %2, holds 0.").arg(43 + kLabelOf[at]).arg(r.value(at))),
               qPrintable(r.s.op.prompts()[2]));
    QCOMPARE(r.progress[at], qMin(at + 1, 20));
    QCOMPARE(r.m.value(Field::ResetProgress), 0);
    for (int i = 0; i < 20; ++i) {
      const QString shown = i < at ? r.value(i) : i == at ? QStringLiteral("0") : kUnread;
      QCOMPARE(r.m.text(Field::Table, kLabelOf[i]), shown);
    }
    // The unanswered command is journalled as such; a lost write is the
    // last reply kept, a lost save is followed by the commit's answer.
    const QString lost = kResetCommands[at].chopped(1);
    QVERIFY2(r.s.journal.calls.contains("command " + lost + " unanswered"), qPrintable(lost));
    QCOMPARE(r.s.station.knowledge().lastReply(), at == 20 ? QStringLiteral("OK") : comms::kBadCommsReading);
    QVERIFY(r.s.journal.calls.last().startsWith("outcome SilentTransmitter "));
  }
};

QTEST_GUILESS_MAIN(TestResetLinear)
#include "tst_resetlinear.moc"
