#pragma once
// The calibration record in a window of its own, resizable, for what the
// Record tab has no room for: the points table with each point's error as
// found and as left, the selected point's last run (its readings, the
// nominal flow and the mean), the linearisation curve as found and as left,
// the error plot over the band of the permissible error, and the earlier
// sessions of the transmitter. It shows what the Record tab shows and
// follows it.

#include <QWidget>

#include "record/store/SessionRecord.h"

class QChartView;
class QListWidget;
class QTableWidget;
class RecordTab;

class BudgetPanel;

class RecordWindow : public QWidget {
  Q_OBJECT
 public:
  explicit RecordWindow(RecordTab& tab, QWidget* parent = nullptr);

  // Table columns.
  enum Column { Point, FoundX, FoundY, LeftX, LeftY, FoundError, FoundDecision, LeftError, LeftDecision, Mpe,
                LastRun, Columns };

  void refresh();
  void selectRow(int row);

  QTableWidget* tblPoints = nullptr;
  QChartView* chtRun = nullptr;
  QChartView* chtCurve = nullptr;
  QWidget* pltErrors = nullptr;
  QListWidget* lstHistory = nullptr;
  BudgetPanel* budget = nullptr;  // the selected point's uncertainty budgets

 private:
  void fillPlots();

  RecordTab& tab_;
  int selected_ = 0;
  bool filling_ = false;
};
