#pragma once
// The "Verify" tab: the transmitter's error at each point, measured without
// writing anything. Ten rows like the Match Flow tab's and, above them, the
// zero (the flow at rest, to verify before ZERO 7K4), each with its VERIFY
// button, the latest run's reference mean, indicated mean, error in % of
// full scale, result against the permissible error, and whether it is as
// found, intermediate or as left. While a run reads, its row shows the
// latest reading. The results come from the recorder's session; the tab
// never talks to the instruments itself.

#include <QWidget>
#include <array>
#include <functional>

#include "core/Model.h"
#include "core/PointReadings.h"
#include "core/SeriesPlan.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace record::store {
class Recorder;
}

namespace window {

class VerifyTab : public QWidget {
  Q_OBJECT
 public:
  // `settings` keeps the permissible error for the next start; `choices`
  // says which readings and tolerance the Match Flow tab has chosen.
  VerifyTab(common::ISettingsStore* settings, std::function<QString()> choices, QWidget* parent = nullptr);

  // Restores the stored permissible error (1.0 % when none or unknown).
  void restoreChoice();
  void setModel(const core::Model* model);
  void setRecorder(record::store::Recorder* recorder);
  // A change of the station's model that this tab shows.
  void showChange(core::Model::Field field, int index);
  void refresh();

  int permissibleErrorRow() const;
  QString permissibleErrorText() const;

  // The entries of the permissible error's list, in % of full scale.
  static QStringList permissibleErrors();

  // The series as planned on the tab: the points ticked on the side
  // chosen, the sequence and how many passes.
  core::SeriesPlan seriesPlan() const;

 signals:
  void verifyClicked(int row);
  void seriesClicked();
  void abortClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showRun(int row);

  common::ISettingsStore* settings_;
  std::function<QString()> choices_;
  const core::Model* model_ = nullptr;
  record::store::Recorder* recorder_ = nullptr;
  bool restoring_ = false;
  QComboBox* lstPermissibleError = nullptr;
  QLabel* lblChoices = nullptr;
  QLabel* lblReferenceOverdue = nullptr;
  QLabel* lblVerifyCounter = nullptr;
  QPushButton* btnVerifyAbort = nullptr;
  // The ten points and, as index 10 (comms::tx::LinearTable::kZeroRow), the zero.
  static constexpr int kRows = 11;
  std::array<QLabel*, kRows> lblVerifyPoint{};
  std::array<QPushButton*, kRows> btnVerify{};
  std::array<QLabel*, kRows> strReference{}, strIndicated{}, strError{}, strResult{}, strStage{};
  QComboBox* lstSeriesSide = nullptr;
  std::array<QCheckBox*, 5> chkSeriesPoint{};
  QComboBox* lstSeriesSequence = nullptr;
  QSpinBox* spnSeriesCount = nullptr;
  QPushButton* btnVerifySeries = nullptr;
  QLabel* lblSeriesProgress = nullptr;
};

}  // namespace window
