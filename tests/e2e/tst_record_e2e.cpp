// The calibration record kept by the running window against the simulated
// instruments: the same bytes on both wires with the record on as off; what
// the record holds of each operation, in memory and on disk alike; the
// Record tab after a matched point; and a program killed mid-run.

#include <signal.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/PointResults.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using comms::tx::LinearTable;

using core::journal::Operation;
using core::journal::Outcome;
using sim::Instr;

namespace {

// Read settings, ZERO, SET +20 % (5 readings), Reset, Read settings again:
// what each instrument received, in order.
struct Wires {
  QByteArray transmitter;
  QByteArray meter;
  QStringList boxes;
};

Wires runTheDay(SimStation& s) {
  s.run(Op::ReadSettings);
  control<QComboBox>(*s.w, "lst7K4Averages")->setCurrentIndex(4);  // 5 readings
  control<QComboBox>(*s.w, "lstFlowTol")->setCurrentIndex(9);      // 1.0 %
  s.sim.setFlow(300);
  s.run(Op::Zero);
  s.run(Op::Match);
  s.run(Op::Reset);
  s.run(Op::ReadSettings);
  return {s.sim.received(Instr::Transmitter), s.sim.received(Instr::Meter), s.boxes()};
}

QString tableCell(const window::RecordWindow& window, int row, int column) {
  const QTableWidgetItem* item = control<QTableWidget>(window, "tblWindowPoints")->item(row, column);
  return item ? item->text() : QString();
}

QLineSeries* series(QChart* chart, const QString& name) {
  for (QAbstractSeries* s : chart->series())
    if (s->name() == name) return qobject_cast<QLineSeries*>(s);
  return nullptr;
}

}  // namespace

