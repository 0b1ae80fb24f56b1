/*
 * Shows the session held by a RecordTab in a top-level window: points table, history list, three
 * plots and the budgets of one selected point. The constructor builds the widgets, connects the
 * tab's sessionShown signal to refresh() and then calls refresh() once itself. refresh() refills
 * the table, the history and the error plot and ends in fillPlots(), which redraws the two charts
 * and the budgets and also runs alone when the row changes. Both rely on selected_, the current
 * row, and the tab is held by reference, so it must be alive whenever either runs.
 */
#include "window/RecordWindow.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Numbers.h"
#include "record/report/ErrorPlot.h"
#include "record/report/Points.h"
#include "record/store/Verification.h"
#include "window/BudgetTable.h"
#include "window/RecordCharts.h"
#include "window/RecordTab.h"

namespace {

// The error plot of the session shown, as the certificate draws it.
class ErrorPlotView final : public QWidget {
 public:
  explicit ErrorPlotView(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 200); }
  // Hides QWidget::show() for callers that hold an ErrorPlotView. update() only schedules the
  // repaint, so the data is kept in data_ until paintEvent() draws it.
  void show(record::ErrorPlotData data) {
    data_ = std::move(data);
    update();
  }
  const record::ErrorPlotData& data() const { return data_; }

 protected:
  // The last argument of drawErrorPlot follows the font: 9 pt gives 9 * 1.1 / 7 * 96 / 72, about
  // 1.89. A font set in pixels reports a point size of -1 and takes the fixed 1.3.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // Seven points of text at the widget's font size.
    drawErrorPlot(p, QRectF(rect()), data_, font().pointSizeF() > 0 ? font().pointSizeF() * 1.1 / 7 * 96 / 72 : 1.3);
  }

 private:
  record::ErrorPlotData data_;
};

QString number(const std::optional<double>& v) { return v ? common::num::General(*v) : QString(); }
// A null run gives an empty cell, not a zero error. A run that is passed must carry a result, here
// and in decision().
QString error(const record::VerificationRun* run) {
  return run ? QString::number(run->result->errorFs, 'f', 3) : QString();
}
QString decision(const record::VerificationRun* run) {
  if (!run) return QString();
  return run->result->pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QChartView* chartView(QWidget* parent, const char* name) {
  auto* v = new QChartView(parent);
  v->setObjectName(QLatin1String(name));
  v->setRenderHint(QPainter::Antialiasing);
  v->setMinimumSize(320, 200);
  return v;
}

}  // namespace

// Qt::Window gives a window of its own even when there is a parent, which still owns it.
RecordWindow::RecordWindow(RecordTab& tab, QWidget* parent) : QWidget(parent, Qt::Window), tab_(tab) {
  setObjectName(QStringLiteral("recordWindow"));
  setWindowTitle(tr("Calibration Record"));
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  layout->addWidget(split);

  auto* top = new QWidget(split);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  tblPoints = new QTableWidget(10, Columns, top);
  tblPoints->setObjectName(QStringLiteral("tblWindowPoints"));
  tblPoints->setHorizontalHeaderLabels({tr("Point"), tr("Found X"), tr("Found Y"), tr("Left X"), tr("Left Y"),
                                        tr("As found\nerror % FS"), tr("As found"), tr("As left\nerror % FS"),
                                        tr("As left"), tr("Permissible\n% FS"), tr("Last match run")});
  tblPoints->verticalHeader()->hide();
  tblPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblPoints->setSelectionMode(QAbstractItemView::SingleSelection);
  tblPoints->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tblPoints->horizontalHeader()->setStretchLastSection(true);
  // The signal also fires when only the column changes, and with row -1 when the table has no
  // current cell; neither redraws. filling_ mutes it while refresh() replaces the items.
  connect(tblPoints, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (filling_ || row < 0 || row == selected_) return;
    selected_ = row;
    fillPlots();
  });
  topLayout->addWidget(tblPoints, 3);
  auto* historyColumn = new QVBoxLayout;
  historyColumn->addWidget(new QLabel(tr("Earlier sessions of this transmitter"), top));
  lstHistory = new QListWidget(top);
  lstHistory->setObjectName(QStringLiteral("lstWindowHistory"));
  historyColumn->addWidget(lstHistory);
  topLayout->addLayout(historyColumn, 1);

  auto* plots = new QWidget(split);
  auto* grid = new QGridLayout(plots);
  grid->setContentsMargins(0, 0, 0, 0);
  chtRun = chartView(plots, "chtWindowRun");
  chtCurve = chartView(plots, "chtWindowCurve");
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
  grid->addWidget(chtRun, 0, 0);
  grid->addWidget(chtCurve, 0, 1);
  grid->addLayout(errorColumn, 1, 0, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);
  // All ten points in view; the plots take the rest.
  const int tableHeight = tblPoints->horizontalHeader()->sizeHint().height() +
                          10 * tblPoints->verticalHeader()->defaultSectionSize() + 2 * tblPoints->frameWidth() + 4;
  // For example, a 40 px header, 30 px rows and a 1 px frame give 40 + 300 + 2 + 4 = 346 px.
  tblPoints->setMinimumHeight(tableHeight);
  // The selected point's budgets below the plots.
  auto* budgets = new QScrollArea(split);
  budgets->setObjectName(QStringLiteral("scrWindowBudget"));
  // Made without a parent because setWidget() hands it to the scroll area, which then owns it.
  budget = new BudgetPanel;
  budgets->setWidget(budget);
  budgets->setWidgetResizable(true);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);

  // Connected and refreshed last, since refresh() uses every widget built above, the budget panel
  // included.
  connect(&tab_, &RecordTab::sessionShown, this, &RecordWindow::refresh);
  resize(1000, 900);
  refresh();
}

