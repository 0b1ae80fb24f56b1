#pragma once
// The decision rule a lab chose (ILAC-G8:2019), as the settings and the
// record keep it. What it decides: metrology/Conformity.h.

#include <QString>
#include <optional>

namespace metrology {

enum class DecisionRule {
  Simple,   // pass when |error| <= MPE
  Guarded,  // guard band w = U: pass when |error| + U <= MPE, fail when |error| - U > MPE
};

QString ruleKey(DecisionRule);  // "simple", "guarded": as kept in settings and the record
std::optional<DecisionRule> ruleFromKey(const QString&);

}  // namespace metrology
