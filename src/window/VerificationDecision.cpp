/*
 * Turns the conformity decision on a verification run into the text to show, an explanation where
 * there is no decision, and a flag for failure.
 */
#include "window/VerificationDecision.h"

#include <QCoreApplication>

#include "record/report/VerificationBudget.h"

namespace window {

DecisionView decisionView(const record::store::VerificationRun& run, const record::store::SessionInfo& info) {
  // A run without a result gives an empty view, which differs from "no decision": there a result
  // exists but cannot be judged.
  if (!run.result) return {};
  namespace m = record::report::metrology;
  const std::optional<m::Conformity> c = record::report::verificationDecision(run, info);
  if (!c)
    return {QCoreApplication::translate("DecisionView", "no decision"),
            QCoreApplication::translate("DecisionView",
                                        "Guarded acceptance decides with the run's expanded uncertainty U, and there "
                                        "is none: the reference's data is missing (Reference\u2026 on the Calibration "
                                        "Record tab)."),
            false};
  // A conditional fail raises the flag just as a plain one does; no other outcome sets it.
  return {m::conformityText(*c), QString(), *c == m::Conformity::Fail || *c == m::Conformity::ConditionalFail};
}

}  // namespace window
