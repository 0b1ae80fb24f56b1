// The Calibration Record tab with the lab database on a real PostgreSQL
// server that the test starts: which store is in use and how many rows
// wait, while the server is up, down and back; the outage told once, after
// the operation; and the other rigs' sessions of the serial in the history.

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "record/lab/LabLink.h"
#include "record/lab/LabRecord.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/JournalScript.h"
#include "support/MemorySettingsStore.h"
#include "support/PgServer.h"
#include "window/record/HistoryXBits.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using namespace record::store;
using namespace record::lab;

namespace {

SessionInfo rigInfo(const QString& host) {
  SessionInfo i;
  i.host = host;
  i.osUser = QStringLiteral("jo");
  i.version = QStringLiteral("1.2");
  return i;
}

Identity serial(const QString& s) {
  Identity id;
  id.serial = s;
  return id;
}

void match(Recorder& rec) {
  journalscript::matchRun(rec, journalscript::setupRow0(3), {200, 201, 199}, core::journal::MatchResult::Accepted);
}

struct Told {
  QStringList texts;
  // Whether an operation was under way when the text reached the operator.
  bool duringOperation = false;
};

}  // namespace

class TestRecordTabLab : public QObject {
  Q_OBJECT
  std::unique_ptr<PgServer> server_;

 private slots:
  void initTestCase() {
    server_ = std::make_unique<PgServer>();
    PG_SERVER_REQUIRED(*server_);
  }
  void init() { QCOMPARE(server_->nextTest(true), QString()); }
  void cleanupTestCase() { server_.reset(); }

