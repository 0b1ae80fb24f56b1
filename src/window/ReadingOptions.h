#pragma once
// The operator's choices of how a point's readings are taken, in a small
// dialog of their own opened from the Calibration Record tab: each off
// until turned on, and kept in the settings (group "Readings"; the keys are
// here and nowhere else).

#include <QWidget>

#include "core/Inputs.h"

class ISettingsStore;
class QCheckBox;
class QDialog;
class QDoubleSpinBox;
class RecordTab;

namespace readingkeys {
inline const QString kGroup = QStringLiteral("Readings");
// "1" on, "0" off (the default).
inline const QString kBothAtOnce = QStringLiteral("BothAtOnce");
inline const QString kWaitSteady = QStringLiteral("WaitSteady");
// Seconds: the observation time M (5) and the time-out (120).
inline const QString kObservation = QStringLiteral("SteadySeconds");
inline const QString kTimeout = QStringLiteral("SteadyTimeout");
// Fractions of the point's window width: the standard deviation's and the
// drift's limits (0.1 each); kept only in the settings.
inline const QString kSdLimit = QStringLiteral("SteadySdLimit");
inline const QString kDriftLimit = QStringLiteral("SteadyDriftLimit");
// "1" on, "0" off; the target U in % of full scale (0.1).
inline const QString kTarget = QStringLiteral("TargetU");
inline const QString kTargetFs = QStringLiteral("TargetUFs");
}  // namespace readingkeys

class ReadingOptionsBox : public QWidget {
  Q_OBJECT
 public:
  explicit ReadingOptionsBox(ISettingsStore* settings, QWidget* parent = nullptr);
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
  ISettingsStore* settings_;
  double sdLimit_, driftLimit_;
};

// The options in their dialog ("dlgReadingOptions"), a child of `window`,
// made now and hidden; "Reading options…" on the tab shows it. A run takes
// the options as they stand when it starts.
ReadingOptionsBox* addReadingOptions(RecordTab& tab, ISettingsStore* settings, QWidget* window);
