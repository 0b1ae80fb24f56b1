#pragma once
// The calibration record in a window of its own, resizable, for all that
// the Record tab in the fixed main window has no room for: the ten points
// with every figure (as found and as left, the last match run of each, its
// steadiness, the error as found and as left with its decision), the
// selected point's last run (its readings, the nominal flow and the mean),
// the linearisation curve as found and as left, the error plot over the band
// of the permissible error, the selected point's budgets, and the earlier
// sessions of the transmitter. It is made with its tab, hidden, shows the
// session the tab shows and follows it and the point chosen on it.

#include <QWidget>

#include "record/store/SessionRecord.h"

class QChartView;
class QLabel;
class QListWidget;
class QTableWidget;

namespace window {

class RecordTab;

class BudgetPanel;

class RecordWindow : public QWidget {
  Q_OBJECT
 public:
  explicit RecordWindow(RecordTab& tab, QWidget* parent = nullptr);

  // Table columns.
  enum Column {
    Point, FoundX, FoundY, LeftX, LeftY,
    AvgFlow, StdDev, Count, ErrorFs, Result, Steadiness,  // the point's last match run
    FoundError, FoundDecision, LeftError, LeftDecision, Mpe,  // its latest verifications
    Columns
  };

  void refresh();
  // Chooses the point whose run and budgets are shown, here and on the tab.
  void selectRow(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The tab fills the earlier sessions and the interval; HistoryXBits
  // amends the earlier sessions' lines.
  friend class RecordTab;
  friend class HistoryXBits;

  QTableWidget* tblPoints = nullptr;
  QChartView* chtRun = nullptr;
  QChartView* chtCurve = nullptr;
  QWidget* pltErrors = nullptr;
  // The latest finished verification series as found and as left: each
  // point's figures, U and decision, and the zero (the certificate's table).
  QTableWidget* tblSeries = nullptr;
  // The earlier sessions of the serial shown, newest first, filled by the
  // tab (an item's Qt::UserRole holds the store's id of a session of this
  // computer); double-clicking one opens it.
  QListWidget* lstHistory = nullptr;
  // The interval the serial's history recommends (for the lab; never on a
  // certificate).
  QLabel* lblInterval = nullptr;
  BudgetPanel* budget = nullptr;  // the selected point's uncertainty budgets

  void fillTable();
  void fillSeries();
  void showRow(int row);
  int shownRow() const;
  void openRunWindow();
  void openCurveWindow();

  RecordTab& tab_;
  bool filling_ = false;
  bool stale_ = false;  // the tab's session changed while this window was hidden
};

}  // namespace window
