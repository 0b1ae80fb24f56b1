/*
 * Lays out the calibration record's table, plots, budgets and history, and redraws them from the
 * session the tab holds. refresh() reads tab_.shownSession() for the table, the series and the
 * error plot, then ends in showRow, which draws the charts and the chosen point's budgets. A click
 * in the table goes to the tab's selectRow, and the tab's rowSelected signal brings it back to
 * showRow. stale_ puts off a refresh while the window is hidden; filling_ keeps changes made by
 * the code from counting as clicks. The tab is held by reference, so it must outlive its use here.
 */
#include "window/record/RecordWindow.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Numbers.h"
#include "metrology/Steadiness.h"
#include "record/report/CertificateSeries.h"
#include "record/report/ErrorPlot.h"
#include "record/report/PointResults.h"
#include "record/report/Quantities.h"
#include "record/report/SeriesResults.h"
#include "record/report/VerificationStage.h"
#include "record/store/Statistics.h"
#include "record/store/Verification.h"
#include "window/record/BudgetTable.h"
#include "window/record/RecordCharts.h"
#include "window/record/RecordTab.h"
#include "window/shared/VerificationDecision.h"

namespace window {

namespace {

// The error plot of the session shown, as the certificate draws it.
class ErrorPlotView final : public QWidget {
 public:
  explicit ErrorPlotView(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 200); }
  // Takes the data over and only schedules the paint, so several calls in a row cost one repaint.
  // It overloads the name of QWidget::show() and does not make the widget visible.
  void show(record::report::ErrorPlotData data) {
    data_ = std::move(data);
    update();
  }
  const record::report::ErrorPlotData& data() const { return data_; }

 protected:
  // The last argument scales the plot's text: a 10-point font gives 10 * 1.1 / 7 * 96 / 72, about
  // 2.1. A font sized in pixels has a point size of -1 and takes 1.3 instead.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // Seven points of text at the widget's font size.
    drawErrorPlot(p, QRectF(rect()), data_, font().pointSizeF() > 0 ? font().pointSizeF() * 1.1 / 7 * 96 / 72 : 1.3);
  }

 private:
  record::report::ErrorPlotData data_;
};

// Fifteen significant digits, without trailing zeros: 0.1 shows as "0.1", not as its binary
// approximation. No value gives an empty cell rather than a zero.
QString number(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 15) : QString(); }
// Null, for a point not verified at that stage, gives an empty cell; a run passed here must hold a
// result.
QString error(const record::store::VerificationRun* run) {
  return run ? record::report::quantities::percentFs(run->result->errorFs) : QString();
}

// A plot with the button that shows it large in a window of its own.
QChartView* chartView(QWidget* parent, QGridLayout* grid, int column, const char* name, const char* button) {
  auto* v = new QChartView(parent);
  v->setObjectName(QLatin1String(name));
  v->setRenderHint(QPainter::Antialiasing);
  v->setMinimumSize(320, 200);
  // The view goes in the grid's row 0 and its button below it in row 1. The button is not
  // returned: the constructor finds it again by its object name.
  auto* b = new QPushButton(RecordWindow::tr("Open in a window of its own"), parent);
  b->setObjectName(QLatin1String(button));
  grid->addWidget(v, 0, column);
  grid->addWidget(b, 1, column, Qt::AlignLeft);
  return v;
}

}  // namespace

