#pragma once
// A verification series as the operator plans it on the Verify tab: the
// points (rows of one side), the sequence of approaches and how many times
// it is run; and the steps that makes, in order: the zero, each pass of the
// sequence (up: the points from the smallest to the largest, each
// approached from below; down: from the largest to the smallest, each from
// above), the zero again.

#include <QString>
#include <vector>

#include "core/Journal.h"

namespace core {

enum class SeriesSequence { Up, UpDown, UpDownUp };

struct SeriesPlan {
  std::vector<int> rows;  // 0..9
  SeriesSequence sequence = SeriesSequence::UpDown;
  int count = 1;  // passes of the sequence
};

struct PlannedStep {
  int row = 0;  // comms::tx::LinearTable::kZeroRow for the zero
  journal::Approach approach = journal::Approach::Zero;
  int pass = 0;  // 1..count; 0 for the zero
};

// None for a plan without points or passes.
std::vector<PlannedStep> PlannedSteps(const SeriesPlan& plan);

// "up only", "up and down", "up, down, up": as the Verify tab offers them.
QString SequenceText(SeriesSequence sequence);

// What heads the step's "SET FLOW" prompt: where the series stands and the
// side to approach the point from.
QString StepLead(const journal::SeriesStep& step, int row, int passes);

}  // namespace core