  // Up, down in the middle of the work, back: the tab counts the rows that
  // wait and says why in red; the operator is told once, never inside an
  // operation; at the end nothing waits.
  void rowsWaitingShownWhileTheServerIsAway() {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    Recorder rec;
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), rigInfo(QStringLiteral("rig-a"))));
    Told told;
    bool inOperation = false;
    LabRecord lab(
        rec, server_->uri(),
        [&](const QString& text, const QString&) {
          told.texts << text;
          told.duringOperation |= inOperation;
        },
        LabSync::Options{50, 200});
    QVERIFY(lab.active());
    window::RecordTab tab(&settings);
    tab.setRecorder(&rec);
    tab.setLab(&lab);
    auto* lblStore = control<QLabel>(tab, "lblStore");
    QTRY_VERIFY_WITH_TIMEOUT(lblStore->text().endsWith(QLatin1String(": every row sent.")), 10000);
    QVERIFY2(lblStore->text().startsWith(QStringLiteral("Lab database postgresql://calib@/")),
             qPrintable(lblStore->text()));
    // In full on hovering: the local file too, and the count.
    QVERIFY(lblStore->toolTip().contains(dir.filePath(QStringLiteral("record.sqlite"))));
    QVERIFY(lblStore->toolTip().contains(QLatin1String("Rows waiting to be sent: 0.")));
    QVERIFY(lblStore->styleSheet().isEmpty());

    QVERIFY(server_->stop());
    journalscript::matchRun(rec, journalscript::setupRow0(3), {200, 201, 199}, core::journal::MatchResult::Accepted,
                            [&](int) {
                              inOperation = true;
                              QCoreApplication::processEvents();  // the network never holds a reading up
                            });
    inOperation = false;
    QTRY_VERIFY_WITH_TIMEOUT(lblStore->text().endsWith(QLatin1String("(the server cannot be reached).")), 10000);
    const QRegularExpressionMatch away =
        QRegularExpression(QStringLiteral(": ([1-9]\\d*) rows? waiting")).match(lblStore->text());
    QVERIFY2(away.hasMatch(), qPrintable(lblStore->text()));
    const QString full = lblStore->toolTip();
    QVERIFY2(full.contains(QStringLiteral("Rows waiting to be sent: %1.").arg(away.captured(1))), qPrintable(full));
    QVERIFY2(full.contains(QLatin1String("The record is kept on this computer")), qPrintable(full));
    QVERIFY(lblStore->styleSheet().contains(QLatin1String("color")));
    QTRY_COMPARE_WITH_TIMEOUT(told.texts.size(), 1, 5000);
    QVERIFY2(told.texts[0].contains(QLatin1String("cannot be reached")), qPrintable(told.texts[0]));
    match(rec);  // more work while it is away: still told once
    QTest::qWait(300);
    QCOMPARE(told.texts.size(), 1);
    QVERIFY(!told.duringOperation);

    QVERIFY(server_->start());
    QTRY_VERIFY_WITH_TIMEOUT(lblStore->text().endsWith(QLatin1String(": every row sent.")), 10000);
    QVERIFY(lblStore->styleSheet().isEmpty());
    QCOMPARE(server_->value(QStringLiteral("SELECT count(*) FROM readings")).toInt(), 6);
    QCOMPARE(told.texts.size(), 1);
  }

  // Another rig's session of the serial, only on the server, joins the
  // history beside this computer's own; only this computer's can be opened.
  void historyHoldsTheOtherRigs() {
    QTemporaryDir dir;
    const QString here = dir.filePath(QStringLiteral("here.sqlite"));
    {
      Recorder earlier;
      QVERIFY(earlier.beginSession(here, rigInfo(QStringLiteral("rig-a"))));
      earlier.setIdentity(serial(QStringLiteral("SN-7")));
      match(earlier);
    }
    {
      const QString there = dir.filePath(QStringLiteral("there.sqlite"));
      Recorder other;
      QVERIFY(other.beginSession(there, rigInfo(QStringLiteral("rig-b"))));
      other.setIdentity(serial(QStringLiteral("SN-7")));
      match(other);
      match(other);
      other.endSession();
      LabLink link(there, *parseLabUri(server_->uri()).target);
      QVERIFY2(link.sendWaiting(), qPrintable(link.problem().text));
    }
    MemorySettingsStore settings;
    Recorder rec;
    QVERIFY(rec.beginSession(here, rigInfo(QStringLiteral("rig-a"))));
    LabRecord lab(rec, server_->uri(), {}, LabSync::Options{50, 200});
    window::RecordTab tab(&settings);
    tab.show();  // the operator looks at it: it follows each change
    new window::HistoryXBits(&tab);
    tab.setRecorder(&rec);
    tab.setLab(&lab);
    rec.setIdentity(serial(QStringLiteral("SN-7")));
    auto* lstHistory = control<QListWidget>(*tab.recordWindow(), "lstHistory");
    QTRY_COMPARE_WITH_TIMEOUT(lstHistory->count(), 2, 10000);
    QStringList lines;
    for (int i = 0; i < lstHistory->count(); ++i) lines << lstHistory->item(i)->text();
    const int theirs = lines.indexOf(QRegularExpression(QStringLiteral(".*rig-b.*")));
    const int ours = 1 - theirs;
    QVERIFY2(theirs >= 0, qPrintable(lines.join(u'\n')));
    QVERIFY(lines[theirs].contains(QLatin1String("(lab database)")));
    QVERIFY(lines[ours].contains(QLatin1String("rig-a")) && !lines[ours].contains(QLatin1String("(lab database)")));
    // This computer's session keeps what it wrote beside it; the other rig's
    // figures are not on this computer.
    QVERIFY2(lines[ours].contains(QLatin1String("   X: 10001")), qPrintable(lines[ours]));
    QVERIFY(!lines[theirs].contains(QLatin1String("X: ")));
    lstHistory->setCurrentRow(theirs);
    QVERIFY(!tab.selectedHistoryId());
    lstHistory->setCurrentRow(ours);
    QVERIFY(tab.selectedHistoryId());

    // Once this computer's earlier session is on the server too, it is
    // still listed once.
    QTRY_VERIFY_WITH_TIMEOUT(lab.sync()->status().state == LabStatus::State::UpToDate, 10000);
    rec.setIdentity(serial(QStringLiteral("SN-7")));
    QTest::qWait(200);
    QCOMPARE(lstHistory->count(), 2);
  }

  // A URI that carries a password: not used, the record stays on this
  // computer, and the tab says why without the password.
  void uriWithAPasswordRefused() {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    Recorder rec;
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), rigInfo(QStringLiteral("rig-a"))));
    QStringList told;
    LabRecord lab(rec, QStringLiteral("postgresql://calib:s3cret@labserver/flowlab"),
                  [&](const QString& text, const QString&) { told << text; });
    QVERIFY(!lab.active());
    window::RecordTab tab(&settings);
    tab.setRecorder(&rec);
    tab.setLab(&lab);
    auto* lblStore = control<QLabel>(tab, "lblStore");
    QCOMPARE(lblStore->text(), QStringLiteral("Record on this computer only: the lab database setting is not used."));
    QVERIFY(lblStore->toolTip().startsWith(QLatin1String("This computer only: ")));
    QVERIFY2(lblStore->toolTip().contains(QLatin1String("password")), qPrintable(lblStore->toolTip()));
    QVERIFY(!lblStore->toolTip().contains(QLatin1String("s3cret")));
    QTRY_COMPARE(told.size(), 1);
    QVERIFY(!told[0].contains(QLatin1String("s3cret")));
  }
};

QTEST_MAIN(TestRecordTabLab)
#include "tst_recordtab_lab.moc"
