/*
 * Works out how long an instrument may go between calibrations, by two independent routes. One
 * tests a count of in-tolerance results against a target reliability and rescales the interval if
 * the target falls outside the confidence limits. The other fits a drift rate to past changes,
 * then searches for the day the predicted error reaches the permitted limit. The numeric helpers
 * bisect, so they need a function that changes sign inside the bracket.
 */
#include "record/report/CalibrationIntervals.h"

#include <cmath>

#include "record/report/StudentT.h"

namespace record::report::intervals {

namespace {

// The p-quantile of the beta distribution (a, b), by bisection on its
// distribution function.
double betaQuantile(double p, double a, double b) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (metrology::regularisedIncompleteBeta(a, b, mid) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// The first t in [0, horizon] where f(t) >= 0, f continuous, or none.
template <typename F>
std::optional<double> firstReach(F f, double horizon) {
  // Already at or over the limit on day 0, so there is no earlier point to bracket a crossing
  // with.
  if (f(0.0) >= 0) return 0.0;
  const int steps = 3650;
  double prev = 0;
  for (int i = 1; i <= steps; ++i) {
    // The scan goes forward in equal steps so the earliest crossing is found, not just any; with a
    // horizon of 3650 days each step is one day.
    const double t = horizon * i / steps;
    if (f(t) >= 0) {
      double lo = prev, hi = t;
      for (int j = 0; j < 100; ++j) {
        const double mid = (lo + hi) / 2;
        (f(mid) >= 0 ? hi : lo) = mid;
      }
      // hi always satisfies f(hi) >= 0, so the day returned has reached the limit rather than
      // falling just short.
      return hi;
    }
    prev = t;
  }
  return std::nullopt;
}

}  // namespace

BinomialLimits clopperPearson(int x, int n, double confidence) {
  const double alpha = 1 - confidence;
  BinomialLimits l;
  // The beta quantile needs positive parameters; x = 0 and x = n would make one of them 0, so
  // those ends are set directly.
  l.lower = x == 0 ? 0.0 : betaQuantile(alpha / 2, x, n - x + 1);
  l.upper = x == n ? 1.0 : betaQuantile(1 - alpha / 2, x + 1, n - x);
  return l;
}

IntervalTest intervalTest(int inTolerance, int calibrations, double intervalDays, double target, double confidence) {
  IntervalTest t;
  t.observed = double(inTolerance) / calibrations;
  t.limits = clopperPearson(inTolerance, calibrations, confidence);
  t.passes = t.limits.lower <= target && target <= t.limits.upper;
  t.recommendedDays = intervalDays;
  if (t.passes) return t;
  // The bound nearest the target is used, under reliability falling exponentially with time. With
  // 365 days, a target of 0.95 and an upper limit of 0.90, the interval becomes 365 * ln 0.95 / ln
  // 0.90, about 178 days.
  const double bound = target > t.limits.upper ? t.limits.upper : t.limits.lower;
  // A bound of 1 (every calibration in tolerance) cannot be extrapolated
  // under the model: the interval is kept.
  if (bound > 0 && bound < 1) t.recommendedDays = intervalDays * std::log(target) / std::log(bound);
  return t;
}

std::optional<DriftFit> fitDrift(const std::vector<Drift>& drifts) {
  double sxy = 0, sxx = 0;
  DriftFit fit;
  for (const Drift& d : drifts) {
    // Written as negated comparisons so that a NaN is skipped too; a zero u would give an infinite
    // weight.
    if (!(d.days > 0) || !(d.u > 0)) continue;
    const double w = 1 / (d.u * d.u);
    sxy += w * d.days * d.change;
    sxx += w * d.days * d.days;
    ++fit.intervals;
  }
  if (fit.intervals == 0) return std::nullopt;
  // Weighted least squares through the origin: no time passed means no change, so there is no
  // intercept to fit.
  fit.rate = sxy / sxx;
  fit.uRate = 1 / std::sqrt(sxx);
  return fit;
}

Crossing crossing(const DriftFit& fit, double e0, double u0, double mpe, double k, double horizonDays) {
  Crossing c;
  // The starting and drift uncertainties add in quadrature: u0 = 3 and t * uRate = 4 give 5.
  const auto u = [&](double t) { return std::sqrt(u0 * u0 + t * t * fit.uRate * fit.uRate); };
  c.predictionDays = firstReach([&](double t) { return std::abs(e0 + fit.rate * t) - mpe; }, horizonDays);
  // An error uncertainty divided by the slope becomes an uncertainty in days; a zero rate has a
  // crossing only when e0 is already at the limit.
  if (c.predictionDays && fit.rate != 0) c.uPredictionDays = u(*c.predictionDays) / std::abs(fit.rate);
  c.withUncertaintyDays = firstReach([&](double t) { return std::abs(e0 + fit.rate * t) + k * u(t) - mpe; }, horizonDays);
  return c;
}

}  // namespace record::report::intervals
