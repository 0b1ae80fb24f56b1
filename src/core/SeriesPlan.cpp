/*
 * Turns a planned verification series into its ordered steps and words the texts shown for them.
 * PlannedSteps puts a zero at each end and repeats the branches of the sequence between them;
 * StepLead later describes one such step from its journal record.
 */
#include "core/SeriesPlan.h"

#include <algorithm>
#include <cstdlib>

#include "core/PointReadings.h"

namespace core {

using comms::tx::LinearTable;

using journal::Approach;

// Three points, up and down, with count 2 make 1 + 2 x 2 x 3 + 1 = 14 steps.
std::vector<PlannedStep> PlannedSteps(const SeriesPlan& plan) {
  std::vector<int> up;
  // Rows outside the points and repeated rows are dropped, so each point comes once in a branch.
  for (int row : plan.rows)
    if (row >= 0 && row < LinearTable::kZeroRow && std::find(up.begin(), up.end(), row) == up.end()) up.push_back(row);
  if (up.empty() || plan.count < 1) return {};
  // Sorted by size without the sign, so that on the negative side too "up" runs from the smallest
  // flow to the largest.
  std::sort(up.begin(), up.end(),
            [](int a, int b) { return std::abs(LinearTable::rowPercent(a)) < std::abs(LinearTable::rowPercent(b)); });
  // Going down starts with the point that ended the way up: points a, b, c give a b c c b a, the
  // largest approached once from each side.
  const std::vector<int> down(up.rbegin(), up.rend());
  std::vector<Approach> branches = {Approach::FromBelow};
  if (plan.sequence != SeriesSequence::Up) branches.push_back(Approach::FromAbove);
  if (plan.sequence == SeriesSequence::UpDownUp) branches.push_back(Approach::FromBelow);
  std::vector<PlannedStep> steps = {{LinearTable::kZeroRow, Approach::Zero, 0}};
  for (int pass = 1; pass <= plan.count; ++pass)
    for (Approach a : branches)
      for (int row : a == Approach::FromBelow ? up : down) steps.push_back({row, a, pass});
  steps.push_back({LinearTable::kZeroRow, Approach::Zero, 0});
  return steps;
}

QString SequenceText(SeriesSequence sequence) {
  switch (sequence) {
    case SeriesSequence::Up:
      return QStringLiteral("up only");
    case SeriesSequence::UpDown:
      return QStringLiteral("up and down");
    case SeriesSequence::UpDownUp:
      return QStringLiteral("up, down, up");
  }
  // Reached only by a value that is none of the enumerators.
  return QString();
}

QString StepLead(const journal::SeriesStep& step, int row, int passes) {
  const QString where = QStringLiteral("Verification series %1, step %2 of %3").arg(step.series).arg(step.step).arg(step.steps);
  // Both zeros carry pass 0, so the step number tells them apart: step 1 is the first zero, any
  // other the last.
  if (step.approach == Approach::Zero)
    return where + QStringLiteral(": the zero, %1. Stop the flow (the transmitter's zero is not changed).")
                       .arg(step.step == 1 ? QStringLiteral("before the first point") : QStringLiteral("after the last point"));
  // The sign is written separately below, from the side the row belongs to.
  const int percent = std::abs(LinearTable::rowPercent(row));
  return where + QStringLiteral(", pass %1 of %2: %3%4 %, approached %5.")
                     .arg(step.pass)
                     .arg(passes)
                     .arg(LinearTable::isNegativeRow(row) ? QStringLiteral("-") : QStringLiteral("+"))
                     .arg(percent)
                     .arg(step.approach == Approach::FromBelow
                              ? QStringLiteral("from below: bring the flow up to it from a smaller one")
                              : QStringLiteral("from above: bring the flow down to it from a larger one"));
}

}  // namespace core
