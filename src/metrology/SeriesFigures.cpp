/*
 * Condenses repeated errors at one test point, and zero readings before and after a series, into
 * summary figures. Errors are split by approach direction first, and a figure whose readings are
 * missing stays empty instead of becoming zero.
 */
#include "metrology/SeriesFigures.h"

#include <algorithm>

namespace metrology {

namespace {

std::optional<double> mean(const std::vector<double>& v) {
  if (v.empty()) return std::nullopt;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / double(v.size());
}

std::optional<double> spread(const std::vector<double>& v) {
  if (v.size() < 2) return std::nullopt;
  const auto [least, greatest] = std::minmax_element(v.begin(), v.end());
  return *greatest - *least;
}

}  // namespace

SeriesPointFigures seriesPointFigures(const std::vector<SeriesError>& errors) {
  std::vector<double> up, down;
  for (const SeriesError& e : errors) (e.approach == Approach::FromBelow ? up : down).push_back(e.errorFs);
  SeriesPointFigures f;
  f.upCount = int(up.size());
  f.downCount = int(down.size());
  f.up = mean(up);
  f.down = mean(down);
  if (f.up && f.down) {
    f.hysteresis = *f.down - *f.up;
    // Averaging the two means gives both directions equal weight: three rising errors of 0.1 and
    // one falling of 0.3 give 0.2, not 0.15.
    f.meanError = (*f.up + *f.down) / 2;
  } else {
    f.meanError = f.up ? f.up : f.down;
  }
  const std::optional<double> upSpread = spread(up), downSpread = spread(down);
  // The spread is taken within each direction, so hysteresis does not count as scatter.
  if (upSpread || downSpread) f.repeatability = std::max(upSpread.value_or(0), downSpread.value_or(0));
  return f;
}

ZeroFigures zeroFigures(std::optional<double> before, std::optional<double> after) {
  ZeroFigures z{before, after, std::nullopt};
  if (before && after) z.drift = *after - *before;
  return z;
}

}  // namespace metrology
