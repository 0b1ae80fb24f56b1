#pragma once
// The uncertainty of a series point's mean error: the budget of a single
// verification of the point, and what the series adds to it, each as a
// rectangular distribution of half the figure (DKD-R 6-1):
//
//   hysteresis     |down - up| / 2     either approach lies that far from the middle
//   repeatability  spread / 2          the greatest less the least of one approach
//   zero drift     |after - before| / 2  the zero moved by up to that while the points were read
//
// U = k u_c as for any budget, and never smaller than the U of any single
// verification of the point in the series: a series says more about the
// instrument, never that it is better known than one of its readings. The
// decision rule and the TUR apply to the mean error with that U.

#include <vector>

#include "metrology/SeriesFigures.h"
#include "record/report/RunBudget.h"

namespace record::report {

// `single`: the statements of the point's verifications in the series
// (none without a verification). The budget is the one of the single
// statement with the largest U (the first without any U) with the series'
// components added, in its flow units; `fullScale` turns % of full scale
// into them.
std::optional<ErrorStatement> seriesStatement(const std::vector<ErrorStatement>& single,
                                              const metrology::SeriesPointFigures& figures,
                                              const metrology::ZeroFigures& zero, double fullScale, double mpe,
                                              metrology::DecisionRule rule);

}  // namespace record::report
