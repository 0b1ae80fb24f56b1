// A verification series against the simulated instruments, through the
// real serial layer: with a known hysteresis and repeatability in the
// simulator's cell, the series finds them; ABORT (or Cancel) in the middle
// leaves an unfinished series whose verified steps stay, and nothing else.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/Certificate.h"
#include "record/report/CsvExport.h"
#include "record/report/ErrorPlot.h"
#include "record/report/SeriesResults.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using sim::Instr;

namespace {

constexpr double kFullScale = 1500;
constexpr double kBitFs = 100.0 / 25000;  // one X bit, % of full scale

// The program on the simulator with its record kept, zeroed, 2 readings a
// point at a tolerance of 1.0 %; the operator follows each "SET FLOW" of a
// series as its prompt says: from below, the flow first 10 % of full scale
// under the point; from above, 10 % over it; the zero, no flow.
struct Rig {
  Rig() {
    if (!recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {})) return;
    SimStationOptions o;
    o.recorder = &recorder;
    s = std::make_unique<SimStation>(o);
    if (!s->started) return;
    s->run(Op::ReadSettings);
    control<QComboBox>(*s->w, "lst7K4Averages")->setCurrentIndex(1);
    control<QComboBox>(*s->w, "lstFlowTol")->setCurrentIndex(9);  // 1.0 %
    s->sim.setFlow(0);
    s->run(Op::Zero);
    ready = s->boxes().size() == 1;
    s->forget();
    s->answer = [this](const window::MessageBoxRequest& m) {
      if (m.title != u"SET FLOW") return true;
      ++prompts;
      if (cancelAt == prompts) return false;
      static const QRegularExpression point(QStringLiteral(": ([+-])(\\d+) %, approached from (below|above)"));
      const auto found = point.match(m.prompt);
      if (!found.hasMatch()) {
        s->sim.setFlow(0);
        return true;
      }
      const double nominal = (found.captured(1) == u"-" ? -1 : 1) * found.captured(2).toDouble() / 100 * kFullScale;
      const double side = (found.captured(3) == u"below" ? -0.1 : 0.1) * kFullScale * (nominal < 0 ? -1 : 1);
      s->sim.setFlow(nominal + side);
      s->sim.setFlow(nominal);
      return true;
    };
  }
  void runSeries(int sequence, int count) {
    control<QComboBox>(*s->w, "lstSeriesSequence")->setCurrentIndex(sequence);
    control<QSpinBox>(*s->w, "spnSeriesCount")->setValue(count);
    control<QPushButton>(*s->w, "btnVerifySeries")->click();
  }
  QString progress() const { return control<QLabel>(*s->w, "lblSeriesProgress")->text(); }

  QTemporaryDir dir;
  record::store::Recorder recorder;
  std::unique_ptr<SimStation> s;
  bool ready = false;
  int prompts = 0;
  int cancelAt = -1;
};

}  // namespace

