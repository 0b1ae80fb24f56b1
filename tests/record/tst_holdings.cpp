// What the transmitter holds, as the record tells it: each script of
// operations is journalled into a recorder on a real SQLite file, and the
// answer is the same from the session in memory and from the session read
// back from the file.

#include <QTemporaryDir>
#include <QtTest>

#include "record/report/Holdings.h"
#include "record/store/Recorder.h"
#include "support/JournalScript.h"

using comms::tx::LinearTable;

using namespace record::store;
using namespace record::report;

namespace {

// One step of a script, journalled inside the operation before it.
struct Step {
  enum Kind { Op, Read, Write, ReadBack, Snapshot } kind = Op;
  core::journal::Operation op = core::journal::Operation::ReadSettings;
  int reg = 0;
  QString value;
  bool answered = true;  // Write; ReadBack: an answer came
  QString held;          // ReadBack's answer
};

Step op(core::journal::Operation o) { return {Step::Op, o, 0, {}, true, {}}; }
Step read(int reg, const QString& v) { return {Step::Read, {}, reg, v, true, {}}; }
Step writeOf(int reg, const QString& v, bool answered = true) { return {Step::Write, {}, reg, v, answered, {}}; }
Step readBack(int reg, const QString& sent, std::optional<QString> held) {
  return {Step::ReadBack, {}, reg, sent, held.has_value(), held.value_or(QString())};
}
// A completed Read settings of the whole table, every entry `value`.
Step tableRead(const QString& value) { return {Step::Snapshot, {}, 0, value, true, {}}; }

void play(core::journal::IJournal& j, const QList<Step>& steps) {
  bool open = false;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Op:
        if (open) j.operationEnded(core::journal::Outcome::Completed, QString());
        j.operationStarted(s.op);
        open = true;
        break;
      case Step::Read:
        j.registerRead({s.reg, s.value, s.value});
        break;
      case Step::Write:
        j.commandSent({comms::tx::WriteCommand(s.reg, s.value).chopped(1), s.answered,
                       s.answered ? QStringLiteral("OK") : QString(), s.reg, s.value});
        break;
      case Step::ReadBack:
        j.readBack({s.reg, s.value, s.answered ? std::optional(s.held) : std::nullopt});
        break;
      case Step::Snapshot: {
        core::journal::TransmitterSnapshot t;
        for (int i = 0; i < LinearTable::kSize; ++i) t.set(LinearTable::registerAt(i), s.value);
        j.settingsRead(t, true);
        break;
      }
    }
  }
  if (open) j.operationEnded(core::journal::Outcome::Completed, QString());
}

using core::journal::Operation;

}  // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestHoldings : public QObject {
  Q_OBJECT
 private slots:
  // Register 43 after each script: its value ("" unknown), whether only a
  // write that was not read back tells it, and which operation set it.
  void latestEventDecides_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("unconfirmed");
    QTest::addColumn<int>("setBy");
    const auto match = op(Operation::PointMatch);
    QTest::newRow("as read") << QList<Step>{op(Operation::ReadSettings), tableRead("5000")} << "5000" << false << 0;
    QTest::newRow("written and read back") << QList<Step>{op(Operation::ReadSettings), tableRead("5000"), match,
                                                          writeOf(43, "5120"), readBack(43, "5120", "5120")}
                                           << "5120" << false << 1;
    QTest::newRow("read back differing: what it holds")
        << QList<Step>{op(Operation::ReadSettings), tableRead("5000"), match, writeOf(43, "5120"),
                       readBack(43, "5120", "5119")}
        << "5119" << false << 1;
    QTest::newRow("answered, read-back unanswered")
        << QList<Step>{op(Operation::ReadSettings), tableRead("5000"), match, writeOf(43, "5120"),
                       readBack(43, "5120", std::nullopt)}
        << "5120" << true << 1;
    QTest::newRow("unanswered, read-back unanswered: unknown")
        << QList<Step>{op(Operation::ReadSettings), tableRead("5000"), match, writeOf(43, "5120", false),
                       readBack(43, "5120", std::nullopt)}
        << "" << false << 1;
    QTest::newRow("not reached: the read stands")
        << QList<Step>{op(Operation::ReadSettings), tableRead("5000"), match, writeOf(48, "5050", false),
                       readBack(43, "", std::nullopt)}
        << "5000" << false << 0;
    QTest::newRow("a read after an unconfirmed write")
        << QList<Step>{match, writeOf(43, "5120"), readBack(43, "5120", std::nullopt), op(Operation::ReadSettings),
                       tableRead("5121")}
        << "5121" << false << 1;
    // A Reset reads what it does not know before writing: the writes win.
    QTest::newRow("reset reads first, then writes")
        << QList<Step>{op(Operation::ResetTable), read(43, "7000"), writeOf(43, "5000"), readBack(43, "5000", "5000")}
        << "5000" << false << 0;
    // A Restore reads, then writes the recorded value back: the match's
    // point is restored away.
    QTest::newRow("match, then restore") << QList<Step>{op(Operation::ReadSettings),
                                                        tableRead("5000"),
                                                        match,
                                                        writeOf(43, "5120"),
                                                        readBack(43, "5120", "5120"),
                                                        op(Operation::Restore),
                                                        read(43, "5120"),
                                                        writeOf(43, "5000"),
                                                        readBack(43, "5000", "5000")}
                                         << "5000" << false << 2;
  }
  void latestEventDecides() {
    QFETCH(QList<Step>, steps);
    QFETCH(QString, value);
    QFETCH(bool, unconfirmed);
    QFETCH(int, setBy);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, {}));
    play(rec, steps);
    const QString uid = rec.session().info.uid;
    const SessionRecord memory = rec.session();
    rec.endSession();
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const std::optional<SessionRecord> disk = store.sessions().loadUid(uid);
    QVERIFY(disk);
    for (const SessionRecord* s : {&memory, &*disk}) {
      const Holdings held = transmitterHolds(*s);
      QCOMPARE(held.value(43).value_or(QString()), value);
      QCOMPARE(held.unconfirmed(43), unconfirmed);
      QVERIFY(held.at(43));
      QCOMPARE(held.at(43)->operation, std::size_t(setBy));
      QCOMPARE(held.setBy(*s, 43), &s->operations[size_t(setBy)]);
      // The snapshot carries the same.
      QCOMPARE(held.snapshot().value(43).value_or(QString()), value);
    }
    // Before the last operation, the answer is the one of the session so far.
    const Holdings before = transmitterHolds(memory, memory.operations.size() - 1);
    QVERIFY(!before.at(43) || before.at(43)->operation < memory.operations.size() - 1);
  }
};

QTEST_MAIN(TestHoldings)
#include "tst_holdings.moc"
