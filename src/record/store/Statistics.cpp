#include "record/store/Statistics.h"

#include <algorithm>
#include <cmath>

namespace record::store {

std::optional<FlowStatistics> flowStatistics(const std::vector<double>& flows) {
  if (flows.empty()) return std::nullopt;
  FlowStatistics s;
  s.count = static_cast<int>(flows.size());
  double sum = 0;
  for (double f : flows) sum += f;
  s.mean = sum / s.count;
  s.min = *std::min_element(flows.begin(), flows.end());
  s.max = *std::max_element(flows.begin(), flows.end());
  if (s.count >= 2) {
    // Two passes: the deviations are small against the flow itself, and a
    // one-pass sum of squares would lose them.
    // Equal readings have no spread, though their mean, rounded, may
    // differ from each by a last bit.
    double ss = 0;
    if (s.min != s.max)
      for (double f : flows) ss += (f - s.mean) * (f - s.mean);
    s.stdDev = std::sqrt(ss / (s.count - 1));
    s.stdError = *s.stdDev / std::sqrt(static_cast<double>(s.count));
  }
  return s;
}

double unsteadyLimit(const core::journal::MatchSetup& setup) {
  return std::abs(setup.upperLimit - setup.lowerLimit) / 2.0 / 4.0;
}

bool isUnsteady(const core::journal::MatchSetup& setup, const std::optional<FlowStatistics>& stats,
                core::journal::MatchResult result) {
  if (result != core::journal::MatchResult::Accepted || !stats || !stats->stdError) return false;
  return *stats->stdError > unsteadyLimit(setup);
}

std::optional<ReplySkew> replySkew(const std::vector<RecordedReading>& readings) {
  ReplySkew k;
  double sum = 0;
  for (const RecordedReading& r : readings) {
    if (!r.meterReplyMs || !r.transmitterReplyMs) continue;
    const double d = *r.transmitterReplyMs - *r.meterReplyMs;
    sum += d;
    k.largestMs = std::max(k.largestMs, std::fabs(d));
    ++k.count;
  }
  if (k.count == 0) return std::nullopt;
  k.meanMs = sum / k.count;
  return k;
}

}  // namespace record::store
