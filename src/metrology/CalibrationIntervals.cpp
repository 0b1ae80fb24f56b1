/*
 * Recommends calibration intervals from pass counts or from measured drifts. The count path
 * inverts the chi-square distribution numerically to bound a failure rate and changes the interval
 * only when the target falls outside the bounds. The drift path runs in two steps: fitDrift()
 * condenses the history into a rate and its uncertainty, and crossing() searches forward in time
 * for the day the limit is reached.
 */
#include "metrology/CalibrationIntervals.h"

#include <cmath>

namespace metrology::intervals {

namespace {

// P(chi2 <= x) for an even number of degrees of freedom 2m: one less the
// Poisson probability of fewer than m events at the mean x / 2.
double chiSquareCdf(double x, int evenDof) {
  const int m = evenDof / 2;
  double term = std::exp(-x / 2), sum = 0;
  for (int j = 0; j < m; ++j) {
    sum += term;
    // Each Poisson term comes from the one before it, so no factorial or power is computed.
    term *= (x / 2) / (j + 1);
  }
  return 1 - sum;
}

// The first t in [0, horizon] where f(t) >= 0, f continuous, or none.
template <typename F>
std::optional<double> firstReach(F f, double horizon) {
  if (f(0.0) >= 0) return 0.0;
  const int steps = 3650;
  double prev = 0;
  for (int i = 1; i <= steps; ++i) {
    const double t = horizon * i / steps;
    if (f(t) >= 0) {
      double lo = prev, hi = t;
      for (int j = 0; j < 100; ++j) {
        const double mid = (lo + hi) / 2;
        (f(mid) >= 0 ? hi : lo) = mid;
      }
      // The bisection keeps f(hi) >= 0 throughout, so the time returned is one at which the limit
      // is reached, not one just short of it.
      return hi;
    }
    prev = t;
  }
  return std::nullopt;
}

}  // namespace

double chiSquareQuantile(double p, int evenDof) {
  // The upper end doubles until it brackets the quantile, which needs p below 1, the value the
  // distribution function only approaches.
  double lo = 0, hi = 1;
  while (chiSquareCdf(hi, evenDof) < p) hi *= 2;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (chiSquareCdf(mid, evenDof) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

IntervalTest intervalTest(int inTolerance, int calibrations, double intervalDays, double target, double confidence) {
  IntervalTest t;
  t.observed = double(inTolerance) / calibrations;
  t.recommendedDays = intervalDays;
  const int failures = calibrations - inTolerance;
  const double alpha = 1 - confidence;
  const double exposure = 2.0 * calibrations * intervalDays;  // 2T
  // Without failures the lower limit is zero, so a target below 1 can then only keep or lengthen
  // the interval.
  const double lambdaL = failures == 0 ? 0.0 : chiSquareQuantile(alpha / 2, 2 * failures) / exposure;
  const double lambdaU = chiSquareQuantile(1 - alpha / 2, 2 * failures + 2) / exposure;
  t.upper = std::exp(-lambdaL * intervalDays);
  t.lower = std::exp(-lambdaU * intervalDays);
  const double wanted = -std::log(target) / intervalDays;
  t.passes = lambdaL <= wanted && wanted <= lambdaU;
  // For 15 of 20 at 365 days against 0.95, the wanted rate 0.000141 lies below lambdaL = 0.000222,
  // and 0.0513 / 0.000222 gives 231 days.
  if (!t.passes) t.recommendedDays = -std::log(target) / (wanted < lambdaL ? lambdaL : lambdaU);
  return t;
}

std::optional<DriftFit> fitDrift(const std::vector<Drift>& drifts) {
  double sxy = 0, sxx = 0;
  DriftFit fit;
  for (const Drift& d : drifts) {
    // Written as negated comparisons so that NaN is skipped too; a zero u would give an infinite
    // weight.
    if (!(d.days > 0) || !(d.u > 0)) continue;
    const double w = 1 / (d.u * d.u);
    sxy += w * d.days * d.change;
    sxx += w * d.days * d.days;
    ++fit.intervals;
  }
  if (fit.intervals == 0) return std::nullopt;
  fit.rate = sxy / sxx;
  fit.uRate = 1 / std::sqrt(sxx);
  return fit;
}

Crossing crossing(const DriftFit& fit, double e0, double u0, double mpe, double k, double horizonDays) {
  Crossing c;
  const auto u = [&](double t) { return std::sqrt(u0 * u0 + t * t * fit.uRate * fit.uRate); };
  c.predictionDays = firstReach([&](double t) { return std::abs(e0 + fit.rate * t) - mpe; }, horizonDays);
  // Dividing by the slope turns an uncertainty in error into one in days: 0.158 at 0.001 a day is
  // 158 days. A zero rate has no such conversion, so the field stays empty.
  if (c.predictionDays && fit.rate != 0) c.uPredictionDays = u(*c.predictionDays) / std::abs(fit.rate);
  c.withUncertaintyDays = firstReach([&](double t) { return std::abs(e0 + fit.rate * t) + k * u(t) - mpe; }, horizonDays);
  return c;
}

}  // namespace metrology::intervals
