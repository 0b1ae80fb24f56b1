#pragma once
// The decision rule a lab chose (ILAC-G8:2019), as the settings and the
// record keep it. What it decides is the report's (record/report/Conformity.h).

#include <QString>
#include <optional>

namespace record::store {

enum class DecisionRule {
  Simple,   // pass when |error| <= MPE
  Guarded,  // guard band w = U: pass when |error| + U <= MPE, fail when |error| - U > MPE
};

QString ruleKey(DecisionRule);                      // "simple", "guarded": as kept in settings and the record
std::optional<DecisionRule> ruleFromKey(const QString&);

}  // namespace record::store
