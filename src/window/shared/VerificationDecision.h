#pragma once
// A verification run's decision as the Verify tab, the Record tab and the
// record's window show it: the record's decision under the lab's rule
// (record::report::verificationDecision, the one the certificate states), in the
// certificate's words.

#include <QString>

#include "record/store/SessionRecord.h"

namespace window {

struct DecisionView {
  QString text;     // "PASS", "conditional pass", "conditional fail", "FAIL", "no decision"
  QString toolTip;  // why there is none; empty otherwise
  bool fails = false;  // FAIL or conditional fail: drawn to stand out
};

// For a run with a result; empty text for one without.
DecisionView decisionView(const record::store::VerificationRun& run, const record::store::SessionInfo& info);

}  // namespace window
