#pragma once
// An uncertainty budget as a table: component, value, distribution,
// divisor, sensitivity, standard uncertainty and degrees of freedom, then
// the combined and expanded uncertainty; and the window that shows the
// budget of a point of a session, opened from the Record tab.

#include <QTableWidget>

#include "metrology/Budget.h"
#include "record/store/SessionRecord.h"

class QWidget;

namespace window {

class BudgetTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit BudgetTable(QWidget* parent = nullptr);
  void showBudget(const metrology::Budget& budget);
};

// The budgets of one point of a session, one below the other, each with a
// caption giving U, the decision and what could not be evaluated: the
// match's, then the latest as-found and as-left verifications'.
class BudgetPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BudgetPanel(QWidget* parent = nullptr);
  void showPoint(const record::store::SessionRecord& session, int row);
  int budgets() const { return shown_; }

 private:
  void add(const QString& caption, const metrology::Budget& budget);
  int shown_ = 0;
};

// A window of its own with the budget of row `row` (0..9) of the session:
// its table, what could not be evaluated, U in % of full scale. Deleted on
// close.
QWidget* openBudgetWindow(const record::store::SessionRecord& session, int row, QWidget* parent);

}  // namespace window
