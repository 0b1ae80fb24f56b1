// Writes that can be trusted, end to end against the simulator: the values
// held before a write group, the read-back after it, what the operator is
// told and what the grid shows when a write was not kept, and a recorded
// table written back.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "core/Operations.h"
#include "core/Restore.h"
#include "record/report/PointResults.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"
#include "window/dialogs/RestoreDialog.h"
#include "window/record/RecordTab.h"

using comms::tx::LinearTable;

using sim::Instr;
using namespace box;
using core::journal::Operation;
using core::journal::Outcome;

namespace {

// A station whose session is recorded in a private file.
struct Recorded {
  QTemporaryDir dir;
  record::store::Recorder recorder;
  std::unique_ptr<SimStation> s;
  Recorded() {
    recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {});
    SimStationOptions options;
    options.recorder = &recorder;
    s = std::make_unique<SimStation>(options);
  }
  const record::store::OperationRecord& last() const { return recorder.session().operations.back(); }
};

QStringList grid(const SimStation& s) {
  QStringList shown;
  for (const QLabel* l : controls<QLabel>(*s.w, "LinBits", 20)) shown << l->text();
  return shown;
}

QString lastBox(const SimStation& s) { return s.messages.isEmpty() ? QString() : s.messages.last().prompt; }

}  // namespace