class TestSeriesE2E : public QObject {
  Q_OBJECT
 private slots:
  // Hysteresis 0.3 % FS and repeatability 0.05 % FS, a zero offset of 50 X
  // bits (0.2 % FS), up and down three times over the five points.
  void recoversTheCellsHysteresisRepeatabilityAndZero() {
    Rig rig;
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    const QMap<int, QString> before = s.sim.registers();
    s.sim.setCell({0.3, 0.05, 0.0});
    s.sim.setZeroOffset(50);
    rig.runSeries(1, 3);
    QCOMPARE(rig.prompts, 32);  // the zero, 3 x (5 up + 5 down), the zero
    QCOMPARE(s.boxes().size(), 32);  // nothing but the prompts
    QVERIFY2(rig.progress().contains("finished: all 32 steps"), qPrintable(rig.progress()));
    // Readings only: nothing written, nothing zeroed.
    QVERIFY(!s.sim.received(Instr::Transmitter).contains("!S"));
    QVERIFY(!s.sim.received(Instr::Transmitter).contains("!Z"));
    QCOMPARE(s.sim.registers(), before);

    // From the record on disk, as the certificate and the CSV take it.
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    QVERIFY(disk);
    const std::vector<record::report::SessionSeries> all = record::report::sessionSeries(*disk);
    QCOMPARE(all.size(), std::size_t(1));
    const record::report::SessionSeries& series = all.front();
    QVERIFY(series.finished);
    QCOMPARE(series.completed, 32);
    QCOMPARE(series.passes, 3);
    QCOMPARE(series.points.size(), std::size_t(5));
    for (const record::report::SeriesPoint& p : series.points) {
      const auto& f = p.figures;
      QCOMPARE(f.upCount, 3);
      QCOMPARE(f.downCount, 3);
      // The hysteresis within two X bits: each branch's mean is rounded to
      // whole bits.
      QVERIFY2(std::abs(*f.hysteresis - 0.3) <= 2 * kBitFs,
               qPrintable(QStringLiteral("%1 %: hysteresis %2").arg(p.percent).arg(*f.hysteresis)));
      // The repeatability (the largest spread of one approach's three
      // series) within a factor of 4 of the cell's standard deviation.
      QVERIFY2(*f.repeatability >= 0.05 / 4 && *f.repeatability <= 0.05 * 4,
               qPrintable(QStringLiteral("%1 %: repeatability %2").arg(p.percent).arg(*f.repeatability)));
      QVERIFY(p.statement && p.statement->budget.components.size() >= 2);
    }
    // The zero before the first point: the offset itself; after the last,
    // reached from above, with the falling branch's half of the hysteresis
    // and the last series' own offset (within 4 standard deviations).
    QVERIFY2(std::abs(*series.zero.before - 0.2) <= kBitFs, qPrintable(QString::number(*series.zero.before)));
    QVERIFY2(std::abs(*series.zero.after - 0.35) <= 4 * 0.05, qPrintable(QString::number(*series.zero.after)));

    // The CSV states each point's figures.
    const QString csv = QString::fromUtf8(record::report::sessionCsv(*disk, {}, QLatin1Char(',')));
    QCOMPARE(csv.count(QStringLiteral("\r\nseries,")), 5);
    QCOMPARE(csv.count(QStringLiteral("\r\nseries_zero,")), 3);
    // The certificate states the series' table: as left, after the zero.
    const QString html = record::report::certificateHtml(*disk, record::report::issueByThisProgram("T-1"), {});
    QVERIFY(html.contains("Verification series: hysteresis, repeatability and the zero"));
    QVERIFY(html.contains("As left</b>: series 1, 3 pass(es), 32 steps."));
    for (const char* row : {"+20 %", "+100 %", "Zero before", "Zero after", "Zero drift"})
      QVERIFY2(html.contains(QStringLiteral("<td>%1</td>").arg(QLatin1String(row))), row);
    // Its budgets in the annex, with the series' terms.
    QCOMPARE(html.count("series 1 (as left): the mean error of its approaches"), 5);
    QVERIFY(html.contains("<td>Hysteresis (half of down \u2212 up)</td>"));
    // The record's window shows the same table, and the plot both branches.
    window::RecordTab& tab = *control<window::RecordTab>(*s.w, "recordTab");
    tab.refresh();
    window::RecordWindow& rw = *tab.openRecordWindow();
    auto* tblWindowSeries = control<QTableWidget>(rw, "tblWindowSeries");
    QVERIFY(tblWindowSeries->isVisible());
    QCOMPARE(tblWindowSeries->rowCount(), 8);  // five points and the zero's three rows
    QCOMPARE(tblWindowSeries->item(0, 0)->text(), QStringLiteral("as left"));
    QCOMPARE(tblWindowSeries->item(0, 1)->text(), QStringLiteral("+20 %"));
    QCOMPARE(tblWindowSeries->item(0, 4)->text(), QString::number(*series.points[0].figures.hysteresis, 'f', 3));
    const record::report::ErrorPlotData plot = record::report::errorPlotData(*disk);
    QCOMPARE(plot.seriesUp.size(), std::size_t(5));
    QCOMPARE(plot.seriesDown.size(), std::size_t(5));
  }

  // ABORT during the readings of the fourth step, or Cancel at its prompt:
  // the series stops there, unfinished; the three steps before are
  // verifications of their points; nothing is written.
  void stoppedInTheMiddle_data() {
    QTest::addColumn<bool>("abort");
    QTest::newRow("abort") << true;
    QTest::newRow("cancel") << false;
  }
  void stoppedInTheMiddle() {
    QFETCH(bool, abort);
    Rig rig;
    QVERIFY(rig.ready);
    SimStation& s = *rig.s;
    const QMap<int, QString> before = s.sim.registers();
    if (abort) {
      // The fourth step's first "!M" (the zero and two steps of 2 readings
      // before it).
      s.port7K4.beforeWrite = [&](int i, const QString&) {
        if (i == 6) control<QPushButton>(*s.w, "btnVerifyAbort")->click();
      };
    } else {
      rig.cancelAt = 4;
    }
    rig.runSeries(1, 2);
    QCOMPARE(rig.prompts, 4);
    if (abort) QCOMPARE(s.boxes().last(), QStringLiteral("RUN ABORTED!: Aborting Readings. "));
    QVERIFY2(rig.progress().contains("unfinished: 3 of 22 steps"), qPrintable(rig.progress()));
    QCOMPARE(s.sim.registers(), before);
    const auto disk = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    QVERIFY(disk);
    const std::vector<record::report::SessionSeries> all = record::report::sessionSeries(*disk);
    QCOMPARE(all.size(), std::size_t(1));
    QVERIFY(!all.front().finished);
    QCOMPARE(all.front().completed, 3);
    QCOMPARE(all.front().steps, 22);
    // Each verified step is a verification of its point.
    int verified = 0;
    for (const record::store::OperationRecord& op : disk->operations)
      if (op.verification && op.verification->result) ++verified;
    QCOMPARE(verified, 3);
    QVERIFY(control<QLabel>(*s.w, "strVerifyError", 1)->text().size() > 0);  // +40 %, the third step
    const QString html = record::report::certificateHtml(*disk, record::report::issueByThisProgram("T-1"), {});
    QVERIFY(html.contains("Series 1 is unfinished: 3 of its 22 steps were verified"));
    QVERIFY(!html.contains("Zero before"));
  }
};

QTEST_MAIN(TestSeriesE2E)
#include "tst_series_e2e.moc"
