#pragma once
// The "7K4 Settings" tab: Get 7K4 Settings and what it read, the preset
// panel with its inputs, Reset Linear Table and the linearisation table.

#include <QWidget>
#include <array>

#include "core/Model.h"
#include "link/LinearTable.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace window {

class SettingsTab final : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsTab(QWidget* parent = nullptr);

  void setModel(const core::Model* model);
  // A change of the station's model that this tab shows.
  void showChange(core::Model::Field field, int index);

  // The rows of "Flow Units", in the table's order; none selected.
  void fillFlowUnits(const QStringList& units);
  enum class Bar { Get, Preset, Reset };
  void setBarRange(Bar bar, int minimum, int maximum);

  // The preset's inputs as the operator set them, and what a full Read
  // settings puts into them.
  int modelRow() const;
  bool lhzScale() const;
  QString fullScaleText() const;
  int decimalsRow() const;
  int unitRow() const;
  void setModelRow(int row);
  void setLhzScale(bool lhz);
  void setFullScaleText(const QString& text);
  void setUnitRow(int row);
  void setDecimalsRow(int row);

 signals:
  void getClicked();
  void presetClicked();
  void resetClicked();

 private:
  void buildReadFrame();
  void buildPresetFrame();
  void buildLinearBitsFrame();
  void describeForAssistiveTechnology();
  QProgressBar* bar(Bar which) const;

  const core::Model* model_ = nullptr;

  QPushButton* btnGet7K4 = nullptr;
  QProgressBar* pbaGet7K4 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* Label31 = nullptr;
  QLabel* Label32 = nullptr;
  QLabel* Label33 = nullptr;
  QLabel* dblGain = nullptr;
  QLabel* dblDP_LO = nullptr;
  QLabel* dblDP_HI = nullptr;
  QLabel* Label34 = nullptr;
  QLabel* Label35 = nullptr;
  QLabel* Label36 = nullptr;
  QLabel* dblDISP_LO = nullptr;
  QLabel* dblDISP_HI = nullptr;
  QLabel* strDISP_UN = nullptr;
  QPushButton* btnPreset7K4 = nullptr;
  QProgressBar* pbaPreset7K4 = nullptr;
  QGroupBox* fraPreset7K4 = nullptr;
  QLabel* lbl7K4Model = nullptr;
  QComboBox* cbo7K4Model = nullptr;
  std::array<QRadioButton*, 2> optScaleType{};
  QLabel* lblFsdFlow = nullptr;
  QLineEdit* txtFsdFlow = nullptr;
  QLabel* lblFlowUnits = nullptr;
  QComboBox* cboFlowUnits = nullptr;
  QLabel* lblDecPoint = nullptr;
  QComboBox* cboDecPoint = nullptr;
  QPushButton* btnResetLin = nullptr;
  QProgressBar* pbaResetLin = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label7 = nullptr;
  comms::tx::LinearTable::Entries<QLabel*> LinBits{};
};

}  // namespace window
