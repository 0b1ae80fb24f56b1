#pragma once
// A calibration interval for a transmitter from the record
// (metrology/CalibrationIntervals.h states the methods): the drift of
// each point's as-found error over the serial's sessions, and the interval
// test over every transmitter of the record, one population (they are all
// VKR7K4s). A recommendation for the lab, never stated on a certificate.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "metrology/CalibrationIntervals.h"
#include "record/store/SessionRecord.h"

namespace record::report {

namespace intervals = metrology::intervals;

struct PointInterval {
  QString label;
  double mpe = 0;                 // % FS, of the latest as-left run
  std::optional<double> leftError;  // e0, % FS
  std::optional<double> uLeft;      // its standard uncertainty
  std::vector<intervals::Drift> drifts;
  std::optional<intervals::DriftFit> fit;
  std::optional<intervals::Crossing> crossing;
};

struct PopulationInterval {
  int calibrations = 0;  // as-found calibrations after an earlier one of the same serial
  int inTolerance = 0;   // every as-found point within its permissible error
  double intervalDays = 0;  // their mean time since that earlier one
  double target = 0.95;
  double confidence = 0.95;
  intervals::IntervalTest test;
};

struct IntervalRecommendation {
  QString serial;
  int sessions = 0;  // of the serial
  std::vector<PointInterval> points;  // the points verified as found and as left
  std::optional<PopulationInterval> population;  // none without a calibration after an earlier one
};

IntervalRecommendation recommendInterval(const std::vector<store::SessionRecord>& record, const QString& serial,
                                         double target = 0.95, double confidence = 0.95);

// For a person: each method's result and its assumptions.
QStringList intervalLines(const IntervalRecommendation& r);
// The variables method's lines alone (the item's own history).
QStringList driftLines(const IntervalRecommendation& r);

}  // namespace record::report
