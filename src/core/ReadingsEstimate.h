#pragma once
// How many readings a point needs for a target expanded uncertainty: the
// question the readings put once their first few are taken, and its
// answer. The station is given whoever answers (the record's budget); the
// core knows only this shape.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/Journal.h"

namespace core {

// With a target of 0 the question is only the U that largestN readings of
// the scatter given would have (ReadingsAnswer::atLargestFs): readings
// without scatter ask for the budget's floor.
struct ReadingsQuestion {
  journal::MatchSetup setup;
  std::vector<journal::Reading> readings;  // so far
  double targetFs = 0;                     // U wanted, % of full scale
  int largestN = 0;
};

struct ReadingsAnswer {
  std::optional<int> n;  // none: the target cannot be reached
  QString why;           // then: why, with the figures
  std::optional<double> atLargestFs = std::nullopt;  // U with the largest N asked, % of full scale
};

using ReadingsEstimator = std::function<ReadingsAnswer(const ReadingsQuestion&)>;

}  // namespace core
