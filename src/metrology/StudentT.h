#pragma once
// Student's t distribution, for the coverage factor of an expanded
// uncertainty: computed from the regularised incomplete beta function, so
// any number of degrees of freedom gets its own factor, not a table's.

#include <limits>

namespace metrology {

// The coverage probability of two standard deviations of a normal
// distribution, erf(sqrt 2) = 0.9545: "about 95.45 %".
double twoSigmaProbability();

// I_x(a, b), the regularised incomplete beta function, for a, b > 0 and
// 0 <= x <= 1.
double regularisedIncompleteBeta(double a, double b, double x);

// P(T <= t) for T with `nu` > 0 degrees of freedom.
double studentCdf(double t, double nu);

// The t with P(-t <= T <= t) = p, for 0 < p < 1; the normal quantile for an
// infinite nu.
double studentTwoSided(double p, double nu);

// k for about 95.45 % coverage with nu_eff degrees of freedom; a fractional
// nu_eff is truncated to the next lower integer (the conservative choice),
// and below 1 it is taken as 1.
inline constexpr double kInfiniteDof = std::numeric_limits<double>::infinity();
double coverageFactor(double nuEff);

}  // namespace metrology
