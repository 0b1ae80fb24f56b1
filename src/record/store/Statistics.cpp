/*
 * Computes a run's flow statistics, whose standard error then feeds the unsteadiness judgement,
 * and separately the time skew between the replies of its readings.
 */
#include "record/store/Statistics.h"

#include <algorithm>
#include <cmath>

#include "metrology/Statistics.h"
#include "metrology/Steadiness.h"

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
  s.stdDev = metrology::sampleStdDev(flows);
  // A single flow has no sample deviation, so its standard error stays empty too.
  if (s.stdDev) s.stdError = metrology::standardError(*s.stdDev, s.count);
  return s;
}

bool isUnsteady(const core::journal::MatchSetup& setup, const std::optional<FlowStatistics>& stats,
                core::journal::MatchResult result) {
  return metrology::isUnsteady(result == core::journal::MatchResult::Accepted, setup.lowerLimit, setup.upperLimit,
                               stats ? stats->stdError : std::nullopt);
}

std::optional<ReplySkew> replySkew(const std::vector<RecordedReading>& readings) {
  ReplySkew k;
  double sum = 0;
  for (const RecordedReading& r : readings) {
    // A missing time is not taken as 0, which would pass for a real skew.
    if (!r.meterReplyMs || !r.transmitterReplyMs) continue;
    // Positive when the transmitter answered later. Differences of 15 and -5 ms give a mean of 5
    // and a largest of 15.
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
