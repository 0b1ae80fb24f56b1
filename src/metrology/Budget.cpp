/*
 * Turns measured or stated inputs into budget components and combines them into one expanded
 * uncertainty. The makers pair each value with the divisor that makes it a standard uncertainty;
 * combine() takes those through contribution() and writes its results into the same budget. A
 * component changed later does not alter these results until combine() runs again.
 */
#include "metrology/Budget.h"

#include <algorithm>
#include <cmath>

#include "metrology/StudentT.h"

namespace metrology {

QString distributionText(Distribution d) {
  switch (d) {
    case Distribution::Normal:
      return QStringLiteral("normal");
    case Distribution::Rectangular:
      return QStringLiteral("rectangular");
    case Distribution::TypeA:
      return QStringLiteral("Type A");
  }
  return QString();
}

QString statedUncertainty(double v) {
  if (!(v > 0) || !std::isfinite(v)) return QStringLiteral("0");
  // The exponent places the second figure: 0.01234 gives e = -2 and scale 0.001, so 12.34 rises to
  // 13 and "0.013" is returned.
  const int e = int(std::floor(std::log10(v)));
  const double scale = std::pow(10.0, e - 1);
  // The 1e-9 keeps a value already at two figures from going up a step through rounding noise in
  // the quotient.
  const double up = std::ceil(v / scale - 1e-9) * scale;
  return QString::number(up, 'f', std::max(0, 1 - e));
}

QString statedFactor(double k) { return QString::number(k, 'f', 2); }

double Component::contribution() const { return std::fabs(sensitivity) * standard(); }

Component normalComponent(const QString& name, double expanded, double k, double sensitivity) {
  return {name, expanded, Distribution::Normal, k, sensitivity, kInfiniteDof};
}

Component rectangularComponent(const QString& name, double halfWidth, double sensitivity) {
  return {name, halfWidth, Distribution::Rectangular, std::sqrt(3.0), sensitivity, kInfiniteDof};
}

Component typeAComponent(const QString& name, double s, int n, double sensitivity) {
  return {name, s, Distribution::TypeA, std::sqrt(double(n)), sensitivity, double(n - 1)};
}

void combine(Budget& b) {
  b.combined.reset();
  b.dofEff.reset();
  b.k.reset();
  b.expanded.reset();
  if (b.components.empty()) return;
  double sum = 0;
  double wsDenominator = 0;  // sum of (c_i u_i)^4 / nu_i
  for (const Component& c : b.components) {
    const double ci = c.contribution();
    sum += ci * ci;
    // Infinite degrees of freedom add nothing here: contributions 3 (dof 4) and 4 (infinite) give
    // u_c = 5 and 625 / (81 / 4), about 30.9.
    if (!std::isinf(c.dof) && c.dof > 0) wsDenominator += std::pow(ci, 4) / c.dof;
  }
  const double uc = std::sqrt(sum);
  b.combined = uc;
  b.dofEff = wsDenominator > 0 ? std::pow(uc, 4) / wsDenominator : kInfiniteDof;
  b.k = coverageFactor(*b.dofEff);
  b.expanded = *b.k * uc;
}

}  // namespace metrology
