// Reset linear table in the real window against a scripted transmitter.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "support/Controls.h"
#include "support/Texts.h"
#include "support/WindowHarness.h"

namespace {
const QString kConfirm = QStringLiteral("Are you sure you want to RESET all linearising DATA to default values?");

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
// LinBits label of each write, in the same order.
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
  WindowHarness h;
  FrmMain& w = h.start();
  ScriptedTransmitter tx{h.port7K4};
  QList<int> progress;  // pbaResetLin as each write, save or commit is sent
  QList<int> shown;     // how many LinBits had changed by then
  Rig() {
    // Seen as each command is written, answered or not.
    auto answer = h.port7K4.onWrite;
    h.port7K4.onWrite = [this, answer](ScriptedPort& port, const QString& text) {
      if (!text.startsWith(QStringLiteral("!VE"))) {
        progress << control<QProgressBar>(w, "pbaResetLin")->value();
        int n = 0;
        for (QLabel* l : controls<QLabel>(w, "LinBits", 20)) n += l->text() != QStringLiteral("00000");
        shown << n;
      }
      answer(port, text);
    };
    h.port7K4.writes.clear();
  }
  QString value(int write) const { return QString::number(5000 * (write / 4 + 1)); }
};
}  // namespace

class TestResetLinear : public QObject {
  Q_OBJECT
 private slots:
  void cancelSendsNothing() {
    Rig r;
    r.h.answer = [](const MessageBoxRequest&) { return false; };
    control<QPushButton>(r.w, "btnResetLin")->click();
    QCOMPARE(r.h.messages.size(), 1);
    QCOMPARE(r.h.messages[0].prompt, kConfirm);
    QCOMPARE(r.h.messages[0].title, QStringLiteral("CONFIRM!"));
    QCOMPARE(r.h.messages[0].buttons, MsgButtons::OkCancel);
    QVERIFY(r.h.port7K4.writes.isEmpty());
    for (QLabel* l : controls<QLabel>(r.w, "LinBits", 20)) QCOMPARE(l->text(), QStringLiteral("00000"));
    QCOMPARE(control<QProgressBar>(r.w, "pbaResetLin")->value(), 0);
  }

  void writesTheDefaultTable() {
    Rig r;
    control<QPushButton>(r.w, "btnResetLin")->click();
    QCOMPARE(r.h.prompts(), QStringList{kConfirm});
    QCOMPARE(r.h.port7K4.writes, tableRead() + kResetCommands + readBack(20));
    QList<int> expectedProgress, expectedShown;
    for (int i = 0; i < 20; ++i) {
      expectedProgress << i + 1;
      expectedShown << i;
    }
    expectedProgress << 20 << 20;
    expectedShown << 20 << 20;
    QCOMPARE(r.progress, expectedProgress);
    // Each label changes once its write has been answered, not before.
    QCOMPARE(r.shown, expectedShown);
    const QString row[5] = {"5000", "10000", "15000", "20000", "25000"};
    for (int i = 0; i < 20; ++i) QCOMPARE(control<QLabel>(r.w, "LinBits", i)->text(), row[i % 5]);
    QCOMPARE(control<QProgressBar>(r.w, "pbaResetLin")->value(), 0);
    QCOMPARE(r.tx.registers[62], QStringLiteral("25000"));
  }

  // An unanswered write stops the writes; what was sent is read back. The
  // transmitter did not hear the unanswered one, so its label shows what
  // the transmitter still holds (0 here), the labels after it are unchanged.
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
    control<QPushButton>(r.w, "btnResetLin")->click();
    QCOMPARE(r.h.port7K4.writes, tableRead() + kResetCommands.mid(0, sent) + readBack(qMin(sent, 20)));
    const bool writeLost = at < 20;
    QStringList prompts{kConfirm, kNotResponding7K4};
    QCOMPARE(r.h.prompts().mid(0, 2), prompts);
    QCOMPARE(r.h.prompts().size(), writeLost ? 3 : 2);
    if (writeLost)
      QVERIFY2(r.h.prompts()[2].contains(
                   QStringLiteral("Register %1: sent %2, holds 0.").arg(43 + kLabelOf[at]).arg(r.value(at))),
               qPrintable(r.h.prompts()[2]));
    QCOMPARE(r.progress[at], qMin(at + 1, 20));
    QCOMPARE(control<QProgressBar>(r.w, "pbaResetLin")->value(), 0);
    for (int i = 0; i < 20; ++i) {
      const QString shown = i < at ? r.value(i) : i == at ? QStringLiteral("0") : QStringLiteral("00000");
      QCOMPARE(control<QLabel>(r.w, "LinBits", kLabelOf[i])->text(), shown);
    }
  }
};

QTEST_MAIN(TestResetLinear)
#include "tst_resetlinear.moc"
