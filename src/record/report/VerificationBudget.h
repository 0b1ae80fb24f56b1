#pragma once
// The uncertainty of a verification run's error, and the statement of
// conformity it gives under the lab's decision rule: the budget of the
// error (indicated - reference) of the N reading pairs, with half an X bit
// through the table the run used as the transmitter's resolution.

#include <optional>

#include "record/report/RunBudget.h"
#include "record/store/Verification.h"

namespace record::report {

// None for a run without a result (not completed, or an indication
// missing).
std::optional<ErrorStatement> verificationStatement(const store::VerificationRun& run, const store::SessionInfo& info);

// The decision on a run under the decision rule its session was recorded
// with: the one the certificate states, and the Verify tab and the record's
// window show, so that they cannot differ. Simple acceptance decides on the
// error alone; guarded acceptance on the error and its U, and gives none
// while U is unknown (the reference's data missing). None for a run
// without a result.
std::optional<metrology::Conformity> verificationDecision(const store::VerificationRun& run,
                                                          const store::SessionInfo& info);

// The statements of a point's latest as-found and as-left verification.
struct PointConformity {
  const store::VerificationRun* asFoundRun = nullptr;
  const store::VerificationRun* asLeftRun = nullptr;
  std::optional<ErrorStatement> asFound;
  std::optional<ErrorStatement> asLeft;
};
PointConformity pointConformity(const store::SessionRecord& session, int row);

}  // namespace record::report
