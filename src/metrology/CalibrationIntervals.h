#pragma once
// Calibration intervals from the as-found history (NCSL International
// RP-1; ILAC-G24 / OIML D 10), two methods, each with its assumptions.
//
// Attribute data, the interval test (RP-1's method A3): of n calibrations
// at (about) the interval I, x were found in tolerance, r = n - x out. Under
// an exponential reliability model R(t) = exp(-lambda t) the r failures in
// the exposure T = n I bound the failure rate, at confidence C, by the
// chi-square limits of a time-truncated test:
//   lambda_L = chi2(alpha/2; 2r) / 2T (0 for r = 0),
//   lambda_U = chi2(1 - alpha/2; 2r + 2) / 2T,        alpha = 1 - C.
// The target R* asks for lambda* = -ln R* / I. When lambda* lies between
// the limits the interval passes and is kept; otherwise it becomes
// -ln R* / lambda_b, lambda_b the limit nearer lambda*: the longest
// (shortest) interval the data cannot tell from one that meets the target.
// Assumed: the items are alike (one population), each calibration is an
// independent trial at the interval, and the reliability decays
// exponentially. (15 of 20 in tolerance at 365 days against 0.95 at 95 %
// gives 231 days.)
//
// Variables data, the drift of the as-found error: an item left with error
// e_left(i-1) and found with e_found(i) after dt_i days drifted
// d_i = e_found(i) - e_left(i-1). A straight drift d = beta t (through the
// origin: no change at the moment it is left) is fitted by weighted least
// squares, weights 1/u(d_i)^2 with u(d_i) the root sum of squares of the
// two errors' standard uncertainties: beta = sum(w dt d) / sum(w dt^2),
// u(beta) = 1 / sqrt(sum(w dt^2)). From the latest as-left error e0 (its
// standard uncertainty u0) the error predicted after t days is e0 + beta t
// with u(t) = sqrt(u0^2 + t^2 u(beta)^2) and U(t) = k u(t); the
// recommendation is the first t at which |e0 + beta t| + U(t) reaches the
// permissible error. Assumed: the drift is linear and the same from one
// interval to the next; the errors' uncertainties are as their budgets
// state them, and independent.

#include <QString>
#include <optional>
#include <vector>

namespace metrology::intervals {

// --- attribute data -----------------------------------------------------------

// The p-quantile of the chi-square distribution with an even number
// `dof` > 0 of degrees of freedom.
double chiSquareQuantile(double p, int evenDof);

struct IntervalTest {
  double observed = 0;  // x / n
  // The reliability at the interval the failure rate's limits give:
  // exp(-lambda_U I) to exp(-lambda_L I).
  double lower = 0, upper = 1;
  bool passes = false;         // the target lies within them: the interval is kept
  double recommendedDays = 0;  // the interval kept, or changed
};
IntervalTest intervalTest(int inTolerance, int calibrations, double intervalDays, double target,
                          double confidence = 0.95);

// --- variables data ---------------------------------------------------------

struct Drift {
  double days = 0;   // from being left to being found
  double change = 0;  // e_found - e_left
  double u = 0;      // its standard uncertainty (> 0)
};
struct DriftFit {
  double rate = 0;   // beta, a day
  double uRate = 0;  // u(beta)
  int intervals = 0;
};
// None without a drift of positive duration and uncertainty.
std::optional<DriftFit> fitDrift(const std::vector<Drift>& drifts);

struct Crossing {
  // The first t (days) at which the prediction alone reaches the limit, with
  // its standard uncertainty from u(beta) and u0; none if it never does
  // within the horizon.
  std::optional<double> predictionDays;
  std::optional<double> uPredictionDays;
  // The first t at which prediction + U(t) reaches it: the recommendation;
  // 0 when the item is at the limit already, none beyond the horizon.
  std::optional<double> withUncertaintyDays;
};
Crossing crossing(const DriftFit& fit, double e0, double u0, double mpe, double k = 2.0, double horizonDays = 3650.0);

}  // namespace metrology::intervals
