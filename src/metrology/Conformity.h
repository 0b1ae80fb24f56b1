#pragma once
// Statements of conformity after ILAC-G8:2019: the decision the lab's rule
// (metrology/DecisionRule.h) gives for an error, its expanded
// uncertainty and the permissible error; and the test uncertainty ratio.

#include <QString>
#include <optional>

#include "metrology/DecisionRule.h"

namespace metrology {

enum class Conformity { Pass, ConditionalPass, ConditionalFail, Fail };

QString ruleName(DecisionRule);       // a short name
QString ruleStatement(DecisionRule);  // the sentence a certificate states
QString conformityText(Conformity);   // "PASS", "conditional pass", ...

// The decision for an error with expanded uncertainty U, both in the unit
// of the permissible error mpe (> 0). Under simple acceptance U plays no
// part; under guarded acceptance a point inside the band around the limit
// is conditional, on the side of the limit its error lies.
Conformity decide(DecisionRule rule, double error, double expanded, double mpe);

// TUR = MPE / U; none when U is zero.
std::optional<double> testUncertaintyRatio(double mpe, double expanded);
// Below it the uncertainty takes too much of the tolerance: flagged.
inline constexpr double kMinimumTur = 4.0;

}  // namespace metrology