// Qt::Window makes this a top-level window even with a parent, which still owns it and deletes it.
RecordWindow::RecordWindow(RecordTab& tab, QWidget* parent) : QWidget(parent, Qt::Window), tab_(tab) {
  setObjectName(QStringLiteral("recordWindow"));
  setWindowTitle(tr("Calibration Record"));
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  layout->addWidget(split);

  // A widget made with the splitter as its parent becomes its next pane. The order made here
  // (points, plots, bottom) is therefore the order the stretch factors and sizes at the end refer
  // to.
  tblPoints = new QTableWidget(10, Columns, split);
  tblPoints->setObjectName(QStringLiteral("tblWindowPoints"));
  // Two-line captions keep the sixteen columns within a window of 1000 px.
  tblPoints->setHorizontalHeaderLabels({tr("Point"), tr("Found\nX"), tr("Found\nY"), tr("Left\nX"), tr("Left\nY"),
                                        tr("Avg\nflow"), tr("s"), tr("N"), tr("Set-flow\ndev. % FS"), tr("Result"),
                                        tr("Note"), tr("As found\nerror % FS"), tr("As found\ndecision"),
                                        tr("As left\nerror % FS"), tr("As left\ndecision"), tr("Permissible\n% FS")});
  // The deviation of the flow set from the point, not the transmitter's error.
  tblPoints->horizontalHeaderItem(ErrorFs)->setToolTip(
      tr("Set-flow deviation, % FS: the average flow set at the "
         "point less the nominal flow, in % of full scale"));
  tblPoints->verticalHeader()->hide();
  tblPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblPoints->setSelectionMode(QAbstractItemView::SingleSelection);
  tblPoints->verticalHeader()->setDefaultSectionSize(tblPoints->fontMetrics().height() + 6);
  tblPoints->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tblPoints->horizontalHeader()->setSectionResizeMode(Steadiness, QHeaderView::Stretch);
  // This signal also comes for a move within the same row, for a cleared selection (row -1) and
  // for the code's own setCurrentCell; none of these is a new choice of point.
  connect(tblPoints, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (filling_ || row < 0 || row == tab_.selectedRow()) return;
    selectRow(row);
  });

  auto* plots = new QWidget(split);
  auto* grid = new QGridLayout(plots);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  chtRun = chartView(plots, grid, 0, "chtWindowRun", "btnOpen_chtRun");
  chtCurve = chartView(plots, grid, 1, "chtWindowCurve", "btnOpen_chtCurve");
  // Must follow the chartView() calls that make the buttons: findChild searches all descendants by
  // name and returns null for a name not there yet.
  connect(findChild<QPushButton*>(QStringLiteral("btnOpen_chtRun")), &QPushButton::clicked, this,
          &RecordWindow::openRunWindow);
  connect(findChild<QPushButton*>(QStringLiteral("btnOpen_chtCurve")), &QPushButton::clicked, this,
          &RecordWindow::openCurveWindow);
  pltErrors = new ErrorPlotView(plots);
  pltErrors->setObjectName(QStringLiteral("pltWindowErrors"));
  auto* errorColumn = new QVBoxLayout;
  auto* note = new QLabel(
      tr("Error of the VKR7K4 at each verified point: its indicated flow, computed from its X bits through the "
         "table it held, less the reference's flow."),
      plots);
  note->setWordWrap(true);
  errorColumn->addWidget(note);
  errorColumn->addWidget(pltErrors, 1);
  // fillSeries writes no further than these nine columns, the first of which is the stage.
  tblSeries = new QTableWidget(0, 9, plots);
  tblSeries->setObjectName(QStringLiteral("tblWindowSeries"));
  tblSeries->verticalHeader()->hide();
  tblSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblSeries->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tblSeries->setAccessibleName(tr("Verification series"));
  tblSeries->hide();  // until a series finished
  errorColumn->addWidget(tblSeries);
  grid->addLayout(errorColumn, 2, 0, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(2, 1);
  // All ten points in view; the plots take the rest.
  const int tableHeight = tblPoints->horizontalHeader()->sizeHint().height() +
                          10 * tblPoints->verticalHeader()->defaultSectionSize() + 2 * tblPoints->frameWidth() +
                          tblPoints->horizontalScrollBar()->sizeHint().height();
  tblPoints->setMinimumHeight(tableHeight);
  // Below the plots: the selected point's budgets, and the earlier sessions.
  auto* bottom = new QSplitter(Qt::Horizontal, split);
  auto* budgets = new QScrollArea(bottom);
  budgets->setObjectName(QStringLiteral("scrWindowBudget"));
  // Made without a parent, since the scroll area takes ownership in setWidget.
  budget = new BudgetPanel;
  budgets->setWidget(budget);
  budgets->setWidgetResizable(true);
  auto* history = new QWidget(bottom);
  auto* historyColumn = new QVBoxLayout(history);
  historyColumn->setContentsMargins(0, 0, 0, 0);
  historyColumn->addWidget(new QLabel(tr("Earlier sessions of this serial number, newest first"), history));
  lstHistory = new QListWidget(history);
  lstHistory->setObjectName(QStringLiteral("lstHistory"));
  lstHistory->setToolTip(tr("Double-click a session to see it in a window of its own"));
  // Only a line with an id in Qt::UserRole can be opened from the store; activating another line
  // does nothing.
  connect(lstHistory, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item->data(Qt::UserRole).isValid()) tab_.openEarlierSession(item->data(Qt::UserRole).toLongLong());
  });
  historyColumn->addWidget(lstHistory);
  lblInterval = new QLabel(history);
  lblInterval->setObjectName(QStringLiteral("lblInterval"));
  lblInterval->setWordWrap(true);
  lblInterval->setTextInteractionFlags(Qt::TextSelectableByMouse);
  historyColumn->addWidget(lblInterval);
  auto* impact = new QPushButton(tr("&Impact of a reference found out of tolerance\u2026"), history);
  impact->setObjectName(QStringLiteral("btnImpact"));
  connect(impact, &QPushButton::clicked, this, [this] { tab_.openImpact(); });
  historyColumn->addWidget(impact);
  bottom->setStretchFactor(0, 3);
  bottom->setStretchFactor(1, 2);
  bottom->setSizes({600, 400});
  // The table keeps its height when the window grows; the plots and the bottom pane share what is
  // gained.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  split->setSizes({tableHeight, 600, 260});

  connect(&tab_, &RecordTab::sessionShown, this, [this] {
    // Rebuilt when seen: a hidden window costs no time at each operation.
    if (isVisible())
      refresh();
    else
      stale_ = true;
  });
  // Not held back by visibility as the session is: showRow also runs while the window is hidden,
  // perhaps before the first refresh has filled the table.
  connect(&tab_, &RecordTab::rowSelected, this, &RecordWindow::showRow);
  resize(1000, 900);
  // Nothing is filled yet, so the first showEvent has to refresh.
  stale_ = true;
}

