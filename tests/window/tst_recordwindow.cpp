// The record's window of its own, opened from the Record tab: resizable,
// the points with every figure (as found and as left, the last run, the
// errors as found and as left), the run plot with the nominal flow and the
// mean, the curve, the error plot, and the earlier sessions.

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/ErrorPlot.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/SampleRecord.h"
#include "support/WindowHarness.h"
#include "window/RecordTab.h"
#include "window/RecordWindow.h"

namespace {

QLineSeries* line(QChart* chart, const QString& name) {
  for (QAbstractSeries* s : chart->series())
    if (s->name() == name) return qobject_cast<QLineSeries*>(s);
  return nullptr;
}

}  // namespace

class TestRecordWindow : public QObject {
  Q_OBJECT
 private slots:
  // A session read back from a real store: the ten points' cells, the run
  // plot's series, the curve, the earlier sessions, and a plot in a window
  // of its own.
  void showsARecordedSession() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      record::store::Recorder earlier;  // an earlier session of the same serial
      QVERIFY(sample::recordS9(earlier, path));
    }
    record::store::Recorder rec;
    QVERIFY(sample::recordS9(rec, path));
    rec.endSession();
    record::store::RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto h = store.history(QStringLiteral("S-9"));
    QCOMPARE(h.size(), std::size_t(2));
    const auto session = store.load(h[0].id);
    QVERIFY(session);

    MemorySettingsStore settings;
    RecordTab tab(&settings);
    tab.showSession(*session, {h[1]});
    RecordWindow& rw = *tab.openRecordWindow();
    const auto cell = [&](int row, int column) {
      const QTableWidgetItem* item = rw.tblPoints->item(row, column);
      return item ? item->text() : QStringLiteral("<none>");
    };

    // Row 0: as found from the read, as left from the match's writes.
    QCOMPARE(cell(0, RecordWindow::Point), QStringLiteral("+ 20%"));
    QCOMPARE(cell(0, RecordWindow::FoundX), QStringLiteral("1000"));
    QCOMPARE(cell(0, RecordWindow::FoundY), QStringLiteral("6000"));
    QCOMPARE(cell(0, RecordWindow::LeftX), QStringLiteral("10001*"));
    QCOMPARE(cell(0, RecordWindow::LeftY), QStringLiteral("5000*"));
    QCOMPARE(cell(0, RecordWindow::AvgFlow), QStringLiteral("200"));
    QCOMPARE(cell(0, RecordWindow::Count), QStringLiteral("4"));
    QCOMPARE(cell(0, RecordWindow::ErrorFs), QStringLiteral("+0.000"));
    QCOMPARE(cell(0, RecordWindow::Result), QStringLiteral("Accepted"));
    // s = sqrt(122 / 3) = 6.377, s/sqrt(4) = 3.19 > 2.5.
    QCOMPARE(cell(0, RecordWindow::StdDev), QStringLiteral("6.377"));
    QVERIFY2(cell(0, RecordWindow::Steadiness).startsWith(QStringLiteral("Unsteady")),
             qPrintable(cell(0, RecordWindow::Steadiness)));
    QVERIFY(cell(0, RecordWindow::Steadiness).contains(QStringLiteral("3.19 > 2.5")));
    // Row 2 rejected: the table keeps what was read; the error against 600.
    QCOMPARE(cell(2, RecordWindow::LeftX), QStringLiteral("3000"));
    QCOMPARE(cell(2, RecordWindow::ErrorFs), QStringLiteral("+5.100"));
    QCOMPARE(cell(2, RecordWindow::Result), QStringLiteral("Rejected: window"));
    QCOMPARE(cell(2, RecordWindow::Steadiness), QString());
    // Row 9 (- 100%): X in register 57, Y in 62; no run.
    QCOMPARE(cell(9, RecordWindow::FoundX), QStringLiteral("15000"));
    QCOMPARE(cell(9, RecordWindow::FoundY), QStringLiteral("20000"));
    QCOMPARE(cell(9, RecordWindow::Result), QString());

    // The latest run is plotted first: row 2, its window as a band.
    QCOMPARE(tab.selectedRow(), 2);
    QCOMPARE(rw.tblPoints->currentRow(), 2);
    rw.selectRow(0);
    QCOMPARE(tab.selectedRow(), 0);  // chosen here, chosen on the tab
    QChart* run = rw.chtRun->chart();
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
    QLineSeries* found = line(rw.chtCurve->chart(), QStringLiteral("As found"));
    QLineSeries* left = line(rw.chtCurve->chart(), QStringLiteral("As left"));
    QCOMPARE(found->count(), 10);
    QCOMPARE(found->points().first(), QPointF(-15000, -20000));
    QVERIFY(left->points().contains(QPointF(10001, 5000)));

    QCOMPARE(rw.lstHistory->count(), 1);

    // The plot in a resizable window of its own.
    rw.findChild<QPushButton*>(QStringLiteral("btnOpen_chtRun"))->click();
    QWidget* own = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &rw && w->isVisible() && w->findChild<QChartView*>() && !w->findChild<QTableWidget*>()) own = w;
    QVERIFY(own);
    QVERIFY(own->minimumSize() != own->maximumSize());
    QCOMPARE(line(own->findChild<QChartView*>()->chart(), QStringLiteral("Flow"))->count(), 4);
    own->close();

    // A line of the history chosen and the window closed: Traffic… on the
    // tab no longer opens that session unseen.
    rw.lstHistory->setCurrentRow(0);
    QVERIFY(tab.selectedHistoryId());
    rw.close();
    QVERIFY(!tab.selectedHistoryId());
  }

  void opensFromTheTabAndShowsTheErrors() {
    WindowHarness h;
    FrmMain& w = h.start();
    RecordTab& tab = *control<RecordTab>(w, "recordTab");
    // The sample: +20 % matched (written) and -20 % rejected; +20 %
    // verified before (0.48 % FS high) and after (0.01 %), -20 % before.
    record::store::SessionRecord s = sample::session();
    s.operations.insert(s.operations.begin(), {sample::verification(0, 100, 102.4, 0.25), sample::verification(5, -100, -101.1, 0.25)});
    s.operations.push_back(sample::verification(0, 100, 100.05, 0.25));
    record::store::SessionSummary earlier;
    earlier.id = 7;
    earlier.serial = s.info.identity.serial;
    earlier.start = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    tab.showSession(s, {earlier});

    control<QPushButton>(w, "btnRecordWindow")->click();
    RecordWindow* rw = w.findChild<RecordWindow*>(QStringLiteral("recordWindow"));
    QVERIFY(rw && rw->isVisible());
    // Resizable, larger than the main window's fixed 487 x 552.
    QVERIFY(rw->maximumWidth() > 2000 && rw->width() > 487 && rw->height() > 552);
    rw->resize(1400, 900);
    QCOMPARE(rw->size(), QSize(1400, 900));

    const auto cell = [&](int row, int column) { return rw->tblPoints->item(row, column)->text(); };
    QCOMPARE(cell(0, RecordWindow::FoundError), QStringLiteral("0.480"));
    QCOMPARE(cell(0, RecordWindow::FoundDecision), QStringLiteral("FAIL"));
    QCOMPARE(cell(0, RecordWindow::LeftError), QStringLiteral("0.010"));
    QCOMPARE(cell(0, RecordWindow::LeftDecision), QStringLiteral("PASS"));
    QCOMPARE(cell(0, RecordWindow::Mpe), QStringLiteral("\u00b10.25"));
    QCOMPARE(cell(5, RecordWindow::FoundError), QStringLiteral("-0.220"));
    QCOMPARE(cell(5, RecordWindow::LeftError), QString());  // written to since: no as-left run
    QCOMPARE(cell(1, RecordWindow::FoundError), QString());  // never verified
    QCOMPARE(cell(0, RecordWindow::LeftX), QStringLiteral("5120"));

    // The error plot draws what the certificate draws.
    const record::report::ErrorPlotData d = record::report::errorPlotData(s);
    QCOMPARE(d.asFound.size(), std::size_t(2));
    QCOMPARE(d.asFound[0], QPointF(-20, -0.22));  // ordered by flow
    QCOMPARE(d.asLeft.size(), std::size_t(1));
    QCOMPARE(d.mpe, std::optional(0.25));
    QVERIFY(!rw->pltErrors->grab().isNull());

    // The run plot of +20 %: its readings, the nominal flow and the mean.
    rw->selectRow(0);
    QChart* run = rw->chtRun->chart();
    QVERIFY(line(run, QStringLiteral("Nominal")) && line(run, QStringLiteral("Mean")));
    QCOMPARE(line(run, QStringLiteral("Nominal"))->at(0).y(), 100.0);
    QCOMPARE(line(run, QStringLiteral("Mean"))->at(0).y(), 101.0);
    QVERIFY(line(rw->chtCurve->chart(), QStringLiteral("As found")));
    QCOMPARE(rw, tab.recordWindow());  // the window the tab made, and fills the history of
    QVERIFY(rw->lstHistory->count() >= 1);

    // It follows the tab: a session without verifications empties the errors.
    tab.showSession(sample::session(), {});
    QCOMPARE(cell(0, RecordWindow::FoundError), QString());
  }
};

QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
