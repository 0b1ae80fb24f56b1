/*
 * Rebuilds a session's verification series from its flat list of operations. The operations are
 * first grouped by series number, then each group is reduced to its step counts, the zero before
 * and after, and one point per match row. A point needs the finished zero figures, so the points
 * are built only after all steps of the group have been walked. latestSeries then searches that
 * result for the series to report.
 */
#include "record/report/SeriesResults.h"

#include <algorithm>
#include <map>

#include "record/report/SeriesBudget.h"
#include "record/report/VerificationBudget.h"

namespace record::report {

using core::journal::Approach;

std::vector<SessionSeries> sessionSeries(const store::SessionRecord& session) {
  struct Steps {
    std::vector<std::size_t> ops;  // indices of the session's operations
  };
  // The ordered map yields the series by ascending number, and latestSeries relies on that when it
  // walks from the back.
  std::map<int, Steps> byNumber;
  for (std::size_t i = 0; i < session.operations.size(); ++i) {
    const store::OperationRecord& op = session.operations[i];
    if (op.verification && op.verification->setup.series) byNumber[op.verification->setup.series->series].ops.push_back(i);
  }
  std::vector<SessionSeries> out;
  for (const auto& [number, steps] : byNumber) {
    SessionSeries s;
    s.number = number;
    // A group exists only because an operation was pushed into it, so front() has an element.
    s.stage = verificationStage(session, steps.ops.front());
    std::map<int, std::vector<const store::VerificationRun*>> byRow;
    int lastStep = 0;
    for (std::size_t at : steps.ops) {
      const store::VerificationRun& run = *session.operations[at].verification;
      const core::journal::SeriesStep& step = *run.setup.series;
      s.steps = step.steps;
      s.passes = std::max(s.passes, step.pass);
      // A step without a result still counts towards the passes begun above, but not towards
      // completed or the points.
      if (!run.result) continue;
      ++s.completed;
      lastStep = std::max(lastStep, step.step);
      // A zero at step 1 is the one before; a zero at any other step is stored as the one after.
      if (step.approach == Approach::Zero) {
        (step.step == 1 ? s.zero.before : s.zero.after) = run.result->errorFs;
        continue;
      }
      byRow[run.setup.point.row].push_back(&run);
    }
    // Both tests are needed: with 8 planned steps, a missing result at step 5 leaves lastStep at 8
    // but completed at 7.
    s.finished = s.steps > 0 && lastStep == s.steps && s.completed == s.steps;
    s.zero = metrology::zeroFigures(s.zero.before, s.zero.after);
    for (const auto& [row, runs] : byRow) {
      SeriesPoint p;
      p.row = row;
      p.percent = runs.front()->setup.point.percent;
      std::vector<metrology::SeriesError> errors;
      std::vector<ErrorStatement> single;
      for (const store::VerificationRun* run : runs) {
        errors.push_back({run->setup.series->approach == Approach::FromAbove ? metrology::Approach::FromAbove
                                                                              : metrology::Approach::FromBelow,
                          run->result->errorFs});
        if (std::optional<ErrorStatement> e = verificationStatement(*run, session.info)) single.push_back(std::move(*e));
      }
      p.figures = metrology::seriesPointFigures(errors);
      // Full scale and limit come from the row's first completed run and stand for the whole
      // point.
      const store::VerificationResult& r = *runs.front()->result;
      p.statement = seriesStatement(single, p.figures, s.zero, r.fullScale, r.mpe, session.info.lab.rule);
      s.points.push_back(std::move(p));
    }
    std::sort(s.points.begin(), s.points.end(),
              [](const SeriesPoint& a, const SeriesPoint& b) { return std::abs(a.percent) < std::abs(b.percent); });
    out.push_back(std::move(s));
  }
  return out;
}

// The pointer refers into the caller's vector and is valid only as long as that vector is
// unchanged.
const SessionSeries* latestSeries(const std::vector<SessionSeries>& series, bool asLeft) {
  for (auto it = series.rbegin(); it != series.rend(); ++it)
    if (it->finished && (asLeft ? it->stage.asLeft : it->stage.asFound)) return &*it;
  return nullptr;
}

}  // namespace record::report
