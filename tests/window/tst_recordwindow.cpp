// The record's window of its own, opened from the Record tab: resizable,
// the points with their errors as found and as left, the run plot with the
// nominal flow and the mean, the error plot, and the earlier sessions.

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "record/report/ErrorPlot.h"
#include "support/Controls.h"
#include "support/SampleRecord.h"
#include "support/WindowHarness.h"
#include "window/RecordTab.h"
#include "window/RecordWindow.h"

namespace {

record::OperationRecord verification(int row, double reference, double indicated, double mpe) {
  record::OperationRecord op;
  op.kind = core::journal::Operation::Verify;
  record::VerificationRun v;
  v.setup.point.row = row;
  v.setup.point.fullScale = 500;
  v.setup.mpe = mpe;
  record::VerificationReading p;
  p.reading.flow = reference;
  p.indicated = indicated;
  v.readings = {p};
  v.end = core::journal::VerificationEnd::Completed;
  v.result = record::verificationResult(v.setup, v.readings, v.end);
  op.verification = v;
  return op;
}

QLineSeries* line(QChart* chart, const QString& name) {
  for (QAbstractSeries* s : chart->series())
    if (s->name() == name) return qobject_cast<QLineSeries*>(s);
  return nullptr;
}

}  // namespace

class TestRecordWindow : public QObject {
  Q_OBJECT
 private slots:
  void opensFromTheTabAndShowsTheErrors() {
    WindowHarness h;
    FrmMain& w = h.start();
    RecordTab& tab = *control<RecordTab>(w, "recordTab");
    // The sample: +20 % matched (written) and -20 % rejected; +20 %
    // verified before (0.48 % FS high) and after (0.01 %), -20 % before.
    record::SessionRecord s = sample::session();
    s.operations.insert(s.operations.begin(), {verification(0, 100, 102.4, 0.25), verification(5, -100, -101.1, 0.25)});
    s.operations.push_back(verification(0, 100, 100.05, 0.25));
    record::SessionSummary earlier;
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
    const record::ErrorPlotData d = record::errorPlotData(s);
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
    QCOMPARE(rw->lstHistory->count(), tab.lstHistory->count());
    QVERIFY(rw->lstHistory->count() >= 1);

    // It follows the tab: a session without verifications empties the errors.
    tab.showSession(sample::session(), {});
    QCOMPARE(cell(0, RecordWindow::FoundError), QString());
  }
};

QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
