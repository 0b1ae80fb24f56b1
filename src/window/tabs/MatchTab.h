#pragma once
// The "Match Flow" tab: the readings to average and the flow tolerance, the
// ten rows of the match sequence with their SET buttons, the reading
// counter and ABORT at the row being matched, ZERO 7K4, and the covers that
// hide the tab (or its negative rows) until the settings are read. What a
// cover hides is kept out of the keyboard's reach as well.

#include <QWidget>
#include <array>

#include "core/Model.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace window {

class MatchTab final : public QWidget {
  Q_OBJECT
 public:
  explicit MatchTab(QWidget* parent = nullptr);

  void setModel(const core::Model* model);
  // A change of the station's model that this tab shows.
  void showChange(core::Model::Field field, int index);

  // The cover over the whole tab, shown and in front.
  void showCover();

  // The two lists whose choice is kept. A row chosen from code raises the
  // list's click as the operator's choice does (form::chooseRow).
  int readingsRow() const;
  int readingsCount() const;
  QString readingsText() const;
  bool chooseReadingsRow(int row);
  int toleranceRow() const;
  QString toleranceText() const;
  bool chooseToleranceRow(int row);

 signals:
  void setClicked(int row);
  void abortClicked();
  void zeroClicked();
  void readingsClicked();
  void toleranceClicked();

 private:
  void buildRows();
  void describeForAssistiveTechnology();
  void keepCoveredControlsOutOfReach();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showMatchRun(int row);

  const core::Model* model_ = nullptr;

  QGroupBox* Frame5 = nullptr;
  QLabel* Label5 = nullptr;
  QComboBox* lst7K4Averages = nullptr;
  QLabel* Label16 = nullptr;
  QComboBox* lstFlowTol = nullptr;
  QLabel* Label14 = nullptr;
  QGroupBox* Frame6 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  std::array<QLabel*, 10> Label13{};
  std::array<QLabel*, 10> strActFlow{};
  std::array<QLabel*, 10> strYBits{};
  std::array<QLabel*, 10> strXBits{};
  std::array<QPushButton*, 10> btnSet{};
  QLabel* lblReadingNo = nullptr;
  QLabel* lblAbortMsg = nullptr;
  QPushButton* btnAbort = nullptr;
  QFrame* fraCoverNegMatch = nullptr;
  QPushButton* btnZero7K4 = nullptr;
  QFrame* fraCoverMatchFlow = nullptr;
  QLabel* Label15 = nullptr;
};

}  // namespace window
