#include "metrology/StudentT.h"

#include <algorithm>
#include <cmath>

namespace metrology {

namespace {

// The continued fraction of I_x(a, b) (modified Lentz), good for
// x < (a + 1) / (a + b + 2).
double betaFraction(double a, double b, double x) {
  constexpr double tiny = 1e-300;
  constexpr double eps = 1e-15;
  double c = 1;
  double d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= 10000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < eps) break;
  }
  return h;
}

// The standard normal quantile, by bisection on erfc (only the infinite
// case needs it, so speed does not matter).
double normalTwoSided(double p) {
  double lo = 0, hi = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (std::erf(mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

double twoSigmaProbability() { return std::erf(std::sqrt(2.0)); }

double regularisedIncompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  if (x < (a + 1) / (a + b + 2)) return front * betaFraction(a, b, x) / a;
  return 1 - front * betaFraction(b, a, 1 - x) / b;
}

double studentCdf(double t, double nu) {
  const double tail = 0.5 * regularisedIncompleteBeta(nu / 2, 0.5, nu / (nu + t * t));
  return t >= 0 ? 1 - tail : tail;
}

double studentTwoSided(double p, double nu) {
  if (std::isinf(nu)) return normalTwoSided(p);
  // Far out the beta function's 1 - I loses its digits; the first term of
  // the expansion in 1/nu is exact there to far below them.
  if (nu > 1e6) {
    const double z = normalTwoSided(p);
    return z + (z * z * z + z) / (4 * nu);
  }
  // P(|T| <= t) = 1 - I_{nu/(nu+t^2)}(nu/2, 1/2) rises with t: bisect on it,
  // after finding an upper bound by doubling.
  const auto inside = [nu](double t) { return 1 - regularisedIncompleteBeta(nu / 2, 0.5, nu / (nu + t * t)); };
  double lo = 0, hi = 1;
  while (inside(hi) < p && hi < 1e12) hi *= 2;
  for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
    const double mid = (lo + hi) / 2;
    (inside(mid) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

double coverageFactor(double nuEff) {
  if (std::isnan(nuEff)) nuEff = 1;
  if (std::isinf(nuEff)) return studentTwoSided(twoSigmaProbability(), kInfiniteDof);
  const double nu = std::max(1.0, std::floor(nuEff));
  return studentTwoSided(twoSigmaProbability(), nu);
}

}  // namespace metrology
