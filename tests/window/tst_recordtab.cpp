// The Calibration Record tab offscreen, showing a session read back from a
// real store: a line a point, the earlier sessions, the overdue meter, and
// identity typed on the tab.

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/JournalScript.h"
#include "support/MemorySettingsStore.h"
#include "support/SampleRecord.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using namespace record::store;

namespace {

QString summary(const window::RecordTab& tab, int row, int column) {
  const QTableWidgetItem* item = control<QTableWidget>(tab, "tblRecordSummary")->item(row, column);
  return item ? item->text() : QStringLiteral("<none>");
}

// The record window's cell, as the tab's session stands.
QString cell(const window::RecordTab& tab, int row, int column) {
  tab.recordWindow()->refresh();
  const QTableWidgetItem* item = control<QTableWidget>(*tab.recordWindow(), "tblWindowPoints")->item(row, column);
  return item ? item->text() : QStringLiteral("<none>");
}

}  // namespace

class TestRecordTab : public QObject {
  Q_OBJECT
 private slots:
  // The tab in the program's fixed window: who and what, and a line a
  // point; the points' figures, plots and history are the record window's
  // (tst_recordwindow).
  void showsARecordedSession() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(sample::recordS9(rec, path));
    rec.endSession();
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto session = store.sessions().load(store.sessions().history(QStringLiteral("S-9"))[0].id);
    QVERIFY(session);
    SessionRecord verified = *session;
    verified.operations.insert(verified.operations.begin(), sample::verification(0, 100, 102.4, 0.25));
    verified.operations.push_back(sample::verification(0, 100, 100.05, 0.25));

    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.resize(479, 520);
    tab.show();
    tab.showSession(verified, {});
    QCOMPARE(control<QLineEdit>(tab, "txtSerial")->text(), QStringLiteral("S-9"));
    QVERIFY(control<QLineEdit>(tab, "txtMeterDue")->styleSheet().contains(QStringLiteral("color")));
    const auto line = [&](int row) {
      QStringList cells;
      for (int c = 0; c < window::RecordTab::Columns; ++c) cells << summary(tab, row, c);
      return cells;
    };
    // The point, its last match, its error as found and as left with the
    // decision; a point neither matched nor verified is its name alone.
    // The meter is past its due date: no decision.
    QCOMPARE(line(0), (QStringList{"+ 20%", "Accepted, unsteady", "0.480  no decision", "0.010  no decision"}));
    auto* lblRecordState = control<QLabel>(tab, "lblRecordState");
    QVERIFY2(lblRecordState->text().contains(QStringLiteral("past its calibration due date")),
             qPrintable(lblRecordState->text()));
    verified.info.identity.meterDue = QDate(2099, 1, 1);
    verified.info.identity.meterOverdue = false;
    tab.showSession(verified, {});
    QCOMPARE(line(0), (QStringList{"+ 20%", "Accepted, unsteady", "0.480  FAIL", "0.010  PASS"}));
    QCOMPARE(line(2), (QStringList{"+ 60%", "Rejected: window", "", ""}));
    QCOMPARE(line(9), (QStringList{"- 100%", "", "", ""}));
    auto* tblRecordSummary = control<QTableWidget>(tab, "tblRecordSummary");
    QVERIFY(!tblRecordSummary->item(0, window::RecordTab::Match)->toolTip().isEmpty());  // unsteady: see the window
    // The latest run is the chosen point; a line clicked chooses another.
    QCOMPARE(tab.selectedRow(), 2);
    QSignalSpy chosen(&tab, &window::RecordTab::rowSelected);
    tblRecordSummary->setCurrentCell(0, window::RecordTab::Match);
    QCOMPARE(tab.selectedRow(), 0);
    QCOMPARE(chosen.size(), 1);
    // Everything in view at once: ten lines, no scroll bar, no cut column.
    QVERIFY(!tblRecordSummary->verticalScrollBar()->isVisible());
    QVERIFY(!tblRecordSummary->horizontalScrollBar()->isVisible());
    const QHeaderView* head = tblRecordSummary->horizontalHeader();
    QCOMPARE(head->length(), tblRecordSummary->viewport()->width());
    for (int c = 0; c < window::RecordTab::Columns; ++c)
      for (int row = 0; row < 10; ++row) {
        const QString text = summary(tab, row, c);
        QVERIFY2(tblRecordSummary->fontMetrics().horizontalAdvance(text) + 6 <= head->sectionSize(c),
                 qPrintable(QStringLiteral("column %1: %2 does not fit").arg(c).arg(text)));
      }
    QCOMPARE(tblRecordSummary->rowViewportPosition(9) + tblRecordSummary->rowHeight(9) <=
                 tblRecordSummary->viewport()->height(),
             true);
  }

  // Typed on the tab: the session's identity; the meter kept for the next
  // start; the technician the OS user by default.
  void identityTyped() {
    QTemporaryDir dir;
    MemorySettingsStore settings;
    settings.save(common::kApplicationTitle, QStringLiteral("Record"), QStringLiteral("MeterSerial"),
                  QStringLiteral("9M2-31"));
    Recorder rec;
    SessionInfo info;
    info.osUser = QStringLiteral("pat");
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("r.sqlite")), info));
    window::RecordTab tab(&settings);
    tab.setRecorder(&rec);
    QCOMPARE(rec.session().info.identity.technician, QStringLiteral("pat"));
    QCOMPARE(rec.session().info.identity.meterSerial, QStringLiteral("9M2-31"));
    control<QLineEdit>(tab, "txtSerial")->setText(QStringLiteral("S-77"));
    const QString due = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    auto* txtMeterDue = control<QLineEdit>(tab, "txtMeterDue");
    txtMeterDue->setText(due);
    emit txtMeterDue->editingFinished();
    QCOMPARE(rec.session().info.identity.serial, QStringLiteral("S-77"));
    QVERIFY(rec.session().info.identity.meterOverdue);
    QCOMPARE(settings.value(common::kApplicationTitle, QStringLiteral("Record"), QStringLiteral("MeterDue"), {}), due);
    const auto stored = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QCOMPARE(stored->info.identity.serial, QStringLiteral("S-77"));
    QVERIFY(stored->info.identity.meterOverdue);
    QVERIFY(txtMeterDue->styleSheet().contains(QStringLiteral("color")));
    // Not a date: kept as typed on the tab, no due date in the record.
    txtMeterDue->setText(QStringLiteral("next May"));
    emit txtMeterDue->editingFinished();
    QVERIFY(!rec.session().info.identity.meterDue);
    QVERIFY(!rec.session().info.identity.meterOverdue);
    QVERIFY(!txtMeterDue->toolTip().isEmpty());
  }

  // Control and direction characters typed or pasted into the identity (or
  // kept in the settings) are not taken, and the tab says so.
  void hiddenCharactersNotTaken_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("named");
    QTest::newRow("right-to-left override") << QStringLiteral("SN\u202E4321") << "SN4321" << "U+202E";
    QTest::newRow("isolate and mark") << QStringLiteral("\u2067SN\u200F42\u2069") << "SN42" << "U+2067";
    QTest::newRow("NUL and escape") << QStringLiteral("SN") + QChar(0) + QStringLiteral("4\x1b" "2") << "SN42"
                                    << "U+0000";
  }
  void hiddenCharactersNotTaken() {
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    QFETCH(QString, named);
    QTemporaryDir dir;
    MemorySettingsStore settings;
    settings.save(common::kApplicationTitle, QStringLiteral("Record"), QStringLiteral("MeterSerial"), typed);
    Recorder rec;
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("r.sqlite")), {}));
    window::RecordTab tab(&settings);
    tab.setRecorder(&rec);
    QCOMPARE(rec.session().info.identity.meterSerial, taken);
    auto* txtSerial = control<QLineEdit>(tab, "txtSerial");
    txtSerial->setText(typed);
    emit txtSerial->editingFinished();
    QCOMPARE(rec.session().info.identity.serial, taken);
    QCOMPARE(txtSerial->text(), taken);
    QCOMPARE(rec.finishedStore().sessions().loadUid(rec.session().info.uid)->info.identity.serial, taken);
    auto* lblRecordState = control<QLabel>(tab, "lblRecordState");
    QVERIFY2(lblRecordState->text().contains(named), qPrintable(lblRecordState->text()));
  }

  // The earlier sessions of the serial typed, newest first; one opens,
  // read only, in a window of its own.
  void earlierSessionsOfTheSerial() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      Recorder earlier;
      QVERIFY(sample::recordS9(earlier, path));
    }
    Recorder rec;
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.setRecorder(&rec);
    tab.show();
    QListWidget* history = control<QListWidget>(*tab.recordWindow(), "lstHistory");
    QCOMPARE(history->count(), 0);  // no serial yet
    control<QLineEdit>(tab, "txtSerial")->setText(QStringLiteral("S-9"));
    emit control<QLineEdit>(tab, "txtSerial")->editingFinished();
    QCOMPARE(history->count(), 1);  // the earlier one, not this one
    history->setCurrentRow(0);
    const auto id = tab.selectedHistoryId();
    QVERIFY(id);
    QVERIFY(!tab.openEarlierSession(*id + 1000));
    window::RecordTab* view = tab.openEarlierSession(*id);
    QVERIFY(view && view->isWindow() && view->isVisible());
    QCOMPARE(summary(*view, 0, window::RecordTab::Match), QStringLiteral("Accepted, unsteady"));
    QCOMPARE(cell(*view, 0, window::RecordWindow::Result), QStringLiteral("Accepted"));
    QCOMPARE(control<QLineEdit>(*view, "txtSerial")->text(), QStringLiteral("S-9"));
    QVERIFY(control<QLineEdit>(*view, "txtSerial")->isReadOnly());
    view->close();
    // Hidden, the tab follows a change of who and what at once, and the
    // runs when it shows again.
    tab.hide();
    journalscript::matchRun(rec, journalscript::setupRow0(2), {199, 201}, core::journal::MatchResult::Accepted);
    QCOMPARE(summary(tab, 0, window::RecordTab::Match), QString());
    rec.setIdentity({});
    QCOMPARE(control<QLineEdit>(tab, "txtSerial")->text(), QString());
    QCOMPARE(history->count(), 0);
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    QCOMPARE(cell(tab, 0, window::RecordWindow::Count), QStringLiteral("2"));
    tab.show();
    QCOMPARE(cell(tab, 0, window::RecordWindow::Count), QStringLiteral("3"));
  }

  // The store's tooltip (the lab database's reason for an outage can be
  // long) wraps within the screen; what the tooltip holds stays its text.
  void aLongStoreToolTipWrapsWithinTheScreen() {
    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.resize(475, 520);
    tab.show();
    QString reason = QStringLiteral("The lab database lab.example cannot be reached (could not connect <to> server:");
    for (int i = 0; i < 80; ++i) reason += QStringLiteral(" word%1").arg(i);
    reason += QStringLiteral(").\nRows waiting to be sent: 3.");
    auto* lblStore = control<QLabel>(tab, "lblStore");
    lblStore->setText(QStringLiteral("short"));
    lblStore->setToolTip(reason);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), lblStore->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(lblStore, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(lblStore->toolTip(), reason);
    QVERIFY(Qt::mightBeRichText(QToolTip::text()));
    QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;to&gt;")));
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    QVERIFY(tip);
    const int screen = tip->screen()->availableGeometry().width();
    QVERIFY2(tip->width() <= screen, qPrintable(QStringLiteral("%1 > %2").arg(tip->width()).arg(screen)));
    QToolTip::hideText();
  }
};

QTEST_MAIN(TestRecordTab)
#include "tst_recordtab.moc"
