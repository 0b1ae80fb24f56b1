/*
 * Shows the uncertainty budgets behind one calibration point as tables with a caption each.
 * BudgetPanel::showPoint() clears the panel, works out the point's match and verification results
 * from the session and passes each to add(), which stacks a caption and a BudgetTable. The table
 * lists the components first and the combined and expanded figures below them. openBudgetWindow()
 * wraps a panel in a window of its own.
 */
#include "window/record/BudgetTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "record/report/PointResults.h"
#include "record/report/Quantities.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationBudget.h"

namespace window {

namespace {

namespace q = record::report::quantities;

QString value(double v) { return q::budgetFigure(v); }
QString dof(double nu) { return q::degreesOfFreedom(nu); }

}  // namespace

// The 7 is repeated in showBudget(): the header texts, the cells of each row and the loop over
// them must all agree with it.
BudgetTable::BudgetTable(QWidget* parent) : QTableWidget(0, 7, parent) {
  setObjectName(QStringLiteral("tblBudget"));
  setHorizontalHeaderLabels({tr("Component"), tr("Value"), tr("Distribution"), tr("Divisor"), tr("c\u1d62"),
                             tr("u\u1d62"), tr("\u03bd\u1d62")});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Builds the rows as text first, so that the row count is known before any cell is made: four
// components with both totals give six rows. A budget without a combined or an expanded figure
// just lacks that row.
void BudgetTable::showBudget(const metrology::Budget& b) {
  using metrology::Component;
  std::vector<QStringList> rows;
  for (const Component& c : b.components)
    rows.push_back({c.name, value(c.value), metrology::distributionText(c.distribution), value(c.divisor),
                    QString::number(c.sensitivity), value(c.standard()), dof(c.dof)});
  // The degrees of freedom are read without a test here, as k is in the next row: a budget with a
  // combined figure must carry dofEff, and one with an expanded figure must carry k.
  if (b.combined) rows.push_back({tr("Combined standard uncertainty u_c"), {}, {}, {}, {}, value(*b.combined), dof(*b.dofEff)});
  if (b.expanded)
    rows.push_back({tr("Expanded uncertainty U = k u_c"), {}, tr("k = %1").arg(q::coverageFactor(*b.k)), {}, {},
                    q::uncertainty(*b.expanded), {}});
  setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(rows[size_t(r)][c]);
      // Columns 0 and 2 hold words and stay left-aligned; the figures go to the right.
      if (c != 0 && c != 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(r, c, item);
    }
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

BudgetPanel::BudgetPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("budgetPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void BudgetPanel::add(const QString& text, const metrology::Budget& budget) {
  auto* caption = new QLabel(text, this);
  // The first caption and table keep the plain names, and later ones get a number: lblBudget,
  // lblBudget_1, lblBudget_2. The names start over with each showPoint().
  caption->setObjectName(shown_ == 0 ? QStringLiteral("lblBudget") : QStringLiteral("lblBudget_%1").arg(shown_));
  caption->setWordWrap(true);
  layout()->addWidget(caption);
  auto* table = new BudgetTable(this);
  if (shown_ > 0) table->setObjectName(QStringLiteral("tblBudget_%1").arg(shown_));
  table->showBudget(budget);
  // A stretch factor can only be given through the box layout's own addWidget(), hence the cast;
  // the constructor made the layout, so its type is certain. The tables share the spare height
  // while the captions keep theirs.
  static_cast<QVBoxLayout*>(layout())->addWidget(table, 1);
  ++shown_;
}

void BudgetPanel::showPoint(const record::store::SessionRecord& session, int row) {
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted here.
  // The spacer added at the end of this method has no widget, and deleting a null pointer does
  // nothing.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  shown_ = 0;
  const auto unit = [](const metrology::Budget& b) { return b.unit.isEmpty() ? tr("flow units") : b.unit; };
  // An empty result is left out rather than joined, so that no blank line appears between the
  // heading and the notes.
  const auto lines = [](QString first, const QString& result, const QStringList& notes) {
    QStringList all{std::move(first)};
    if (!result.isEmpty()) all << result;
    all << notes;
    return all.join(u'\n');
  };
  // Only rows 0 to 9 are looked up; any other row counts as a point without a run and ends at the
  // message below.
  if (const auto b = row >= 0 && row < 10 ? record::report::pointBudget(session, row) : std::nullopt) {
    QString result;
    if (b->budget.expanded)
      result = tr("U = %1 (k = %2), %3 % of full scale, %4 Y bits.")
                   .arg(q::uncertainty(*b->budget.expanded))
                   .arg(q::coverageFactor(*b->budget.k))
                   .arg(q::uncertainty(b->expandedPercentFs.value_or(0)))
                   .arg(value(b->expandedYBits.value_or(0)));
    add(lines(tr("Matched: the flow the reference assigned to the X bits of the run, in %1.").arg(unit(b->budget)),
              result, b->budget.notes),
        b->budget);
  }
  const record::report::PointConformity p =
      row >= 0 && row < 10 ? record::report::pointConformity(session, row) : record::report::PointConformity{};
  const auto verification = [&](const QString& stage, const std::optional<record::report::ErrorStatement>& e) {
    if (!e) return;
    QString result;
    // The sentence needs the expanded uncertainty. Once that is set, k and the decision are read
    // without a test, so a statement must come with all three.
    if (e->expandedFs)
      result = tr("Error %1 % FS, U = %2 % FS (k = %3): %4 against %5 % FS, TUR %6%7.")
                   .arg(q::percentFs(e->errorFs))
                   .arg(q::uncertainty(*e->expandedFs))
                   .arg(q::coverageFactor(*e->budget.k))
                   .arg(metrology::conformityText(*e->decision))
                   .arg(value(e->mpe))
                   .arg(e->tur ? QString::number(*e->tur, 'f', 1) : QStringLiteral("\u2014"))
                   .arg(e->lowTur ? tr(" (below 4)") : QString());
    add(lines(tr("Verified %1: the error (indicated \u2212 reference), in %2.").arg(stage, unit(e->budget)), result,
              e->budget.notes),
        e->budget);
  };
  // When one run serves as both as found and as left, it is shown once under the joint heading:
  // run 3 for both gives one table, runs 3 and 5 give two. Without any verification the second
  // call finds nothing and returns.
  if (p.asFoundRun != p.asLeftRun) verification(tr("as found"), p.asFound);
  verification(p.asFoundRun == p.asLeftRun ? tr("as found and as left") : tr("as left"), p.asLeft);
  // An empty budget gives a table with its header and no rows, so the panel is never blank. It
  // counts as shown, like a real one.
  if (shown_ == 0) add(tr("This point has no run: there is no budget."), {});
  static_cast<QVBoxLayout*>(layout())->addStretch(0);
}

// The window deletes itself when closed, so the returned pointer must not be used after that. The
// session is needed only during the call, as the panel turns it into text at once.
QWidget* openBudgetWindow(const record::store::SessionRecord& session, int row, QWidget* parent) {
  auto* w = new QWidget(parent, Qt::Window);
  w->setObjectName(QStringLiteral("budgetWindow"));
  w->setAttribute(Qt::WA_DeleteOnClose);
  const int percent = comms::tx::LinearTable::rowPercent(row);
  w->setWindowTitle(QObject::tr("Uncertainty budget: the %1%2 % point").arg(percent > 0 ? "+" : "").arg(percent));
  auto* layout = new QVBoxLayout(w);
  auto* panel = new BudgetPanel(w);
  panel->showPoint(session, row);
  layout->addWidget(panel);
  // One budget gets a height of 260, and each further one adds 200: three make 660. The maximum
  // keeps the added part from going negative.
  w->resize(720, 260 + 200 * std::max(0, panel->budgets() - 1));
  w->show();
  return w;
}

}  // namespace window
