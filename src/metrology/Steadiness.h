#pragma once
// The steadiness of a flow, judged twice. Before a point's readings, whether
// the flow has settled: over the readings of the last observation time M,
// the mean inside the point's window, and both the standard deviation and
// the drift (the least-squares slope times M) within their limits, each a
// fraction of the window's width. After an accepted match, whether its
// readings were unsteady. Pure arithmetic, so that the judgements are
// tested on their own.

#include <QString>
#include <deque>
#include <optional>
#include <utility>

namespace metrology {

struct SettlingLimits {
  double lower = 0, upper = 0;  // the point's window (by magnitude, as the acceptance test)
  double observationSeconds = 5;
  double sdFraction = 0.1;
  double driftFraction = 0.1;
};

// Whether a flow lies in the point's window: by magnitude on a side, on
// the flow itself for the zero's window across 0.
bool InsideTheWindow(const SettlingLimits& limits, double flow);

struct SettlingState {
  bool covered = false;  // the readings span the whole observation time
  int count = 0;         // readings within it
  double mean = 0;
  double sd = 0;        // sample standard deviation (0 for one reading)
  double drift = 0;     // slope x M, flow units
  bool inside = false;  // the mean lies inside the window
  bool steady = false;  // all four hold
  double sdLimit = 0, driftLimit = 0;
};

class SettlingJudge {
 public:
  explicit SettlingJudge(const SettlingLimits& limits);
  // A reading at `seconds` (non-decreasing); returns the state over the
  // last observation time.
  SettlingState add(double seconds, double flow);
  const SettlingState& state() const { return state_; }
  // What was not steady and by how much, for the time-out's message.
  QString whatIsNotSteady(const QString& units) const;

 private:
  SettlingLimits limits_;
  std::deque<std::pair<double, double>> window_;  // (seconds, flow)
  SettlingState state_;
  double first_ = 0;  // the first reading's time
};

// An accepted run is unsteady while its standard error s/sqrt(N) exceeds a
// quarter of the flow window's half-width: the average could then have
// fallen outside the window with the same flow. A run not accepted, or one
// without a standard error (one reading), is not judged so.
bool isUnsteady(bool accepted, double lowerLimit, double upperLimit, std::optional<double> stdError);
// A quarter of the window's half-width, the limit of the standard error.
double unsteadyLimit(double lowerLimit, double upperLimit);

}  // namespace metrology
