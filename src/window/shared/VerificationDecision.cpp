/*
 * Turns a run into display text with one of three outcomes: nothing without a result, "no
 * decision" with the reason as tooltip, or the conformity's wording with a flag for the failing
 * kinds.
 */
#include "window/shared/VerificationDecision.h"

#include <QCoreApplication>

#include "record/report/VerificationBudget.h"

namespace window {

DecisionView decisionView(const record::store::VerificationRun& run, const record::store::SessionInfo& info) {
  if (!run.result) return {};
  namespace m = metrology;
  const std::optional<record::report::ErrorStatement> e = record::report::verificationStatement(run, info);
  // A missing statement leaves the tooltip's reason empty; a statement without a decision supplies
  // its own.
  if (!e || !e->decision)
    return {QCoreApplication::translate("DecisionView", "no decision"),
            QCoreApplication::translate("DecisionView", "No decision: %1 (Reference\u2026 and the due date on the "
                                                        "Calibration Record tab).")
                .arg(e ? e->noDecision : QString()),
            false};
  const m::Conformity c = *e->decision;
  return {m::conformityText(c), QString(), c == m::Conformity::Fail || c == m::Conformity::ConditionalFail};
}

}  // namespace window
