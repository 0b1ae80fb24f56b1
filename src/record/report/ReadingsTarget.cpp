/*
 * Adapts the record's budget search to the estimator interface: a question's readings are copied
 * into a temporary run and the answer is passed back.
 */
#include "record/report/ReadingsTarget.h"

#include "record/store/Recorder.h"
#include "record/report/RunBudget.h"

namespace record::report {

core::ReadingsEstimator budgetEstimator(const store::Recorder& recorder) {
  // The recorder is captured by reference, so every question sees the session's reference data as
  // it stands then.
  return [&recorder](const core::ReadingsQuestion& q) {
    store::MatchRun soFar;
    soFar.setup = q.setup;
    for (const core::journal::Reading& r : q.readings)
      soFar.readings.push_back({r.index, r.time, r.meterField, r.flow, r.yBits, r.xBits, r.transmitterReply,
                                r.meterReplyMs, r.transmitterReplyMs});
    const ReadingsForTarget t = readingsForTarget(soFar, recorder.session().info, q.targetFs, q.largestN);
    return core::ReadingsAnswer{t.n, t.why, t.atLargestFs};
  };
}

}  // namespace record::report
