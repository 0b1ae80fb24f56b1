#include "metrology/SteadyGate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace metrology {

namespace {

struct Fit {
  double a = 0, c = 0, sse = 0;
};

// a and c for one tau, by linear least squares on exp(-t / tau).
Fit fitFor(const std::vector<double>& t, const std::vector<double>& y, double tau) {
  const double n = double(t.size());
  double se = 0, sy = 0;
  for (std::size_t i = 0; i < t.size(); ++i) se += std::exp(-t[i] / tau), sy += y[i];
  const double me = se / n, my = sy / n;
  double see = 0, sey = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double e = std::exp(-t[i] / tau) - me;
    see += e * e;
    sey += e * (y[i] - my);
  }
  Fit f;
  f.c = see > 0 ? sey / see : 0;
  f.a = my - f.c * me;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double r = y[i] - f.a - f.c * std::exp(-t[i] / tau);
    f.sse += r * r;
  }
  return f;
}

// The inverse of a symmetric 3 x 3 matrix; none when it is singular.
std::optional<std::array<double, 9>> inverse(const std::array<double, 9>& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[8];
  const std::array<double, 9> adj{d * f - e * e, c * e - b * f, b * e - c * d, c * e - b * f, a * f - c * c,
                                  b * c - a * e, b * e - c * d, b * c - a * e, a * d - b * b};
  const double det = a * adj[0] + b * adj[3] + c * adj[6];
  if (!(std::fabs(det) > 1e-300)) return std::nullopt;
  std::array<double, 9> inv{};
  for (int i = 0; i < 9; ++i) inv[i] = adj[i] / det;
  return inv;
}

// More than the scatter would take out of the sum of squares with two free
// parameters (a chi-square of 2 degrees of freedom at 95 %): low, because a
// step missed would be counted, and one seen in noise only waits a little.
constexpr double kStepChange = 6;
constexpr double kCoverage = 2;
constexpr std::size_t kMostPoints = 128;

}  // namespace

SteadyJudgement judgeSettling(const std::vector<double>& seconds, const std::vector<double>& values, double limit) {
  SteadyJudgement j;
  const std::size_t all = std::min(seconds.size(), values.size());
  if (all < std::size_t(kFewestReadings)) return j;
  // Past kMostPoints readings the fit is made on the means of consecutive
  // ones, so that its cost stays bounded; a mean's remaining change is
  // judged at its first reading's time.
  const std::size_t per = (all + kMostPoints - 1) / kMostPoints;
  const std::size_t n = (all + per - 1) / per;
  std::vector<double> t(n), y(n), first(n);
  for (std::size_t b = 0; b < n; ++b) {
    const std::size_t from = b * per, to = std::min(all, from + per);
    for (std::size_t i = from; i < to; ++i) t[b] += seconds[i] - seconds[0], y[b] += values[i];
    t[b] /= double(to - from);
    y[b] /= double(to - from);
    first[b] = seconds[from] - seconds[0];
  }
  const double span = t.back();

  // The scatter from second differences: a smooth approach hardly enters.
  double d2 = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double d = y[i + 1] - 2 * y[i] + y[i - 1];
    d2 += d * d;
  }
  const double scatter2 = d2 / (6.0 * double(n - 2));
  j.fit.scatter = std::sqrt(scatter2);

  double mean = 0;
  for (double v : y) mean += v;
  mean /= double(n);
  double sse0 = 0;
  for (double v : y) sse0 += (v - mean) * (v - mean);

  // tau over a grid from half the readings' spacing to a hundred times
  // their span, then refined.
  if (!(span > 0)) return j;  // readings of one moment say nothing of a settling
  const double tauMax = 100 * span, tauMin = 0.5 * span / double(n - 1), ratio = 1.08;
  double best = tauMin;
  Fit fit = fitFor(t, y, best);
  for (double tau = tauMin * ratio; tau <= tauMax; tau *= ratio)
    if (const Fit f = fitFor(t, y, tau); f.sse < fit.sse) fit = f, best = tau;
  double lo = std::log(best / ratio), hi = std::log(std::min(best * ratio, tauMax));
  for (int i = 0; i < 40; ++i) {
    const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
    if (fitFor(t, y, std::exp(m1)).sse < fitFor(t, y, std::exp(m2)).sse)
      hi = m2;
    else
      lo = m1;
  }
  if (const Fit f = fitFor(t, y, std::exp((lo + hi) / 2)); f.sse <= fit.sse) fit = f, best = std::exp((lo + hi) / 2);
  const double residual2 = fit.sse / double(n - 3);
  j.fit.final = fit.a;
  j.fit.change = fit.c;
  j.fit.tau = best;

  // No change the scatter could show: settled from the first reading.
  const double noise2 = std::max(residual2, scatter2);
  j.fit.step = sse0 - fit.sse > kStepChange * scatter2 && sse0 > 0;
  if (!j.fit.step) {
    if (all >= std::size_t(kStandingReadings)) j.settledFrom = 0;
    return j;
  }
  j.settlesAt = std::fabs(fit.c) > limit && limit > 0 ? best * std::log(std::fabs(fit.c) / limit) : 0.0;
  // A settling slower than the readings can resolve, or a model that
  // leaves more than their own scatter, is not judged.
  const bool resolved = best < 0.99 * tauMax;
  const bool explained = residual2 <= scatter2 * (1 + 3 * std::sqrt(2.0 / double(n - 3)));
  // The fit's covariance, from its Jacobian (1, e, c t e / tau^2).
  std::array<double, 9> m{};
  for (std::size_t i = 0; i < n; ++i) {
    const double e = std::exp(-t[i] / best);
    const std::array<double, 3> g{1, e, fit.c * t[i] * e / (best * best)};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[std::size_t(r * 3 + c)] += g[std::size_t(r)] * g[std::size_t(c)];
  }
  const std::optional<std::array<double, 9>> inv = inverse(m);
  const auto bound = [&](double at, double* remaining) {
    const double e = std::exp(-at / best);
    *remaining = fit.c * e;
    const std::array<double, 3> g{0, e, fit.c * at * e / (best * best)};
    double var = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) var += g[std::size_t(r)] * (*inv)[std::size_t(r * 3 + c)] * g[std::size_t(c)];
    return std::fabs(*remaining) + kCoverage * std::sqrt(std::max(0.0, var * noise2));
  };
  if (!inv) return j;
  j.remainingBound = bound(seconds[all - 1] - seconds[0], &j.remaining);
  if (!resolved || !explained) return j;
  // The first reading from which every later one is within the limit.
  std::optional<int> from;
  for (std::size_t k = n; k-- > 0;) {
    double remaining = 0;
    if (bound(first[k], &remaining) > limit) break;
    from = int(k * per);
  }
  j.settledFrom = from;
  return j;
}

}  // namespace metrology