// Takes 0 to 9 only; -1, the tab's "none", is ignored, so a choice cannot be cleared through this
// window.
void RecordWindow::selectRow(int row) {
  if (row < 0 || row > 9) return;
  tab_.selectRow(row);  // which shows it here
}

// The row for the run plot and the budgets, which need a point to show: with none chosen on the
// tab (-1) they show row 0, while the table highlights nothing. The result indexes pointResults()
// directly, so it has to stay within 0..9.
int RecordWindow::shownRow() const {
  const int row = tab_.selectedRow();
  return row >= 0 && row < 10 ? row : 0;
}

void RecordWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) refresh();
}

// A line of the history chosen here and left so would make Traffic… on the
// tab open that session where the operator no longer sees the choice.
void RecordWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) lstHistory->setCurrentRow(-1);  // closed, not minimised
}

// Puts the latest series as found and as left into one table, one below the other. `found` and
// `left` are used together with `all`, which has to stay alive until the rows are built.
void RecordWindow::fillSeries() {
  const std::vector<record::report::SessionSeries> all = record::report::sessionSeries(tab_.shownSession());
  const record::report::SessionSeries* found = record::report::latestSeries(all, false);
  const record::report::SessionSeries* left = record::report::latestSeries(all, true);
  std::vector<QStringList> rows;
  QStringList head;
  // When both searches give the same series, the second entry becomes null, so its rows are not
  // listed twice.
  for (const auto* s : {found, left == found ? nullptr : left}) {
    if (!s) continue;
    std::vector<QStringList> texts = record::report::seriesRows(*s);
    // The first line of `texts` is the caption row and the rest are figures, each given the stage
    // in front: 12 lines make one header and 11 rows. front() needs at least that caption line.
    head = QStringList{tr("Stage")} + texts.front();
    const QString stage = record::report::stageText(s->stage);
    for (std::size_t i = 1; i < texts.size(); ++i) rows.push_back(QStringList{stage} + texts[i]);
  }
  // Without a finished series the table disappears and leaves its room to the error plot; its old
  // captions stay but are not seen.
  tblSeries->setVisible(!rows.empty());
  tblSeries->setRowCount(int(rows.size()));
  if (!head.isEmpty()) tblSeries->setHorizontalHeaderLabels(head);
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < int(rows[size_t(r)].size()) && c < tblSeries->columnCount(); ++c)
      tblSeries->setItem(r, c, new QTableWidgetItem(rows[size_t(r)][c]));
}

void RecordWindow::refresh() {
  stale_ = false;
  fillTable();
  fillSeries();
  // The header knows this widget only as a QWidget, since ErrorPlotView is local to this source
  // file.
  static_cast<ErrorPlotView*>(pltErrors)->show(record::report::errorPlotData(tab_.shownSession()));
  // Runs even when the row has not changed, because the charts and budgets are drawn only there.
  // It gets the tab's own value, -1 included, so that no row is highlighted when none is chosen.
  showRow(tab_.selectedRow());
}

