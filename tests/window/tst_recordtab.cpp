// The Calibration Record tab offscreen, showing a session read back from a
// real store: the ten points' cells, the run plot's series, the curve, the
// earlier sessions, the overdue meter, and identity typed on the tab.

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QToolTip>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/MemorySettingsStore.h"
#include "support/JournalScript.h"
#include "window/RecordTab.h"

using namespace record;

namespace {

QLineSeries* line(QChart* chart, const QString& name) {
  for (QAbstractSeries* s : chart->series())
    if (s->name() == name) return qobject_cast<QLineSeries*>(s);
  return nullptr;
}

QString cell(const RecordTab& tab, int row, int column) {
  const QTableWidgetItem* item = tab.tblPoints->item(row, column);
  return item ? item->text() : QStringLiteral("<none>");
}

// A session of serial S-9: a full read, an accepted but unsteady run on
// row 0, a rejected run on row 2.
void recordSession(Recorder& rec, const QString& path) {
  QVERIFY(rec.beginSession(path, SessionInfo{}));
  std::vector<int> table(20);
  for (int i = 0; i < 20; ++i) table[i] = 1000 * (i + 1);
  journalscript::readSettings(rec, journalscript::snapshot(table), true);
  journalscript::matchRun(rec, journalscript::setupRow0(4), {195, 205, 194, 206}, core::journal::MatchResult::Accepted);
  auto row2 = journalscript::setupRow0(2);
  row2.row = 2;
  row2.percent = 60;
  row2.lowerLimit = 590;
  row2.upperLimit = 610;
  journalscript::matchRun(rec, row2, {650, 652}, core::journal::MatchResult::RejectedOutsideWindow);
  Identity id;
  id.serial = QStringLiteral("S-9");
  id.meterDue = QDate(2001, 1, 1);
  rec.setIdentity(id);
}

}  // namespace

