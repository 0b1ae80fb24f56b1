#pragma once
// The answer to "how many readings for this target U" from the record: the
// budget of the run so far with the session's reference data.

#include "core/ReadingsEstimate.h"

namespace record::store {
class Recorder;
}

namespace record::report {

// Answers with readingsForTarget (record/report/RunBudget.h) on the session the
// recorder keeps; the recorder must outlive the estimator.
core::ReadingsEstimator budgetEstimator(const store::Recorder& recorder);

}  // namespace record::report
