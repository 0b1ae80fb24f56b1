#pragma once
// The operator's choices of how a point's readings are taken, beside the
// record's controls on the Calibration Record tab: each off until turned
// on, and kept in the settings (common::keys::readings).

#include <QWidget>

#include "core/Inputs.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QCheckBox;
class QDoubleSpinBox;

class ReadingOptionsBox : public QWidget {
  Q_OBJECT
 public:
  explicit ReadingOptionsBox(common::ISettingsStore* settings, QWidget* parent = nullptr);
  core::ReadingOptions options() const;

  QCheckBox* chkBothAtOnce = nullptr;
  QCheckBox* chkWaitSteady = nullptr;
  QDoubleSpinBox* spnSteadySeconds = nullptr;
  QDoubleSpinBox* spnSteadyTimeout = nullptr;
  QCheckBox* chkTargetU = nullptr;
  QDoubleSpinBox* spnTargetU = nullptr;

 private:
  QString stored(const QString& key, const QString& defaultValue) const;
  void store(const QString& key, const QString& value);
  common::ISettingsStore* settings_;
  double sdLimit_, driftLimit_;
};