class TestRecordTab : public QObject {
  Q_OBJECT
 private slots:
  void showsARecordedSession() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      Recorder earlier;  // an earlier session of the same serial
      recordSession(earlier, path);
    }
    Recorder rec;
    recordSession(rec, path);
    rec.endSession();
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto h = store.history(QStringLiteral("S-9"));
    QCOMPARE(h.size(), std::size_t(2));
    const auto session = store.load(h[0].id);
    QVERIFY(session);

    MemorySettingsStore settings;
    RecordTab tab(&settings);
    tab.resize(475, 520);
    tab.show();
    tab.showSession(*session, {h[1]});

    // Row 0: as found from the read, as left from the match's writes.
    QCOMPARE(cell(tab, 0, RecordTab::Point), QStringLiteral("+ 20%"));
    QCOMPARE(cell(tab, 0, RecordTab::FoundX), QStringLiteral("1000"));
    QCOMPARE(cell(tab, 0, RecordTab::FoundY), QStringLiteral("6000"));
    QCOMPARE(cell(tab, 0, RecordTab::LeftX), QStringLiteral("10001*"));
    QCOMPARE(cell(tab, 0, RecordTab::LeftY), QStringLiteral("5000*"));
    QCOMPARE(cell(tab, 0, RecordTab::AvgFlow), QStringLiteral("200"));
    QCOMPARE(cell(tab, 0, RecordTab::Count), QStringLiteral("4"));
    QCOMPARE(cell(tab, 0, RecordTab::ErrorFs), QStringLiteral("+0.000"));
    QCOMPARE(cell(tab, 0, RecordTab::Result), QStringLiteral("Accepted"));
    // s = sqrt(122 / 3) = 6.377, s/sqrt(4) = 3.19 > 2.5.
    QCOMPARE(cell(tab, 0, RecordTab::StdDev), QStringLiteral("6.377"));
    QVERIFY2(cell(tab, 0, RecordTab::Steadiness).startsWith(QStringLiteral("Unsteady")),
             qPrintable(cell(tab, 0, RecordTab::Steadiness)));
    QVERIFY(cell(tab, 0, RecordTab::Steadiness).contains(QStringLiteral("3.19 > 2.5")));
    // Row 2 rejected: the table keeps what was read; the error against 600.
    QCOMPARE(cell(tab, 2, RecordTab::LeftX), QStringLiteral("3000"));
    QCOMPARE(cell(tab, 2, RecordTab::ErrorFs), QStringLiteral("+5.100"));
    QCOMPARE(cell(tab, 2, RecordTab::Result), QStringLiteral("Rejected: window"));
    QCOMPARE(cell(tab, 2, RecordTab::Steadiness), QString());
    // Row 9 (- 100%): X in register 57, Y in 62; no run.
    QCOMPARE(cell(tab, 9, RecordTab::FoundX), QStringLiteral("15000"));
    QCOMPARE(cell(tab, 9, RecordTab::FoundY), QStringLiteral("20000"));
    QCOMPARE(cell(tab, 9, RecordTab::Result), QString());

    // The latest run is plotted first: row 2, its window as a band.
    QCOMPARE(tab.selectedRow(), 2);
    tab.selectRow(0);
    QChart* run = tab.chtRun->chart();
    QLineSeries* flow = line(run, QStringLiteral("Flow"));
    QLineSeries* x = line(run, QStringLiteral("X bits"));
    QVERIFY(flow && x);
    QCOMPARE(flow->points(), (QList<QPointF>{{1, 195}, {2, 205}, {3, 194}, {4, 206}}));
    QCOMPARE(x->points().last(), QPointF(4, 10003));
    QCOMPARE(x->attachedAxes().size(), 2);
    QVERIFY(x->attachedAxes()[1] != flow->attachedAxes()[1]);  // its own axis
    auto* band = qobject_cast<QAreaSeries*>(run->series()[0]);
    QVERIFY(band);
    QCOMPARE(band->lowerSeries()->points().first().y(), 190.0);
    QCOMPARE(band->upperSeries()->points().last(), QPointF(4, 210));

    // The curve: five points a side, the negative half below zero.
    QLineSeries* found = line(tab.chtCurve->chart(), QStringLiteral("As found"));
    QLineSeries* left = line(tab.chtCurve->chart(), QStringLiteral("As left"));
    QCOMPARE(found->count(), 10);
    QCOMPARE(found->points().first(), QPointF(-15000, -20000));
    QVERIFY(left->points().contains(QPointF(10001, 5000)));

    QCOMPARE(tab.lstHistory->count(), 1);
    QVERIFY(tab.txtMeterDue->styleSheet().contains(QStringLiteral("color")));
    QCOMPARE(tab.txtSerial->text(), QStringLiteral("S-9"));

    // The plot in a resizable window of its own.
    tab.findChild<QPushButton*>(QStringLiteral("btnOpen_chtRun"))->click();
    QWidget* own = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &tab && w->isVisible() && w->findChild<QChartView*>()) own = w;
    QVERIFY(own);
    QVERIFY(own->minimumSize() != own->maximumSize());
    QCOMPARE(line(own->findChild<QChartView*>()->chart(), QStringLiteral("Flow"))->count(), 4);
    own->close();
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
    RecordTab tab(&settings);
    tab.setRecorder(&rec);
    QCOMPARE(rec.session().info.identity.technician, QStringLiteral("pat"));
    QCOMPARE(rec.session().info.identity.meterSerial, QStringLiteral("9M2-31"));
    tab.txtSerial->setText(QStringLiteral("S-77"));
    const QString due = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    tab.txtMeterDue->setText(due);
    emit tab.txtMeterDue->editingFinished();
    QCOMPARE(rec.session().info.identity.serial, QStringLiteral("S-77"));
    QVERIFY(rec.session().info.identity.meterOverdue);
    QCOMPARE(settings.value(common::kApplicationTitle, QStringLiteral("Record"), QStringLiteral("MeterDue"), {}), due);
    const auto stored = rec.store().loadUid(rec.session().info.uid);
    QCOMPARE(stored->info.identity.serial, QStringLiteral("S-77"));
    QVERIFY(stored->info.identity.meterOverdue);
    QVERIFY(tab.txtMeterDue->styleSheet().contains(QStringLiteral("color")));
    // Not a date: kept as typed on the tab, no due date in the record.
    tab.txtMeterDue->setText(QStringLiteral("next May"));
    emit tab.txtMeterDue->editingFinished();
    QVERIFY(!rec.session().info.identity.meterDue);
    QVERIFY(!rec.session().info.identity.meterOverdue);
    QVERIFY(!tab.txtMeterDue->toolTip().isEmpty());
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
    RecordTab tab(&settings);
    tab.setRecorder(&rec);
    QCOMPARE(rec.session().info.identity.meterSerial, taken);
    tab.txtSerial->setText(typed);
    emit tab.txtSerial->editingFinished();
    QCOMPARE(rec.session().info.identity.serial, taken);
    QCOMPARE(tab.txtSerial->text(), taken);
    QCOMPARE(rec.store().loadUid(rec.session().info.uid)->info.identity.serial, taken);
    QVERIFY2(tab.lblRecordState->text().contains(named), qPrintable(tab.lblRecordState->text()));
  }

  // The earlier sessions of the serial typed, newest first; one opens,
  // read only, in a window of its own.
  void earlierSessionsOfTheSerial() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      Recorder earlier;
      recordSession(earlier, path);
    }
    Recorder rec;
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    MemorySettingsStore settings;
    RecordTab tab(&settings);
    tab.setRecorder(&rec);
    tab.show();
    QCOMPARE(tab.lstHistory->count(), 0);  // no serial yet
    tab.txtSerial->setText(QStringLiteral("S-9"));
    emit tab.txtSerial->editingFinished();
    QCOMPARE(tab.lstHistory->count(), 1);  // the earlier one, not this one
    tab.lstHistory->setCurrentRow(0);
    const auto id = tab.selectedHistoryId();
    QVERIFY(id);
    QVERIFY(!tab.openEarlierSession(*id + 1000));
    RecordTab* view = tab.openEarlierSession(*id);
    QVERIFY(view && view->isWindow() && view->isVisible());
    QCOMPARE(cell(*view, 0, RecordTab::Result), QStringLiteral("Accepted"));
    QCOMPARE(view->txtSerial->text(), QStringLiteral("S-9"));
    QVERIFY(view->txtSerial->isReadOnly());
    view->close();
    // Hidden, the tab follows a change of who and what at once, and the
    // runs when it shows again.
    tab.hide();
    journalscript::matchRun(rec, journalscript::setupRow0(2), {199, 201}, core::journal::MatchResult::Accepted);
    QCOMPARE(cell(tab, 0, RecordTab::Result), QString());
    rec.setIdentity({});
    QCOMPARE(tab.txtSerial->text(), QString());
    QCOMPARE(tab.lstHistory->count(), 0);
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    QCOMPARE(cell(tab, 0, RecordTab::Count), QStringLiteral("2"));
    tab.show();
    QCOMPARE(cell(tab, 0, RecordTab::Count), QStringLiteral("3"));
  }

  // The store's tooltip (the lab database's reason for an outage can be
  // long) wraps within the screen; what the tooltip holds stays its text.
  void aLongStoreToolTipWrapsWithinTheScreen() {
    MemorySettingsStore settings;
    RecordTab tab(&settings);
    tab.resize(475, 520);
    tab.show();
    QString reason = QStringLiteral("The lab database lab.example cannot be reached (could not connect <to> server:");
    for (int i = 0; i < 80; ++i) reason += QStringLiteral(" word%1").arg(i);
    reason += QStringLiteral(").\nRows waiting to be sent: 3.");
    tab.lblStore->setText(QStringLiteral("short"));
    tab.lblStore->setToolTip(reason);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), tab.lblStore->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(tab.lblStore, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(tab.lblStore->toolTip(), reason);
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
