/*
 * Converts a decision rule to its stored key and back, ignoring case and outer blanks; an unknown
 * key gives none, not a default rule.
 */
#include "metrology/DecisionRule.h"

namespace metrology {

QString ruleKey(DecisionRule r) {
  return r == DecisionRule::Guarded ? QStringLiteral("guarded") : QStringLiteral("simple");
}

std::optional<DecisionRule> ruleFromKey(const QString& key) {
  const QString k = key.trimmed().toLower();
  if (k == QLatin1String("simple")) return DecisionRule::Simple;
  if (k == QLatin1String("guarded")) return DecisionRule::Guarded;
  return std::nullopt;
}

}  // namespace metrology
