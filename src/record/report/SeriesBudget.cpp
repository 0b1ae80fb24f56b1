/*
 * Builds the statement for a point's mean error over a series from those of its single
 * verifications. One single budget serves as the base, the series' own effects are added to it as
 * components, and the sum is combined again. Figures arrive in % of full scale, are added in flow
 * units, and U is turned back at the end.
 */
#include "record/report/SeriesBudget.h"

#include <cmath>

namespace record::report {

using namespace metrology;

std::optional<ErrorStatement> seriesStatement(const std::vector<ErrorStatement>& single,
                                              const SeriesPointFigures& figures, const ZeroFigures& zero,
                                              double fullScale, double mpe, metrology::DecisionRule rule) {
  if (single.empty() || !figures.meanError || fullScale == 0) return std::nullopt;
  // The first statement stands as the base when none has a U, so its components and notes are
  // still listed.
  const ErrorStatement* base = &single.front();
  std::optional<double> largestU;
  for (const ErrorStatement& e : single) {
    if (e.expandedFs && (!largestU || *e.expandedFs > *largestU)) {
      largestU = e.expandedFs;
      base = &e;
    }
  }
  ErrorStatement s;
  s.budget = base->budget;
  s.errorFs = *figures.meanError;
  s.mpe = mpe;
  // Flow units for one percent: 5 at a full scale of 500. A hysteresis of 0.2 % is then entered as
  // half of it, 0.1 %, which is 0.5 units.
  const double toUnits = std::fabs(fullScale) / 100.0;
  const auto add = [&](const QString& name, const std::optional<double>& figureFs) {
    if (figureFs) s.budget.components.push_back(rectangularComponent(name, std::fabs(*figureFs) / 2 * toUnits));
  };
  add(QStringLiteral("Hysteresis (half of down \u2212 up)"), figures.hysteresis);
  if (!figures.hysteresis) s.budget.notes << QStringLiteral("One approach only: no hysteresis term.");
  add(QStringLiteral("Repeatability between series (half the spread)"), figures.repeatability);
  if (!figures.repeatability) s.budget.notes << QStringLiteral("One verification an approach: no repeatability term.");
  add(QStringLiteral("Zero drift over the series (half of it)"), zero.drift);
  if (!zero.drift) s.budget.notes << QStringLiteral("The zero was not verified before and after: no zero drift term.");
  // Without a U in the base a needed part is missing, and combining the rest would give a U that
  // is too small.
  if (base->budget.expanded) {
    combine(s.budget);
    s.expandedFs = *s.budget.expanded / toUnits;
    // Both sides are in % of full scale. Only expandedFs is raised to the larger figure; the
    // budget keeps the U it was combined to, and the note explains the difference.
    if (largestU && *largestU > *s.expandedFs) {
      s.expandedFs = largestU;
      s.budget.notes << QStringLiteral(
          "U is that of the single verification with the largest U, which the series' own budget falls below.");
    }
    s.decision = decide(rule, s.errorFs, *s.expandedFs, mpe);
    s.tur = testUncertaintyRatio(mpe, *s.expandedFs);
    s.lowTur = s.tur && *s.tur < kMinimumTur;
  } else if (rule == metrology::DecisionRule::Simple) {
    s.decision = decide(rule, s.errorFs, 0, mpe);
  }
  return s;
}

}  // namespace record::report