// Builds each point's cells as text first, then makes the items with their colours and tooltips.
// The cells are indexed by the Column enum, so its order must match the header captions in the
// constructor.
void RecordWindow::fillTable() {
  const record::store::SessionRecord& s = tab_.shownSession();
  filling_ = true;
  for (const record::report::PointResult& p : record::report::pointResults(s)) {
    const record::store::VerificationRun* found = record::report::latestVerification(s, p.row, false);
    const record::store::VerificationRun* left = record::report::latestVerification(s, p.row, true);
    QStringList cells(Columns);
    cells[Point] = p.label;
    cells[FoundX] = number(p.foundX);
    cells[FoundY] = number(p.foundY);
    cells[LeftX] = number(p.leftX);
    cells[LeftY] = number(p.leftY);
    // The star marks values written by the match but not read back; the cells' tooltip says so
    // unless the unsteady warning takes its place.
    if (p.leftWritten) cells[LeftX] += u'*', cells[LeftY] += u'*';
    QString why;
    if (const record::store::MatchRun* run = p.lastRun) {
      // A run without statistics still shows its count and result; only the mean and deviation
      // stay empty.
      if (run->stats) {
        cells[AvgFlow] = record::report::quantities::flow(run->stats->mean, record::report::quantities::flowDecimals(*run));
        if (run->stats->stdDev) cells[StdDev] = QString::number(*run->stats->stdDev, 'g', 4);
      }
      cells[Count] = QString::number(run->readings.size());
      if (p.lastRunErrorPercentFs) cells[ErrorFs] = record::report::quantities::percentFs(*p.lastRunErrorPercentFs);
      cells[Result] = RecordTab::resultText(*run);
      // Filling `why` is what colours the row below. By the wording shown, limits of 99 and 101
      // have a half-width of 1 and so a limit of 0.25: s = 0.6 over N = 4 readings gives 0.3 and
      // is over it.
      if (run->unsteady && run->stats && run->stats->stdError) {
        why = tr("s/\u221aN = %1 > %2, a quarter of the window's half-width")
                  .arg(*run->stats->stdError, 0, 'g', 4)
                  .arg(metrology::unsteadyLimit(run->setup.lowerLimit, run->setup.upperLimit), 0, 'g', 4);
        cells[Steadiness] = tr("Unsteady: s/\u221aN %1 > %2")
                                .arg(*run->stats->stdError, 0, 'g', 3)
                                .arg(metrology::unsteadyLimit(run->setup.lowerLimit, run->setup.upperLimit), 0, 'g', 3);
      }
    }
    const DecisionView foundDecision = found ? decisionView(*found, s.info) : DecisionView{};
    const DecisionView leftDecision = left ? decisionView(*left, s.info) : DecisionView{};
    cells[FoundError] = error(found);
    cells[FoundDecision] = foundDecision.text;
    cells[LeftError] = error(left);
    cells[LeftDecision] = leftDecision.text;
    // The as left verification sets the permissible error shown, with the as found one standing in
    // when there is no other: found ±1 and left ±0.5 show ±0.5.
    if (left || found) cells[Mpe] = QStringLiteral("\u00b1") + common::num::General((left ? left : found)->result->mpe);
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c != Point && c != Result && c != Steadiness) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Points to the decision belonging to this column, and is null for the other columns.
      if (const DecisionView* d = c == FoundDecision ? &foundDecision : c == LeftDecision ? &leftDecision : nullptr) {
        if (d->fails) item->setForeground(QColor(176, 0, 0));
        item->setToolTip(d->toolTip);
      }
      // Relies on the enum placing the point, its values and its match run up to Steadiness, so
      // the verification columns stay uncoloured. Being tested first, the warning also replaces
      // the "not read back" tooltip on an unsteady point.
      if (!why.isEmpty() && c <= Steadiness) {
        item->setBackground(QColor(255, 225, 160));
        item->setToolTip(why);
      } else if ((c == LeftX || c == LeftY) && p.leftWritten) {
        item->setToolTip(tr("Written by this session's match, not read back"));
      }
      // The table owns the item and deletes the one it replaces, so no colour or tooltip survives
      // from the session shown before.
      tblPoints->setItem(p.row, c, item);
    }
  }
  filling_ = false;
}

// Highlights the row and redraws what depends on the point; -1 leaves no current cell. filling_ is
// set just around setCurrentCell so that the table's handler does not take it for a click.
void RecordWindow::showRow(int row) {
  filling_ = true;
  tblPoints->setCurrentCell(row, 0);
  filling_ = false;
  const record::store::SessionRecord& s = tab_.shownSession();
  const auto rows = record::report::pointResults(s);
  QChart* run = recordcharts::runChart(rows[size_t(shownRow())].lastRun);
  // setChart hands the previous chart back to the caller, so it is deleted here, after the view
  // has let go of it. The first time this is the empty chart the view was made with.
  QChart* old = chtRun->chart();
  chtRun->setChart(run);
  delete old;
  old = chtCurve->chart();
  // The curve does not depend on the row, but refresh() relies on this call to redraw it for a new
  // session.
  chtCurve->setChart(recordcharts::curveChart(s));
  delete old;
  budget->showPoint(s, shownRow());
}

// Builds a second chart for the new window: the one in chtRun belongs to that view and is deleted
// at the next showRow.
void RecordWindow::openRunWindow() {
  const auto rows = record::report::pointResults(tab_.shownSession());
  recordcharts::openPlotWindow(recordcharts::runChart(rows[size_t(shownRow())].lastRun),
                               tr("Calibration Record: the selected run"), this);
}

void RecordWindow::openCurveWindow() {
  recordcharts::openPlotWindow(recordcharts::curveChart(tab_.shownSession()),
                               tr("Calibration Record: linearisation curve"), this);
}

}  // namespace window
