/*
 * Lays out uncertainty budgets as read-only tables and stacks them in a window for one point of a
 * session. openBudgetWindow() asks the record for the match budget and the verification
 * statements, and hands each one found to a local function that adds a caption and a BudgetTable.
 * The count of budgets shown drives the object names, the text for an empty point and the height
 * of the window.
 */
#include "window/BudgetTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "record/PointResults.h"
#include "record/RunBudget.h"
#include "record/VerificationBudget.h"

namespace {

// Four significant digits, so small and large values stay readable in one column: 0.0123456 shows
// as 0.01235.
QString value(double v) { return QString::number(v, 'g', 4); }
// Degrees of freedom are cut down to a whole number, never rounded up: 17.9 shows as 17. Above a
// million they are shown as infinite.
QString dof(double nu) {
  return std::isinf(nu) || nu > 1e6 ? QStringLiteral("\u221e") : QString::number(std::floor(nu), 'f', 0);
}

}  // namespace

BudgetTable::BudgetTable(QWidget* parent) : QTableWidget(0, 7, parent) {
  setObjectName(QStringLiteral("tblBudget"));
  setHorizontalHeaderLabels({tr("Component"), tr("Value"), tr("Distribution"), tr("Divisor"), tr("c\u1d62"),
                             tr("u\u1d62"), tr("\u03bd\u1d62")});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void BudgetTable::showBudget(const record::metrology::Budget& b) {
  using record::metrology::Component;
  // Rows are gathered first because their number depends on which totals exist. Each list needs
  // seven entries, since the loop below indexes columns 0 to 6 without a check.
  std::vector<QStringList> rows;
  for (const Component& c : b.components)
    rows.push_back({c.name, value(c.value), record::metrology::distributionText(c.distribution), value(c.divisor),
                    QString::number(c.sensitivity), value(c.standard()), dof(c.dof)});
  // The totals come in pairs: a budget with `combined` must also have `dofEff`, and one with
  // `expanded` must also have `k`, as the second is dereferenced on the strength of the first.
  if (b.combined) rows.push_back({tr("Combined standard uncertainty u_c"), {}, {}, {}, {}, value(*b.combined), dof(*b.dofEff)});
  if (b.expanded)
    rows.push_back({tr("Expanded uncertainty U = k u_c"), {}, tr("k = %1").arg(*b.k, 0, 'f', 2), {}, {},
                    value(*b.expanded), {}});
  setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < 7; ++c) {
      // setItem() hands the item to the table, which deletes the one it replaces, so showBudget()
      // can be called again on the same table.
      auto* item = new QTableWidgetItem(rows[size_t(r)][c]);
      // Columns 0 and 2 hold words and stay left-aligned; the others hold numbers.
      if (c != 0 && c != 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(r, c, item);
    }
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

QWidget* openBudgetWindow(const record::SessionRecord& session, int row, QWidget* parent) {
  auto* w = new QWidget(parent, Qt::Window);
  w->setObjectName(QStringLiteral("budgetWindow"));
  // Closing the window deletes it with its labels and tables, so a pointer kept by the caller must
  // not be used after that.
  w->setAttribute(Qt::WA_DeleteOnClose);
  const int percent = record::rowPercent(row);
  w->setWindowTitle(QObject::tr("Uncertainty budget: the %1%2 % point").arg(percent > 0 ? "+" : "").arg(percent));
  auto* layout = new QVBoxLayout(w);
  int shown = 0;
  // One caption and table a budget: the match, then the verifications.
  const auto add = [&](const QString& what, const record::metrology::Budget& budget, const QString& result) {
    auto* caption = new QLabel(w);
    caption->setObjectName(shown == 0 ? QStringLiteral("lblBudget") : QStringLiteral("lblBudget_%1").arg(shown));
    caption->setWordWrap(true);
    // `what` must still contain one %1, which is filled with the unit here.
    QStringList lines{what.arg(budget.unit.isEmpty() ? QObject::tr("flow units") : budget.unit)};
    if (!result.isEmpty()) lines << result;
    lines << budget.notes;
    caption->setText(lines.join(u'\n'));
    layout->addWidget(caption);
    auto* table = new BudgetTable(w);
    if (shown > 0) table->setObjectName(QStringLiteral("tblBudget_%1").arg(shown));
    table->showBudget(budget);
    layout->addWidget(table, 1);
    ++shown;
  };
  // Only rows 0 to 9 are looked up; for another row no budget is asked for.
  if (const auto b = row >= 0 && row < 10 ? record::pointBudget(session, row) : std::nullopt) {
    QString result;
    if (b->budget.expanded)
      result = QObject::tr("U = %1 (k = %2), %3 % of full scale, %4 Y bits.")
                   .arg(value(*b->budget.expanded))
                   .arg(*b->budget.k, 0, 'f', 2)
                   .arg(value(b->expandedPercentFs.value_or(0)))
                   .arg(value(b->expandedYBits.value_or(0)));
    add(QObject::tr("Matched: the flow the reference assigned to the X bits of the run, in %1."), b->budget, result);
  }
  const record::PointConformity p = row >= 0 && row < 10 ? record::pointConformity(session, row) : record::PointConformity{};
  const auto addVerification = [&](const QString& stage, const std::optional<record::ErrorStatement>& e) {
    if (!e) return;
    QString result;
    // The result line needs a coverage factor and a decision as well, so a statement with
    // `expandedFs` set must carry both.
    if (e->expandedFs)
      result = QObject::tr("Error %1 % FS, U = %2 % FS (k = %3): %4 against %5 % FS, TUR %6%7.")
                   .arg(e->errorFs, 0, 'f', 3)
                   .arg(value(*e->expandedFs))
                   .arg(*e->budget.k, 0, 'f', 2)
                   .arg(record::metrology::conformityText(*e->decision))
                   .arg(value(e->mpe))
                   .arg(e->tur ? QString::number(*e->tur, 'f', 1) : QStringLiteral("\u2014"))
                   .arg(e->lowTur ? QObject::tr(" (below 4)") : QString());
    // The literal %1 given as the second argument survives this call, turning "in %2" into "in %1"
    // for add() to fill with the unit. Both places are filled in a single pass, so the inserted %1
    // is not itself replaced here.
    add(QObject::tr("Verified %1: the error (indicated \u2212 reference), in %2.").arg(stage, QStringLiteral("%1")),
        e->budget, result);
  };
  // One run can serve as both as found and as left. It is then shown once under a joint caption
  // instead of as two equal tables.
  if (p.asFoundRun != p.asLeftRun) addVerification(QObject::tr("as found"), p.asFound);
  addVerification(p.asFoundRun == p.asLeftRun ? QObject::tr("as found and as left") : QObject::tr("as left"), p.asLeft);
  if (shown == 0) {
    auto* caption = new QLabel(QObject::tr("This point has no run: there is no budget."), w);
    caption->setObjectName(QStringLiteral("lblBudget"));
    layout->addWidget(caption);
    auto* empty = new BudgetTable(w);
    layout->addWidget(empty, 1);
  }
  // Each budget after the first adds 200 pixels: one gives 260, three give 660. The max() keeps
  // 260 when none is shown.
  w->resize(720, 260 + 200 * std::max(0, shown - 1));
  w->show();
  return w;
}
