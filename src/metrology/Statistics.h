#pragma once
// The statistics of a run's readings, computed once for every figure that
// states them: the sample standard deviation and its standard error.

#include <optional>
#include <vector>

namespace metrology {

// The sample standard deviation (N - 1) in two passes, the deviations being
// small against the values themselves, where a one-pass sum of squares would
// lose them; none for fewer than 2 values. Equal values have no spread,
// though their mean, rounded, may differ from each by a last bit: 0.
std::optional<double> sampleStdDev(const std::vector<double>& values);

// The standard error of the mean of n values with standard deviation s:
// s / sqrt(n).
double standardError(double s, int n);

}  // namespace metrology
