#pragma once
// The operator's choices of how a point's readings are taken, in a small
// dialog of their own opened from the Calibration Record tab: each off
// until turned on, and kept in the settings (common::keys::readings).

#include <QWidget>

#include "core/Inputs.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QCheckBox;
class QDialog;
class QDoubleSpinBox;

namespace window {

class RecordTab;

class ReadingOptionsBox : public QWidget {
  Q_OBJECT
 public:
  explicit ReadingOptionsBox(common::ISettingsStore* settings, QWidget* parent = nullptr);
  core::ReadingOptions options() const;

 private:
  QCheckBox* chkBothAtOnce = nullptr;
  QCheckBox* chkWaitSteady = nullptr;
  QCheckBox* chkSteadyGate = nullptr;
  QDoubleSpinBox* spnSteadySeconds = nullptr;
  QDoubleSpinBox* spnSteadyTimeout = nullptr;
  QCheckBox* chkTargetU = nullptr;
  QDoubleSpinBox* spnTargetU = nullptr;

  QString stored(const QString& key, const QString& defaultValue) const;
  void store(const QString& key, const QString& value);
  common::ISettingsStore* settings_;
  double sdLimit_, driftLimit_;
};

// The options in their dialog ("dlgReadingOptions"), a child of `window`,
// made now and hidden; "Reading options…" on the tab shows it. A run takes
// the options as they stand when it starts.
ReadingOptionsBox* addReadingOptions(RecordTab& tab, common::ISettingsStore* settings, QWidget* window);

}  // namespace window
