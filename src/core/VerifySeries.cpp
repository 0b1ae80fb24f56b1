// A verification series: the zero, the points in the order of the
// sequence, each approached from the side it says, the zero again.
//
//   1 refused, as any operation, while another runs
//   2 each step is a verification of its own (core/PointVerify.cpp): its
//     place in the series is journalled with it, and its prompt says the
//     side to approach the point from
//   3 the first step that does not complete (Cancel at its prompt, ABORT,
//     a silent instrument) ends the series there: the series is unfinished
//     and the steps verified before it stay verifications of their points
//
// Like a single verification it sends only "T" and "!M" (and "!VE" for a
// table not known): never a write or a zero.

#include "core/Operations.h"
#include "core/SeriesPlan.h"
#include "core/Station.h"

namespace core {

void VerifySeries(Station& s, const SeriesPlan& plan) {
  const std::vector<PlannedStep> steps = PlannedSteps(plan);
  if (steps.empty()) return;
  if (s.busy() || s.closing()) {
    Station::Run refused(s, journal::Operation::Verify);
    return;
  }
  const int series = s.knowledge().nextSeries();
  const int total = int(steps.size());
  Model& m = s.model();
  int done = 0;
  for (const PlannedStep& p : steps) {
    const journal::SeriesStep step{series, p.pass, p.approach, done + 1, total};
    m.setText(Model::Field::SeriesProgress,
              QStringLiteral("Series %1: step %2 of %3 (%4, %5 time(s))")
                  .arg(series)
                  .arg(done + 1)
                  .arg(total)
                  .arg(SequenceText(plan.sequence))
                  .arg(plan.count));
    if (!VerifyPoint(s, p.row, step, StepLead(step, p.row, plan.count))) break;
    ++done;
  }
  m.setText(Model::Field::SeriesProgress,
            done == total ? QStringLiteral("Series %1 finished: all %2 steps verified.").arg(series).arg(total)
                          : QStringLiteral("Series %1 unfinished: %2 of %3 steps verified; each counts as a "
                                           "single verification of its point.")
                                .arg(series)
                                .arg(done)
                                .arg(total));
  m.settle();
}

}  // namespace core