class TestRecordE2E : public QObject {
  Q_OBJECT
 private slots:
  void theRecordChangesNothingOnTheWire() {
    Wires off;
    {
      SimStation s;
      QVERIFY2(s.started, qPrintable(s.error));
      off = runTheDay(s);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    record::store::Recorder recorder;
    record::store::SessionInfo info;
    info.host = QStringLiteral("rig-3");
    QVERIFY(recorder.beginSession(path, info));
    SimStationOptions options;
    options.recorder = &recorder;
    SimStation s(options);
    QVERIFY2(s.started, qPrintable(s.error));
    const Wires on = runTheDay(s);

    QCOMPARE(on.transmitter, off.transmitter);
    QCOMPARE(on.meter, off.meter);
    QCOMPARE(on.boxes, off.boxes);  // and the record told the operator nothing
    QVERIFY(off.transmitter.contains("!SE 43 ") && off.meter == "TTTTT");

    // The ports the instruments were on, with the devices they opened.
    const record::store::SessionRecord& mem = recorder.session();
    QCOMPARE(mem.info.com7K4, 1);
    QCOMPARE(mem.info.com9M2, 2);
    QCOMPARE(mem.info.path7K4, s.sim.hostPath(Instr::Transmitter));
    QCOMPARE(mem.info.path9M2, s.sim.hostPath(Instr::Meter));

    // What the record holds, in memory and read back from the file alike.
    const auto disk = recorder.finishedStore().sessions().loadUid(mem.info.uid);
    QVERIFY(disk);
    for (const record::store::SessionRecord* r : {&mem, &*disk}) {
      QCOMPARE(r->operations.size(), std::size_t(5));
      const Operation kinds[] = {Operation::ReadSettings, Operation::Zero, Operation::PointMatch, Operation::ResetTable,
                                 Operation::ReadSettings};
      for (int i = 0; i < 5; ++i) {
        QCOMPARE(r->operations[i].kind, kinds[i]);
        QCOMPARE(r->operations[i].outcome, std::optional(Outcome::Completed));
      }
      // Read settings: every register as received, 30 of them.
      QCOMPARE(r->operations[0].reads.size(), std::size_t(30));
      // Zero: its one command, answered by the echo.
      QCOMPARE(r->operations[1].commands.size(), std::size_t(1));
      QVERIFY(r->operations[1].commands[0].answered);
      // The match: every reading, the averages, the writes answered.
      const record::store::MatchRun& run = *r->operations[2].match;
      QCOMPARE(run.setup.row, 0);
      QCOMPARE(run.setup.readings, 5);
      QCOMPARE(run.readings.size(), std::size_t(5));
      for (const auto& reading : run.readings) QCOMPARE(reading.flow, 300.0);
      QCOMPARE(run.end->result, core::journal::MatchResult::Accepted);
      QCOMPARE(run.stats->count, 5);
      QCOMPARE(*run.stats->stdDev, 0.0);
      QVERIFY(!run.unsteady);
      QVERIFY(r->operations[2].commands.size() >= 4);
      for (const auto& c : r->operations[2].commands) QVERIFY2(c.answered, qPrintable(c.command));
      // The match's registers read back, each holding what was sent.
      QCOMPARE(r->operations[2].readBacks.size(), std::size_t(4));
      for (const auto& rb : r->operations[2].readBacks) QCOMPARE(rb.held, std::optional(rb.sent));
      // Reset: the table as it stood, the first read's with the matched
      // point as read back, and the default table.
      const record::store::OperationRecord& reset = r->operations[3];
      QVERIFY(reset.before && reset.written);
      auto table = *r->asFound;
      for (const auto& rb : r->operations[2].readBacks) table.set(rb.reg, rb.held);
      for (int i = 0; i < LinearTable::kSize; ++i)
        QCOMPARE(reset.before->value(LinearTable::registerAt(i)), table.value(LinearTable::registerAt(i)));
      QVERIFY(!reset.before->value(comms::tx::kRegGain));  // only the table, which it overwrites
      for (int e = 0; e < 20; ++e)
        QCOMPARE(reset.written->value(LinearTable::registerAt(e)), r->asLeft->value(LinearTable::registerAt(e)));
    }
    QVERIFY(!disk->info.end && !disk->info.interrupted && !disk->info.incomplete);
    // Row 0 as left: what the last read found after the Reset, not the
    // match's writes before it.
    const auto rows = record::report::pointResults(mem);
    QCOMPARE(rows[0].leftX, record::report::tableValue(mem.operations[3].written, 0));
    QVERIFY(!rows[0].leftWritten);

    // The Record tab, which the window shows after the three, and the
    // Verify tab after it.
    auto* SSTab1 = control<QTabWidget>(*s.w, "SSTab1");
    QCOMPARE(SSTab1->count(), 5);
    QCOMPARE(SSTab1->tabText(3), QStringLiteral("Calibration Record"));
    QCOMPARE(SSTab1->tabText(4), QStringLiteral("Verify"));
    window::RecordTab& tab = *control<window::RecordTab>(*s.w, "recordTab");
    SSTab1->setCurrentIndex(3);
    QCOMPARE(control<QTableWidget>(tab, "tblRecordSummary")->item(0, window::RecordTab::Match)->text(),
             QStringLiteral("Accepted"));
    const window::RecordWindow& window = *tab.openRecordWindow();
    QCOMPARE(tableCell(window, 0, window::RecordWindow::AvgFlow), QStringLiteral("300.00"));
    QCOMPARE(tableCell(window, 0, window::RecordWindow::Count), QStringLiteral("5"));
    QCOMPARE(tableCell(window, 0, window::RecordWindow::Result), QStringLiteral("Accepted"));
    QCOMPARE(tableCell(window, 0, window::RecordWindow::ErrorFs), QStringLiteral("0.000"));
    QCOMPARE(tab.selectedRow(), 0);
    QCOMPARE(series(control<QChartView>(window, "chtWindowRun")->chart(), QStringLiteral("Flow"))->count(), 5);
  }

  // A record that cannot be kept: the window tells once, in its own box,
  // and the work goes on as without a record.
  void aStoreThatCannotBeMadeIsToldOnce() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    record::store::Recorder recorder;
    QVERIFY(!recorder.beginSession(dir.filePath(QStringLiteral("data/record.sqlite")), {}));
    SimStationOptions options;
    options.recorder = &recorder;
    SimStation s(options);
    QVERIFY2(s.started, qPrintable(s.error));
    QTRY_COMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[0].title, record::store::kRecordMessageTitle);
    QVERIFY2(s.messages[0].prompt.contains(QStringLiteral("not recorded")), qPrintable(s.messages[0].prompt));
    s.forget();
    QVERIFY(s.prepare(2));
    s.run(Op::Match);
    QCoreApplication::processEvents();
    QCOMPARE(BoxProblem(s, box::clean(Op::Match)), QString());
    QCOMPARE(control<QLabel>(*s.w, "strActFlow", 0)->text(), QStringLiteral("300"));
    QVERIFY(control<QLabel>(*control<window::RecordTab>(*s.w, "recordTab"), "lblRecordState")
                ->text()
                .contains(QStringLiteral("not recorded")));
    QCOMPARE(recorder.session().operations.size(), std::size_t(2));  // still kept in memory for the tab
  }

  // Killed with SIGKILL in the middle of a run: every reading stored so far
  // is in the file, and the next start finds the session interrupted. So
  // too when the record's log file was taken away before the kill.
  void aKilledProgramLosesNoStoredReading_data() {
    QTest::addColumn<int>("removeLogAt");  // 0: never
    QTest::addColumn<int>("killAt");
    QTest::newRow("killed") << 0 << 3;
    QTest::newRow("its log taken away, then killed") << 2 << 6;
  }
  void aKilledProgramLosesNoStoredReading() {
    QFETCH(int, removeLogAt);
    QFETCH(int, killAt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray out;
    int stored = 0;
    bool removed = false;
    connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
      out += child.readAllStandardOutput();
      for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("STORED ")) stored = std::max(stored, line.mid(7).toInt());
      if (removeLogAt > 0 && stored >= removeLogAt && !removed) removed = QFile::remove(path + QStringLiteral("-wal"));
      if (stored >= killAt && child.state() == QProcess::Running) ::kill(pid_t(child.processId()), SIGKILL);
    });
    child.start(QStringLiteral(VKR_RECORD_KILL_CHILD), {path});
    QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(30000), out.constData());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(stored >= killAt, out.constData());
    QCOMPARE(removed, removeLogAt > 0);

    record::store::Recorder next;
    QVERIFY(next.beginSession(path, {}));
    const auto list = next.finishedStore().sessions().list();
    QCOMPARE(list.size(), std::size_t(2));
    QVERIFY(!list[0].interrupted);
    QVERIFY(list[1].interrupted);
    const auto killed = next.finishedStore().sessions().load(list[1].id);
    QVERIFY(killed && killed->info.interrupted && !killed->info.end);
    const record::store::OperationRecord& op = killed->operations.back();
    QCOMPARE(op.kind, Operation::PointMatch);
    QVERIFY(!op.outcome && !op.end && op.match && !op.match->end);
    // The readings reported stored, in order, none lost, none half-kept.
    const auto& readings = op.match->readings;
    QVERIFY2(int(readings.size()) >= stored, qPrintable(QString::number(readings.size())));
    for (std::size_t i = 0; i < readings.size(); ++i) {
      QCOMPARE(readings[i].index, int(i) + 1);
      QCOMPARE(readings[i].flow, 300.0);
      QVERIFY(readings[i].time.isValid() && !readings[i].transmitterReply.isEmpty());
    }
  }
};

QTEST_MAIN(TestRecordE2E)
#include "tst_record_e2e.moc"