// Rows outside 0..9 are ignored. The explicit fillPlots() draws even when the row was already
// current, a case in which the table sends no signal.
void RecordWindow::selectRow(int row) {
  if (row < 0 || row > 9) return;
  tblPoints->setCurrentCell(row, 0);
  selected_ = row;
  fillPlots();
}

void RecordWindow::refresh() {
  const record::SessionRecord& s = tab_.shownSession();
  const auto rows = record::pointRows(s);
  filling_ = true;
  for (const record::PointRow& p : rows) {
    const record::VerificationRun* found = record::latestVerification(s, p.row, false);
    const record::VerificationRun* left = record::latestVerification(s, p.row, true);
    QString mpe;
    // The as-left run's limit wins over the as-found one: with 0.5 as left and 0.8 as found the
    // cell shows ±0.5. With neither run it stays empty.
    if (left || found) mpe = QStringLiteral("\u00b1") + common::num::General((left ? left : found)->result->mpe);
    QString last;
    if (p.lastRun && p.lastRun->stats)
      last = tr("%1, N %2").arg(common::num::General(p.lastRun->stats->mean)).arg(p.lastRun->stats->count);
    // The order must match the Column enum, because the loop uses the same index for the text, the
    // alignment and the colour.
    const QString cells[Columns] = {p.label,        number(p.foundX),  number(p.foundY), number(p.leftX),
                                    number(p.leftY), error(found),     decision(found),  error(left),
                                    decision(left),  mpe,              last};
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c != Point && c != LastRun) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if ((c == FoundDecision || c == LeftDecision) && cells[c] == QLatin1String("FAIL"))
        item->setForeground(QColor(176, 0, 0));
      // The table owns its items and deletes the one it replaces, so repeated refreshes do not
      // pile them up.
      tblPoints->setItem(p.row, c, item);
    }
  }
  // Done while filling_ is still set, so the handler does not draw the plots ahead of the call at
  // the end. The selected row survives a refresh.
  tblPoints->setCurrentCell(selected_, 0);
  filling_ = false;

  // Copies only the texts from the tab's own list, so that list has to be filled before
  // sessionShown is emitted.
  lstHistory->clear();
  for (int i = 0; i < tab_.lstHistory->count(); ++i) lstHistory->addItem(tab_.lstHistory->item(i)->text());
  static_cast<ErrorPlotView*>(pltErrors)->show(record::errorPlotData(s));
  fillPlots();
}

void RecordWindow::fillPlots() {
  const record::SessionRecord& s = tab_.shownSession();
  const auto rows = record::pointRows(s);
  // selected_ indexes the rows by position, so it must stay within what pointRows() returns.
  QChart* run = recordcharts::runChart(rows[size_t(selected_)].lastRun);
  // setChart() gives the view the new chart and releases the old one to the caller. The old
  // pointer is therefore fetched first and deleted only after the swap, when the view no longer
  // uses it.
  QChart* old = chtRun->chart();
  chtRun->setChart(run);
  delete old;
  old = chtCurve->chart();
  chtCurve->setChart(recordcharts::curveChart(s));
  delete old;
  budget->showPoint(s, selected_);
}
