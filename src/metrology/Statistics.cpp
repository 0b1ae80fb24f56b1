/*
 * Reduces a set of readings to their scatter, and a scatter to the uncertainty of a mean of n
 * readings. Neither function keeps state, and the second takes the deviation as given instead of
 * computing it from the readings.
 */
#include "metrology/Statistics.h"

#include <algorithm>
#include <cmath>

namespace metrology {

std::optional<double> sampleStdDev(const std::vector<double>& values) {
  // One value would divide 0 by 0 below, and an empty list has no least or greatest value to look
  // at, so both leave here.
  if (values.size() < 2) return std::nullopt;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= double(values.size());
  // Three readings of 0.1 add up to slightly more than 0.3, so their mean is not quite 0.1 and the
  // squares would leave a tiny false spread. Comparing the extremes first keeps the sum at exactly
  // 0.
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  double ss = 0;
  if (*low != *high)
    for (double v : values) ss += (v - mean) * (v - mean);
  // Readings 1, 2, 3 and 4 have the mean 2.5 and squares adding up to 5, which gives sqrt(5 / 3),
  // about 1.29.
  return std::sqrt(ss / double(values.size() - 1));
}

// Four times the readings halve the result: s = 2 gives 0.5 for n = 16 and 0.25 for n = 64. n must
// be above 0, as nothing here checks it.
double standardError(double s, int n) { return s / std::sqrt(double(n)); }

}  // namespace metrology
