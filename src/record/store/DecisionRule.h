#pragma once
// Statements of conformity after ILAC-G8:2019: the rule the lab chose and
// the decision it gives for an error, its expanded uncertainty and the
// permissible error; and the test uncertainty ratio.

#include <QString>
#include <optional>

namespace record::metrology {

enum class DecisionRule {
  Simple,   // pass when |error| <= MPE
  Guarded,  // guard band w = U: pass when |error| + U <= MPE, fail when |error| - U > MPE
};

enum class Conformity { Pass, ConditionalPass, ConditionalFail, Fail };

QString ruleKey(DecisionRule);                      // "simple", "guarded": as kept in settings and the record
std::optional<DecisionRule> ruleFromKey(const QString&);
QString ruleName(DecisionRule);                     // a short name
QString ruleStatement(DecisionRule);                // the sentence a certificate states
QString conformityText(Conformity);                 // "PASS", "conditional pass", ...

// The decision for an error with expanded uncertainty U, both in the unit
// of the permissible error mpe (> 0). Under simple acceptance U plays no
// part; under guarded acceptance a point inside the band around the limit
// is conditional, on the side of the limit its error lies.
Conformity decide(DecisionRule rule, double error, double expanded, double mpe);

// TUR = MPE / U; none when U is zero.
std::optional<double> testUncertaintyRatio(double mpe, double expanded);
// Below it the uncertainty takes too much of the tolerance: flagged.
inline constexpr double kMinimumTur = 4.0;

}  // namespace record::metrology
