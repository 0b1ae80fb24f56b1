// The record's window of its own, opened from the Record tab: resizable,
// the points with every figure (as found and as left, the last run, the
// errors as found and as left), the run plot with the nominal flow and the
// mean, the curve, the error plot, and the earlier sessions.

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "common/SettingsKeys.h"
#include "record/report/CertificateStatements.h"
#include "record/report/CertificateVerification.h"
#include "record/report/ErrorPlot.h"
#include "record/report/VerificationBudget.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/SampleRecord.h"
#include "support/WindowHarness.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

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
  // One decision everywhere, under the lab's rule: the Verify tab, the
  // Record tab, the record's window and the certificate. A verification of
  // +20 % (full scale 500 ltr/min, the straight table, X 5288 indicating
  // 105.76 against readings of 100.9 and 101.1) errs +0.952 % FS; with the
  // reference's 0.5 % of reading at k = 2 its U is 0.102 % FS, so |e| + U
  // passes the permissible 1 % and |e| does not: inside the guard band.
  void oneDecisionEverywhere_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("referenceData");
    QTest::addColumn<QString>("decision");      // as the window shows it
    QTest::addColumn<QString>("certificate");   // as the certificate states it
    QTest::newRow("guarded, in the band") << "guarded" << true << "conditional pass" << "<b>conditional pass</b>";
    QTest::newRow("simple") << "simple" << true << "PASS" << "<b>PASS</b>";
    QTest::newRow("guarded, no U") << "guarded" << false << "no decision"
                                   << "no decision: the reference's data is missing";
    QTest::newRow("simple, no U") << "simple" << false << "PASS" << "<b>PASS</b>";
  }
  void oneDecisionEverywhere() {
    QFETCH(QString, rule);
    QFETCH(bool, referenceData);
    QFETCH(QString, decision);
    QFETCH(QString, certificate);
    namespace keys = common::keys;
    record::store::Recorder rec;
    WindowHarness h(&rec);
    h.store.save(keys::kApplication, keys::lab::kGroup, keys::lab::kRule, rule);
    const QString ref = keys::references::group(QStringLiteral("9M2-7"));
    h.store.save(keys::kApplication, ref, keys::references::kDue, QStringLiteral("2099-01-01"));
    if (referenceData)
      for (auto [key, value] : {std::pair{keys::references::kCertificate, "R-1"},
                                std::pair{keys::references::kCalibrated, "2026-01-01"},
                                std::pair{keys::references::kPercent, "0.5"}, std::pair{keys::references::kOffset, "0"},
                                std::pair{keys::references::kK, "2"}})
        h.store.save(keys::kApplication, ref, key, QString::fromLatin1(value));
    window::FrmMain& w = h.start();
    window::RecordTab& tab = *control<window::RecordTab>(w, "recordTab");
    auto* txtMeterSerial = control<QLineEdit>(tab, "txtMeterSerial");
    txtMeterSerial->setText(QStringLiteral("9M2-7"));  // its data and due date come from the settings
    emit txtMeterSerial->editingFinished();

    core::journal::VerificationSetup setup;
    setup.point = {0, 20, 95, 105, 10, QStringLiteral("1.0 %"), 500, QStringLiteral("ltr/min"), false};
    setup.mpe = 1.0;
    setup.permissibleError = QStringLiteral("1.0 %");
    for (int i = 0; i < 20; ++i) setup.table[size_t(i)] = QString::number(5000 * (i % 5 + 1));
    rec.operationStarted(core::journal::Operation::Verify);
    rec.verificationStarted(setup);
    for (int i = 0; i < 10; ++i) {
      core::journal::Reading r;
      r.index = i + 1;
      r.flow = i % 2 ? 101.1 : 100.9;
      r.meterField = QString::number(r.flow, 'f', 2);
      r.xBits = 5288;
      rec.readingTaken(r);
    }
    rec.verificationEnded(core::journal::VerificationEnd::Completed);
    rec.operationEnded(core::journal::Outcome::Completed, QString());

    const record::store::SessionRecord& s = rec.session();
    const record::store::VerificationRun& run = *s.operations.back().verification;
    QVERIFY(run.result);
    QCOMPARE(QString::number(run.result->errorFs, 'f', 3), QStringLiteral("0.952"));
    QCOMPARE(run.result->pass, true);  // by its error alone
    const auto statement = record::report::verificationStatement(run, s.info);
    QVERIFY2(statement->expandedFs.has_value() == referenceData, qPrintable(statement->budget.notes.join(u' ')));
    // The record's one decision, and what each place shows of it.
    const auto decided = record::report::verificationDecision(run, s.info);
    QCOMPARE(decided ? metrology::conformityText(*decided) : QStringLiteral("no decision"), decision);
    QCOMPARE(control<QLabel>(w, "strVerifyResult", 0)->text(), decision);
    QCOMPARE(control<QLabel>(w, "strVerifyStage", 0)->text(), QStringLiteral("as found and as left"));
    QVERIFY(control<QLabel>(w, "lblVerifyChoices")->text().contains(rule == QLatin1String("guarded")
                                                                        ? QStringLiteral("guarded acceptance")
                                                                        : QStringLiteral("simple acceptance")));
    tab.refresh();
    auto* tblRecordSummary = control<QTableWidget>(tab, "tblRecordSummary");
    QCOMPARE(tblRecordSummary->item(0, window::RecordTab::AsFound)->text(), QStringLiteral("0.952  ") + decision);
    QCOMPARE(tblRecordSummary->item(0, window::RecordTab::AsLeft)->text(), QStringLiteral("0.952  ") + decision);
    // Each word in full in the fixed window.
    for (const char* name : {"strVerifyResult", "strVerifyStage"}) {
      const QLabel* l = control<QLabel>(w, name, 0);
      QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(), name);
    }
    const QWidget* verifyTab = control<QWidget>(w, "verifyTab");
    const QWidget* page = control<QTabWidget>(w, "SSTab1")->currentWidget();  // a page as laid out
    QVERIFY2(verifyTab->minimumSizeHint().width() <= page->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(verifyTab->minimumSizeHint().width()).arg(page->width())));
    window::RecordWindow& rw = *tab.openRecordWindow();
    auto* tblWindowPoints = control<QTableWidget>(rw, "tblWindowPoints");
    QCOMPARE(tblWindowPoints->item(0, window::RecordWindow::FoundDecision)->text(), decision);
    QCOMPARE(tblWindowPoints->item(0, window::RecordWindow::LeftDecision)->text(), decision);
    // Without a decision, each says why.
    QCOMPARE(control<QLabel>(w, "strVerifyResult", 0)->toolTip().isEmpty(), bool(decided));
    QCOMPARE(tblWindowPoints->item(0, window::RecordWindow::FoundDecision)->toolTip().isEmpty(), bool(decided));
    // The certificate: its statements of conformity and its table of the
    // errors as found and as left.
    const QString conformity = record::report::certificate::conformity(s);
    const QString errors = record::report::certificate::verificationResults(s);
    QVERIFY2(conformity.contains(certificate), qPrintable(conformity));
    if (decided) QVERIFY2(errors.contains(certificate), qPrintable(errors));
    for (const QString& other : {QStringLiteral("PASS"), QStringLiteral("FAIL"), QStringLiteral("conditional")})
      if (!decision.contains(other)) {
        QVERIFY2(!conformity.contains(other), qPrintable(conformity));
        QVERIFY2(!errors.contains(other), qPrintable(errors));
      }
  }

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
    const auto h = store.sessions().history(QStringLiteral("S-9"));
    QCOMPARE(h.size(), std::size_t(2));
    const auto session = store.sessions().load(h[0].id);
    QVERIFY(session);

    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.showSession(*session, {h[1]});
    window::RecordWindow& rw = *tab.openRecordWindow();
    const auto cell = [&](int row, int column) {
      const QTableWidgetItem* item = control<QTableWidget>(rw, "tblWindowPoints")->item(row, column);
      return item ? item->text() : QStringLiteral("<none>");
    };

    // Row 0: as found from the read, as left from the match's writes.
    QCOMPARE(cell(0, window::RecordWindow::Point), QStringLiteral("+ 20%"));
    QCOMPARE(cell(0, window::RecordWindow::FoundX), QStringLiteral("1000"));
    QCOMPARE(cell(0, window::RecordWindow::FoundY), QStringLiteral("6000"));
    QCOMPARE(cell(0, window::RecordWindow::LeftX), QStringLiteral("10001*"));
    QCOMPARE(cell(0, window::RecordWindow::LeftY), QStringLiteral("5000*"));
    QCOMPARE(cell(0, window::RecordWindow::AvgFlow), QStringLiteral("200.00"));  // the meter's two decimals
    QCOMPARE(cell(0, window::RecordWindow::Count), QStringLiteral("4"));
    QCOMPARE(cell(0, window::RecordWindow::ErrorFs), QStringLiteral("0.000"));
    QCOMPARE(cell(0, window::RecordWindow::Result), QStringLiteral("Accepted"));
    // s = sqrt(122 / 3) = 6.377, s/sqrt(4) = 3.19 > 2.5.
    QCOMPARE(cell(0, window::RecordWindow::StdDev), QStringLiteral("6.377"));
    QVERIFY2(cell(0, window::RecordWindow::Steadiness).startsWith(QStringLiteral("Unsteady")),
             qPrintable(cell(0, window::RecordWindow::Steadiness)));
    QVERIFY(cell(0, window::RecordWindow::Steadiness).contains(QStringLiteral("3.19 > 2.5")));
    // Row 2 rejected: the table keeps what was read; the error against 600.
    QCOMPARE(cell(2, window::RecordWindow::LeftX), QStringLiteral("3000"));
    QCOMPARE(cell(2, window::RecordWindow::ErrorFs), QStringLiteral("5.100"));
    QCOMPARE(cell(2, window::RecordWindow::Result), QStringLiteral("Rejected: window"));
    QCOMPARE(cell(2, window::RecordWindow::Steadiness), QString());
    // Row 9 (- 100%): X in register 57, Y in 62; no run.
    QCOMPARE(cell(9, window::RecordWindow::FoundX), QStringLiteral("15000"));
    QCOMPARE(cell(9, window::RecordWindow::FoundY), QStringLiteral("20000"));
    QCOMPARE(cell(9, window::RecordWindow::Result), QString());

    // The latest run is plotted first: row 2, its window as a band.
    QCOMPARE(tab.selectedRow(), 2);
    QCOMPARE(control<QTableWidget>(rw, "tblWindowPoints")->currentRow(), 2);
    rw.selectRow(0);
    QCOMPARE(tab.selectedRow(), 0);  // chosen here, chosen on the tab
    QChart* run = control<QChartView>(rw, "chtWindowRun")->chart();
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
    auto* chtWindowCurve = control<QChartView>(rw, "chtWindowCurve");
    QLineSeries* found = line(chtWindowCurve->chart(), QStringLiteral("As found"));
    QLineSeries* left = line(chtWindowCurve->chart(), QStringLiteral("As left"));
    QCOMPARE(found->count(), 10);
    QCOMPARE(found->points().first(), QPointF(-15000, -20000));
    QVERIFY(left->points().contains(QPointF(10001, 5000)));

    auto* lstHistory = control<QListWidget>(rw, "lstHistory");
    QCOMPARE(lstHistory->count(), 1);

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
    lstHistory->setCurrentRow(0);
    QVERIFY(tab.selectedHistoryId());
    rw.close();
    QVERIFY(!tab.selectedHistoryId());
  }

  void opensFromTheTabAndShowsTheErrors() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    window::RecordTab& tab = *control<window::RecordTab>(w, "recordTab");
    // The sample: +20 % matched (written) and -20 % rejected; +20 %
    // verified before (0.48 % FS high) and after (0.01 %), -20 % before.
    record::store::SessionRecord s = sample::session();
    s.operations.insert(s.operations.begin(), {sample::verification(0, 100, 102.4, 0.25), sample::verification(5, -100, -101.1, 0.25)});
    s.operations.push_back(sample::verification(0, 100, 100.05, 0.25));
    s.info.identity.meterDue = QDate(2027, 6, 1);  // in calibration: the decisions are given
    s.info.identity.meterOverdue = false;
    record::store::SessionSummary earlier;
    earlier.id = 7;
    earlier.serial = s.info.identity.serial;
    earlier.start = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    tab.showSession(s, {earlier});

    control<QPushButton>(w, "btnRecordWindow")->click();
    window::RecordWindow* rw = w.findChild<window::RecordWindow*>(QStringLiteral("recordWindow"));
    QVERIFY(rw && rw->isVisible());
    // Resizable, larger than the main window's fixed 487 x 552.
    QVERIFY(rw->maximumWidth() > 2000 && rw->width() > 487 && rw->height() > 552);
    rw->resize(1400, 900);
    QCOMPARE(rw->size(), QSize(1400, 900));

    const auto cell = [&](int row, int column) {
      return control<QTableWidget>(*rw, "tblWindowPoints")->item(row, column)->text();
    };
    QCOMPARE(cell(0, window::RecordWindow::FoundError), QStringLiteral("0.480"));
    QCOMPARE(cell(0, window::RecordWindow::FoundDecision), QStringLiteral("FAIL"));
    QCOMPARE(cell(0, window::RecordWindow::LeftError), QStringLiteral("0.010"));
    QCOMPARE(cell(0, window::RecordWindow::LeftDecision), QStringLiteral("PASS"));
    QCOMPARE(cell(0, window::RecordWindow::Mpe), QStringLiteral("\u00b10.25"));
    QCOMPARE(cell(5, window::RecordWindow::FoundError), QStringLiteral("-0.220"));
    QCOMPARE(cell(5, window::RecordWindow::LeftError), QString());   // written to since: no as-left run
    QCOMPARE(cell(1, window::RecordWindow::FoundError), QString());  // never verified
    QCOMPARE(cell(0, window::RecordWindow::LeftX), QStringLiteral("5120"));

    // The error plot draws what the certificate draws.
    const record::report::ErrorPlotData d = record::report::errorPlotData(s);
    QCOMPARE(d.asFound.size(), std::size_t(2));
    QCOMPARE(d.asFound[0], QPointF(-20, -0.22));  // ordered by flow
    QCOMPARE(d.asLeft.size(), std::size_t(1));
    QCOMPARE(d.limits, (std::vector<QPointF>{{-20, 0.25}, {20, 0.25}}));  // each point's own
    QVERIFY(!control<QWidget>(*rw, "pltWindowErrors")->grab().isNull());

    // The run plot of +20 %: its readings, the nominal flow and the mean.
    rw->selectRow(0);
    QChart* run = control<QChartView>(*rw, "chtWindowRun")->chart();
    QVERIFY(line(run, QStringLiteral("Nominal")) && line(run, QStringLiteral("Mean")));
    QCOMPARE(line(run, QStringLiteral("Nominal"))->at(0).y(), 100.0);
    QCOMPARE(line(run, QStringLiteral("Mean"))->at(0).y(), 101.0);
    QVERIFY(line(control<QChartView>(*rw, "chtWindowCurve")->chart(), QStringLiteral("As found")));
    QCOMPARE(rw, tab.recordWindow());  // the window the tab made, and fills the history of
    QVERIFY(control<QListWidget>(*rw, "lstHistory")->count() >= 1);

    // It follows the tab: a session without verifications empties the errors.
    tab.showSession(sample::session(), {});
    QCOMPARE(cell(0, window::RecordWindow::FoundError), QString());
  }
};

QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
