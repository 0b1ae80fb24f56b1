#include "window/BudgetTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "record/PointResults.h"
#include "record/RunBudget.h"

namespace {

QString value(double v) { return QString::number(v, 'g', 4); }
QString dof(double nu) {
  return std::isinf(nu) || nu > 1e6 ? QStringLiteral("\u221e") : QString::number(std::floor(nu), 'f', 0);
}

}  // namespace

BudgetTable::BudgetTable(QWidget* parent) : QTableWidget(0, 7, parent) {
  setObjectName(QStringLiteral("tblBudget"));
  setHorizontalHeaderLabels({tr("Component"), tr("Value"), tr("Distribution"), tr("Divisor"), tr("c\u1d62"),
                             tr("u\u1d62"), tr("\u03bd\u1d62")});
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void BudgetTable::showBudget(const record::metrology::Budget& b) {
  using record::metrology::Component;
  std::vector<QStringList> rows;
  for (const Component& c : b.components)
    rows.push_back({c.name, value(c.value), record::metrology::distributionText(c.distribution), value(c.divisor),
                    QString::number(c.sensitivity), value(c.standard()), dof(c.dof)});
  if (b.combined) rows.push_back({tr("Combined standard uncertainty u_c"), {}, {}, {}, {}, value(*b.combined), dof(*b.dofEff)});
  if (b.expanded)
    rows.push_back({tr("Expanded uncertainty U = k u_c"), {}, tr("k = %1").arg(*b.k, 0, 'f', 2), {}, {},
                    value(*b.expanded), {}});
  setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r)
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(rows[size_t(r)][c]);
      if (c != 0 && c != 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(r, c, item);
    }
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

QWidget* openBudgetWindow(const record::SessionRecord& session, int row, QWidget* parent) {
  auto* w = new QWidget(parent, Qt::Window);
  w->setObjectName(QStringLiteral("budgetWindow"));
  w->setAttribute(Qt::WA_DeleteOnClose);
  const int percent = record::rowPercent(row);
  w->setWindowTitle(QObject::tr("Uncertainty budget: the %1%2 % point").arg(percent > 0 ? "+" : "").arg(percent));
  auto* layout = new QVBoxLayout(w);
  auto* caption = new QLabel(w);
  caption->setObjectName(QStringLiteral("lblBudget"));
  caption->setWordWrap(true);
  layout->addWidget(caption);
  auto* table = new BudgetTable(w);
  layout->addWidget(table, 1);
  const auto b = row >= 0 && row < 10 ? record::pointBudget(session, row) : std::nullopt;
  if (!b) {
    caption->setText(QObject::tr("This point has no run: there is no budget."));
  } else {
    table->showBudget(b->budget);
    QStringList lines{QObject::tr("The flow the reference assigned to the X bits of the run, in %1.")
                          .arg(b->budget.unit.isEmpty() ? QObject::tr("flow units") : b->budget.unit)};
    if (b->budget.expanded)
      lines << QObject::tr("U = %1 (k = %2), %3 % of full scale, %4 Y bits.")
                   .arg(value(*b->budget.expanded))
                   .arg(*b->budget.k, 0, 'f', 2)
                   .arg(value(b->expandedPercentFs.value_or(0)))
                   .arg(value(b->expandedYBits.value_or(0)));
    lines << b->budget.notes;
    caption->setText(lines.join(u'\n'));
  }
  w->resize(640, 300);
  w->show();
  return w;
}
