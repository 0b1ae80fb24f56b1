#pragma once
// The figures of a run's flow readings, and whether an accepted run had not
// settled, as the record keeps them (metrology/ computes and judges).

#include <optional>
#include <vector>

#include "record/store/SessionRecord.h"

namespace record::store {

std::optional<FlowStatistics> flowStatistics(const std::vector<double>& flows);

// metrology::isUnsteady of the run.
bool isUnsteady(const core::journal::MatchSetup& setup, const std::optional<FlowStatistics>& stats,
                core::journal::MatchResult result);

// How far apart in time the two replies of a run's readings came: the
// transmitter's arrival less the meter's, over the readings that noted both
// (none when no reading did).
struct ReplySkew {
  int count = 0;
  double meanMs = 0;     // mean of the differences
  double largestMs = 0;  // the largest magnitude
};
std::optional<ReplySkew> replySkew(const std::vector<RecordedReading>& readings);

}  // namespace record::store
