#pragma once
// The figures of a run's flow readings, and the judgement that an accepted
// run had not settled.

#include <optional>
#include <vector>

#include "record/store/SessionRecord.h"

namespace record::store {

std::optional<FlowStatistics> flowStatistics(const std::vector<double>& flows);

// An accepted run is unsteady while its standard error s/sqrt(N) exceeds a
// quarter of the flow window's half-width: the average could then have
// fallen outside the window with the same flow.
bool isUnsteady(const core::journal::MatchSetup& setup, const std::optional<FlowStatistics>& stats,
                core::journal::MatchResult result);

// A quarter of the window's half-width, the limit of the standard error.
double unsteadyLimit(const core::journal::MatchSetup& setup);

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
