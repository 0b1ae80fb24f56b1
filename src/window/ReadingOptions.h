#pragma once
// The operator's choices of how a point's readings are taken, beside the
// record's controls on the Calibration Record tab: each off until turned
// on, and kept in the settings (group "Readings"; the keys are here and
// nowhere else).

#include <QWidget>

#include "core/Inputs.h"

class ISettingsStore;
class QCheckBox;

namespace readingkeys {
inline const QString kGroup = QStringLiteral("Readings");
inline const QString kBothAtOnce = QStringLiteral("BothAtOnce");  // "1" on, "0" off (the default)
}  // namespace readingkeys

class ReadingOptionsBox : public QWidget {
  Q_OBJECT
 public:
  explicit ReadingOptionsBox(ISettingsStore* settings, QWidget* parent = nullptr);
  core::ReadingOptions options() const;

  QCheckBox* chkBothAtOnce = nullptr;

 private:
  ISettingsStore* settings_;
};