class TestWritesE2E : public QObject {
  Q_OBJECT
 private slots:
  // The transmitter answers every write "OK" and stores nothing: the
  // read-back names each register that kept its old value, and the grid
  // shows that value.
  void aWriteTheTransmitterIgnores_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("named");  // "Register nn: sent v, holds w."
    QTest::addColumn<QString>("kept");       // the registers that happen to hold what was sent
    QTest::newRow("match") << Op::Match
                           << QStringList{"Register 43: sent %1, holds 4300.", "Register 53: sent %1, holds 5300."}
                           << "Registers 48, 58 hold what was sent.";
    QTest::newRow("reset") << Op::Reset
                           << QStringList{"Register 43: sent 5000, holds 4300.", "Register 62: sent 25000, holds 6200."}
                           << "";
  }
  void aWriteTheTransmitterIgnores() {
    QFETCH(Op, op);
    QFETCH(QStringList, named);
    QFETCH(QString, kept);
    SimStation s;
    QVERIFY2(s.started, qPrintable(s.error));
    for (int reg = 43; reg <= 62; ++reg) QVERIFY(s.sim.setRegister(reg, QString::number(reg * 100)));
    QVERIFY(s.sim.setRegister(48, QStringLiteral("5000")));  // what the match's Y bits will be
    QVERIFY(s.sim.setRegister(58, QStringLiteral("5000")));
    QVERIFY(s.prepare());
    const QStringList before = grid(s);
    const auto registers = s.sim.registers();
    s.sim.setStoreNothing(true);
    s.run(op);

    QString problem = BoxProblem(s, {op == Op::Match ? kSetFlow : kConfirm, kNotKept});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString x = control<QLabel>(*s.w, "strXBits", 0)->text();
    for (const QString& n : named)
      QVERIFY2(lastBox(s).contains(n.contains(u'%') ? n.arg(x) : n), qPrintable(lastBox(s)));
    QVERIFY2(lastBox(s).contains(kept), qPrintable(lastBox(s)));
    QCOMPARE(s.messages.last().title, QStringLiteral("WRITE NOT KEPT!"));
    QCOMPARE(s.sim.registers(), registers);
    QCOMPARE(grid(s), before);  // the grid shows what the transmitter holds
    QVERIFY(s.sim.received(Instr::Transmitter)
                .endsWith(op == Op::Match ? "!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r"
                                          : "!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r!VE 44\r"
                                            "!VE 49\r!VE 54\r!VE 59\r!VE 45\r!VE 50\r"
                                            "!VE 55\r!VE 60\r!VE 46\r!VE 51\r!VE 56\r"
                                            "!VE 61\r!VE 47\r!VE 52\r!VE 57\r!VE 62\r"));
  }

  // Silent at the second of a point's four writes: nothing more is sent,
  // the read-back shows which register changed, and nothing claims success.
  void silentAtThePointsSecondWrite() {
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    s.sim.setFlow(306);  // Y bits 5100, not the 5000 already there
    s.port7K4.beforeWrite = [&](int i, const QString&) { s.sim.setSilent(Instr::Transmitter, i == 3); };
    s.run(Op::Match);

    QString problem = BoxProblem(s, {kSetFlow, kNo7K4, kNotKept});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString x = control<QLabel>(*s.w, "strXBits", 0)->text();
    QCOMPARE(s.sim.received(Instr::Transmitter),
             "!M\r!M\r!SE 43 " + x.toLatin1() + "\r!SE 48 5100\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r");
    for (const char* part :
         {"Register 48: sent 5100, holds 5000.", "Register 53: not sent (the writes stopped), holds 5000.",
          "Register 58: not sent (the writes stopped), holds 5000.", "Register 43 holds what was sent."})
      QVERIFY2(lastBox(s).contains(QLatin1String(part)), qPrintable(lastBox(s)));
    QCOMPARE(s.sim.registerValue(43), x);
    QCOMPARE(s.sim.registerValue(48), QStringLiteral("5000"));
    QCOMPARE(grid(s).mid(0, 1), QStringList{x});
    for (int i : {5, 10, 15}) QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), QStringLiteral("5000"));

    // The record: the copy before, the read-back, and no success.
    const record::store::OperationRecord& op = r.last();
    QCOMPARE(op.kind, Operation::PointMatch);
    QCOMPARE(op.outcome, std::optional(Outcome::SilentTransmitter));
    QVERIFY(op.before);
    for (int reg : {43, 48, 53, 58}) QCOMPARE(op.before->value(reg), std::optional<QString>("5000"));
    QCOMPARE(op.readBacks.size(), std::size_t(4));
    QCOMPARE(op.readBacks[1].sent, QStringLiteral("5100"));
    QCOMPARE(op.readBacks[1].held, std::optional<QString>("5000"));
    QCOMPARE(op.readBacks[2].sent, QString());  // not sent
    // As left on the Record tab: what the read-back found.
    const auto rows = record::report::pointResults(r.recorder.session());
    QCOMPARE(rows[0].leftX, std::optional(x.toDouble()));
    QCOMPARE(rows[0].leftY, std::optional(5000.0));
    QVERIFY(!rows[0].leftWritten);
  }

  // Reset with no Read settings before it: the table is read first and is
  // in the record as the copy, then the defaults are written and checked.
  void resetWithoutAnEarlierRead() {
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    for (int reg = 43; reg <= 62; ++reg) QVERIFY(s.sim.setRegister(reg, QString::number(reg * 100)));
    s.sim.clearLog();
    s.run(Op::Reset);

    QString problem = BoxProblem(s, {kConfirm});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(s.sim.received(Instr::Transmitter).startsWith("!VE 43\r!VE 44\r!VE 45\r"));
    const record::store::OperationRecord& op = r.last();
    QCOMPARE(op.kind, Operation::ResetTable);
    QCOMPARE(op.outcome, std::optional(Outcome::Completed));
    QCOMPARE(op.reads.size(), std::size_t(20));
    QVERIFY(op.before);
    QCOMPARE(op.readBacks.size(), std::size_t(20));
    for (int i = 0; i < 20; ++i) {
      QCOMPARE(op.before->value(LinearTable::registerAt(int(std::size_t(i)))),
               std::optional(QString::number((43 + i) * 100)));
      const QString value = QString::number(5000 * (i % 5 + 1));
      QCOMPARE(s.sim.registerValue(43 + i), value);
      QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), value);
    }
    for (const auto& rb : op.readBacks) QCOMPARE(rb.held, std::optional(rb.sent));
    // Also what the store keeps.
    const auto disk = r.recorder.finishedStore().sessions().loadUid(r.recorder.session().info.uid);
    QVERIFY(disk);
    QCOMPARE(*disk->operations.back().before, *op.before);
    QCOMPARE(disk->operations.back().readBacks.size(), std::size_t(20));

    // The read-back is this session's knowledge: the next reset reads
    // nothing first, unless the transmitter's port was chosen again.
    s.forget();
    s.run(Op::Reset);
    QVERIFY(s.sim.received(Instr::Transmitter).startsWith("!SE 43  5000\r"));
    emit control<QComboBox>(*s.w, "Comm7K4")->activated(control<QComboBox>(*s.w, "Comm7K4")->currentIndex());
    s.forget();
    s.run(Op::Reset);
    QVERIFY(s.sim.received(Instr::Transmitter).startsWith("!VE 43\r"));
  }

  // A calibration undone: the table (and a changed gain) as first found,
  // written back after a match and a Reset, and checked by the read-back.
  void restoreTheAsFoundAfterAReset() {
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    for (int reg = 43; reg <= 62; ++reg) QVERIFY(s.sim.setRegister(reg, QString::number(reg * 100 + 7)));
    QVERIFY(s.prepare());
    const auto asFound = s.sim.registers();
    s.run(Op::Match);
    s.run(Op::Reset);
    QVERIFY(s.sim.setRegister(30, QStringLiteral("9876")));  // the gain changed as well
    s.forget();

    QVERIFY(r.recorder.session().asFound);
    QList<core::RestoreLine> shown;
    core::Restore(s.w->station(), *r.recorder.session().asFound, [&](const QList<core::RestoreLine>& lines) {
      shown = lines;
      return true;
    });

    // The side-by-side: every register the restore can write, as it stands
    // and as recorded; the gain and the whole table differ.
    QCOMPARE(shown.size(), core::RestorableRegisters().size());
    int differing = 0;
    for (const core::RestoreLine& l : shown) differing += l.differs();
    QCOMPARE(differing, 21);
    QCOMPARE(s.sim.registers(), asFound);
    const QByteArray wire = s.sim.received(Instr::Transmitter);
    QVERIFY(wire.contains("!SE 30 10000\r!SE 43 4307\r"));
    QVERIFY(wire.contains("!SE 62 6207\r!SU\r!SC\r!VE 30\r!VE 43\r"));
    QString problem = BoxProblem(s, {literal("RESTORED: The VKR7K4 holds the recorded values again: 21 registers "
                                             "written and read back.")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (int i = 0; i < 20; ++i)
      QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), QString::number((43 + i) * 100 + 7));
    QCOMPARE(control<QLabel>(*s.w, "dblGain")->text(), QStringLiteral("1.0000"));  // refreshed

    const record::store::OperationRecord& op = r.last();
    QCOMPARE(op.kind, Operation::Restore);
    QCOMPARE(op.outcome, std::optional(Outcome::Completed));
    QCOMPARE(op.readBacks.size(), std::size_t(21));
    for (const auto& rb : op.readBacks) QCOMPARE(rb.held, std::optional(rb.sent));
    QCOMPARE(op.before->value(comms::tx::kRegGain), std::optional<QString>("9876"));

    // Run again, there is nothing left to write.
    s.forget();
    core::Restore(s.w->station(), *r.recorder.session().asFound, [](const QList<core::RestoreLine>&) { return true; });
    QVERIFY(!s.sim.received(Instr::Transmitter).contains("!SE"));
    QVERIFY2(lastBox(s).contains("already holds"), qPrintable(lastBox(s)));
  }

  // "Restore…" on the Calibration Record tab: the snapshots to choose
  // from, the side-by-side before and after the present values are read,
  // and a cancel at the last step that writes nothing.
  void restoreThroughTheRecordTab() {
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    for (int reg = 43; reg <= 62; ++reg) QVERIFY(s.sim.setRegister(reg, QString::number(reg * 100 + 7)));
    QVERIFY(s.prepare());
    const auto asFound = s.sim.registers();
    s.run(Op::Match);
    const QString x = control<QLabel>(*s.w, "strXBits", 0)->text();
    s.forget();

    QStringList captions;
    QList<QStringList> compared;  // rows of each dialog that bolds a difference
    bool confirm = false;
    s.w->setDialogSeam([&](QDialog& d) {
      auto& dialog = static_cast<window::RestoreDialog&>(d);
      const auto* table = control<QTableWidget>(dialog, "tblCompare");
      QStringList rows;
      for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->font().bold())
          rows << table->item(row, 0)->text() + ": " + table->item(row, 1)->text() + " -> " +
                      table->item(row, 2)->text();
      compared << rows;
      // Only the choosing dialog has the list.
      if (const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lstSnapshots"))) {
        for (int i = 0; i < list->count(); ++i) captions << list->item(i)->text();
        dialog.choose(int(captions.indexOf(QRegularExpression("^As found, this session.*"))));
        return true;
      }
      return confirm;
    });

    control<QPushButton>(*s.w, "btnRestore")->click();  // cancelled at the confirmation
    QCOMPARE(captions.size(), 2);
    QVERIFY2(captions[1].startsWith("Before the match of +20 %"), qPrintable(captions.join('\n')));
    const QStringList expected = {"43: " + x + " -> 4307", "53: " + x + " -> 5307", "48: 5000 -> 4807",
                                  "58: 5000 -> 5807"};
    for (const QStringList& rows : compared) {
      QCOMPARE(rows.size(), 4);
      for (const QString& e : expected) QVERIFY2(rows.contains(e), qPrintable(rows.join('\n')));
    }
    QCOMPARE(compared.size(), 2);
    QVERIFY(!s.sim.received(Instr::Transmitter).contains("!SE"));
    QCOMPARE(r.last().outcome, std::optional(Outcome::Refused));

    confirm = true;
    control<QPushButton>(*s.w, "btnRestore")->click();
    QCOMPARE(s.sim.registers(), asFound);
    QCOMPARE(control<QLabel>(*s.w, "LinBits", 0)->text(), QStringLiteral("4307"));
    QCOMPARE(s.messages.last().title, QStringLiteral("RESTORED"));
    QCOMPARE(r.last().outcome, std::optional(Outcome::Completed));
  }

  // The earlier sessions of the same serial offer their as-found and
  // as-left; another transmitter's do not appear.
  void anEarlierSessionOfTheSameSerialCanBeChosen() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    record::store::Recorder recorder;
    for (const char* serial : {"7K4-0042", "7K4-0099"}) {
      QVERIFY(recorder.beginSession(path, {}));
      SimStationOptions options;
      options.recorder = &recorder;
      SimStation s(options);
      QVERIFY2(s.started, qPrintable(s.error));
      record::store::Identity id;
      id.serial = QString::fromLatin1(serial);
      recorder.setIdentity(id);
      QVERIFY(s.prepare());
      recorder.endSession();
    }
    QVERIFY(recorder.beginSession(path, {}));
    record::store::Identity id;
    id.serial = QStringLiteral("7K4-0042");
    recorder.setIdentity(id);
    const std::vector<window::RestoreChoice> choices =
        window::RestoreChoices(recorder.session(), &recorder.finishedStore());
    QCOMPARE(choices.size(), std::size_t(2));
    QVERIFY2(choices[0].caption.startsWith("As found, session of "), qPrintable(choices[0].caption));
    QVERIFY2(choices[1].caption.startsWith("As left, session of "), qPrintable(choices[1].caption));
    QCOMPARE(choices[0].snapshot.value(LinearTable::registerAt(int(0))), std::optional<QString>("5000"));
  }

  // Zero: the record notes whether the transmitter confirmed it; the
  // window shows its box only then.
  // A dead pressure cell stuck at 37 X bits at +20 %: the point passes the
  // window and the sign, but 37 is far from the 5000 the table leads one to
  // expect. Not confirmed, nothing is written, and the record keeps the run
  // and why, on disk too.
  void aCellStuckAt37BitsWritesNothing() {
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    sim::Curve dead = s.sim.curve();
    dead.stuck = 37;
    s.sim.setCurve(dead);
    const auto registers = s.sim.registers();
    s.answer = [](const window::MessageBoxRequest& m) { return m.title != QLatin1String("CHECK X BITS!"); };
    s.run(Op::Match);

    const QString check = literal(QStringLiteral(
        "CHECK X BITS!: The VKR7K4 gives 37 X bits for + 20% (Y bits 5000), where its range and table lead one "
        "to expect about 5000."));
    QString problem = BoxProblem(s, {kSetFlow, check + QStringLiteral(".*")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(s.sim.received(Instr::Transmitter), QByteArrayLiteral("!M\r!M\r"));
    QCOMPARE(s.sim.registers(), registers);
    QCOMPARE(control<QLabel>(*s.w, "strXBits", 0)->text(), QStringLiteral(" ----------"));

    const auto disk = r.recorder.finishedStore().sessions().loadUid(r.recorder.session().info.uid);
    QVERIFY(disk);
    const record::store::OperationRecord& op = disk->operations.back();
    QCOMPARE(op.kind, Operation::PointMatch);
    QCOMPARE(op.outcome, std::optional(Outcome::Rejected));
    QVERIFY2(op.message.contains(QLatin1String("gives 37 X bits")), qPrintable(op.message));
    QVERIFY(op.match && op.match->end);
    QCOMPARE(op.match->end->result, core::journal::MatchResult::RefusedUnconfirmed);
    QCOMPARE(op.match->end->averageX, QStringLiteral("37"));
    QCOMPARE(op.match->readings.size(), std::size_t(2));
    QVERIFY(!op.written);
  }

  void zeroIsRecordedConfirmedOrNot_data() {
    QTest::addColumn<int>("fault");  // 0 none, 1 junk before the echo, 2 silent
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("boxes");
    QTest::newRow("confirmed") << 0 << Outcome::Completed << 1;
    QTest::newRow("another echo") << 1 << Outcome::BadReply << 0;
    QTest::newRow("no answer") << 2 << Outcome::SilentTransmitter << 1;
  }
  void zeroIsRecordedConfirmedOrNot() {
    QFETCH(int, fault);
    QFETCH(Outcome, outcome);
    QFETCH(int, boxes);
    Recorded r;
    SimStation& s = *r.s;
    QVERIFY2(s.started, qPrintable(s.error));
    if (fault == 1) s.sim.setGarbage(Instr::Transmitter, true);
    if (fault == 2) s.sim.setSilent(Instr::Transmitter, true);
    s.run(Op::Zero);
    QCOMPARE(s.messages.size(), boxes);
    if (fault == 0) QCOMPARE(s.messages[0].title, QStringLiteral("DEVICE ZEROED"));
    const record::store::OperationRecord& op = r.last();
    QCOMPARE(op.kind, Operation::Zero);
    QCOMPARE(op.outcome, std::optional(outcome));
    QCOMPARE(op.commands.size(), std::size_t(1));
    QCOMPARE(op.commands[0].answered, fault != 2);
  }
};

QTEST_MAIN(TestWritesE2E)
#include "tst_writes_e2e.moc"
