/*
 * Judges an error against its permissible limit and supplies the texts that report the verdict.
 * decide() applies the rule chosen by the lab, and the other functions name the rule, word it for
 * a certificate, spell out the outcome or relate the limit to the uncertainty. Nothing is stored
 * between calls, so the caller must pass the same rule to decide() and to ruleStatement().
 */
#include "metrology/Conformity.h"

#include <cmath>

namespace metrology {

QString ruleName(DecisionRule r) {
  return r == DecisionRule::Guarded ? QStringLiteral("Guarded acceptance, w = U (ILAC-G8:2019)")
                                    : QStringLiteral("Simple acceptance (ILAC-G8:2019)");
}

// The wording restates the comparisons in decide(); a change to either has to be carried into the
// other.
QString ruleStatement(DecisionRule r) {
  if (r == DecisionRule::Guarded)
    return QStringLiteral(
        "Decision rule: guarded acceptance after ILAC-G8:2019 with a guard band w equal to the expanded "
        "uncertainty U. A point passes when |error| + U does not exceed the permissible error, and fails when "
        "|error| - U exceeds it; in between it is a conditional pass (|error| within the permissible error) "
        "or a conditional fail (|error| beyond it). These four outcomes are ILAC-G8:2019's non-binary statement "
        "of conformity with a guard band.");
  return QStringLiteral(
      "Decision rule: simple acceptance after ILAC-G8:2019 (shared risk, no guard band). A point passes when "
      "|error| does not exceed the permissible error and fails otherwise; the expanded uncertainty U is stated "
      "beside it and the test uncertainty ratio TUR = permissible error / U.");
}

QString conformityText(Conformity c) {
  switch (c) {
    case Conformity::Pass:
      return QStringLiteral("PASS");
    case Conformity::ConditionalPass:
      return QStringLiteral("conditional pass");
    case Conformity::ConditionalFail:
      return QStringLiteral("conditional fail");
    case Conformity::Fail:
      return QStringLiteral("FAIL");
  }
  return QString();
}

Conformity decide(DecisionRule rule, double error, double expanded, double mpe) {
  const double e = std::fabs(error);
  const double u = std::fabs(expanded);
  if (rule == DecisionRule::Simple) return e <= mpe ? Conformity::Pass : Conformity::Fail;
  // With a limit of 1 and U = 0.3, an error of 0.6 passes, 0.8 is a conditional pass, 1.2 a
  // conditional fail and 1.4 fails. The signs of error and U do not matter.
  if (e + u <= mpe) return Conformity::Pass;
  if (e - u > mpe) return Conformity::Fail;
  return e <= mpe ? Conformity::ConditionalPass : Conformity::ConditionalFail;
}

std::optional<double> testUncertaintyRatio(double mpe, double expanded) {
  // The negated test refuses NaN as well as zero.
  if (!(std::fabs(expanded) > 0)) return std::nullopt;
  return mpe / std::fabs(expanded);
}

}  // namespace metrology
