/*
 * Judges a flow while it settles, reading by reading, and a finished run by the standard error of
 * its mean. The constructor turns the window's width into two fixed limits; each add() then drops
 * the readings that are too old, works out all figures afresh from those left and keeps them in
 * state_. whatIsNotSteady() only puts that stored state into words, so it speaks of the latest
 * add(). The check of a finished run stands apart and shares no state with the judge.
 */
#include "metrology/Steadiness.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Numbers.h"
#include "metrology/Statistics.h"

namespace metrology {

namespace {
// The zero's window lies across 0 (-t .. +t of full scale): judged on the
// flow itself, not on its magnitude as a side's window is.
bool acrossZero(const SettlingLimits& l) { return (l.lower < 0) != (l.upper < 0) && l.lower != 0 && l.upper != 0; }
}  // namespace

bool InsideTheWindow(const SettlingLimits& l, double flow) {
  // On a side the limits are compared in the order given, so lower must be the one nearer to 0:
  // for -190 to -210, a flow of -200 passes as 190 <= 200 <= 210. Across zero they are sorted
  // first, so their order does not matter. A window with a limit of exactly 0 is treated as a
  // side.
  return acrossZero(l) ? std::min(l.lower, l.upper) <= flow && flow <= std::max(l.lower, l.upper)
                       : std::fabs(l.lower) <= std::fabs(flow) && std::fabs(flow) <= std::fabs(l.upper);
}

SettlingJudge::SettlingJudge(const SettlingLimits& limits) : limits_(limits) {
  // A window of -5 to 5 is 10 wide, but the difference of its magnitudes is 0, which would make
  // both limits 0 and let no scatter at all pass. On a side, -190 to -210 gives 20, and with the
  // default fractions both limits become 2.
  const double width = acrossZero(limits) ? std::fabs(limits.upper - limits.lower)
                                          : std::fabs(std::fabs(limits.upper) - std::fabs(limits.lower));
  state_.sdLimit = limits.sdFraction * width;
  state_.driftLimit = limits.driftFraction * width;
}

SettlingState SettlingJudge::add(double seconds, double flow) {
  // The first reading's time is kept apart because that reading later leaves the window, while the
  // time covered is still counted from it.
  if (window_.empty() && state_.count == 0) first_ = seconds;
  window_.emplace_back(seconds, flow);
  // A reading exactly M old stays in the window. The one just added is never older than the cut
  // for an M of 0 or more, so the loop ends with at least one reading left and the divisions by n
  // are sound.
  const double m = limits_.observationSeconds;
  // The readings of the last M seconds; the span is covered once readings
  // have been taken for M seconds.
  while (window_.front().first < seconds - m) window_.pop_front();
  // Measured from the first reading ever, not from the window's front: with M = 5 and a reading
  // every 0.7 s, the window at 5.6 s starts at 0.7 and spans only 4.9 s, though readings have been
  // taken for long enough.
  state_.covered = seconds - first_ >= m;
  const double n = double(window_.size());
  double st = 0, sf = 0;
  for (const auto& [t, f] : window_) st += t, sf += f;
  // Taking times and flows relative to their means makes the slope independent of where the clock
  // started.
  const double mt = st / n, mf = sf / n;
  double stt = 0, stf = 0;
  std::vector<double> flows;
  for (const auto& [t, f] : window_) {
    stt += (t - mt) * (t - mt);
    stf += (t - mt) * (f - mf);
    flows.push_back(f);
  }
  state_.count = int(window_.size());
  state_.mean = mf;
  state_.sd = sampleStdDev(flows).value_or(0);
  // The slope times M is the change over one observation time. Flows 100, 101 and 102 at 0, 1 and
  // 2 s give stt = 2 and stf = 2, so a slope of 1 and, for M = 5, a drift of 5. With one reading,
  // or all at one moment, stt is 0 and there is no slope to take.
  state_.drift = stt > 0 ? stf / stt * m : 0;
  state_.inside = InsideTheWindow(limits_, mf);
  // The count matters because a single reading has a deviation and a drift of 0 and would pass
  // both limits. With M = 5 and a reading every 3 s the window holds two at most, and such a flow
  // is not called steady however little they differ.
  state_.steady = state_.covered && state_.count >= 3 && state_.inside && state_.sd <= state_.sdLimit &&
                  std::fabs(state_.drift) <= state_.driftLimit;
  return state_;
}

QString SettlingJudge::whatIsNotSteady(const QString& units) const {
  const SettlingState& s = state_;
  // The space belongs to the units, so that a figure without units is not followed by a stray one.
  const QString u = units.isEmpty() ? QString() : QLatin1Char(' ') + units;
  QStringList why;
  // Comes before the comparisons, since the initial state has a mean of 0 and is not inside, and
  // would be reported as a flow that was measured.
  if (s.count == 0) return QStringLiteral("No reading of the flow was taken.");
  if (!s.inside)
    why << QStringLiteral("the mean flow %1%2 is outside the window %3 to %4%2")
               .arg(common::num::General(s.mean), u, common::num::General(limits_.lower),
                    common::num::General(limits_.upper));
  if (s.sd > s.sdLimit)
    why << QStringLiteral("its standard deviation %1%2 is above the limit %3%2 (%4 times it)")
               .arg(QString::number(s.sd, 'g', 3), u, QString::number(s.sdLimit, 'g', 3),
                    QString::number(s.sd / s.sdLimit, 'f', 1));
  // The drift is shown with its sign, which tells whether the flow rises or falls, while the ratio
  // uses its size: -3 against a limit of 2 reads as 1.5 times it.
  if (std::fabs(s.drift) > s.driftLimit)
    why << QStringLiteral("its drift over %1 s is %2%3, above the limit %4%3 (%5 times it)")
               .arg(common::num::General(limits_.observationSeconds), QString::number(s.drift, 'g', 3), u,
                    QString::number(s.driftLimit, 'g', 3), QString::number(std::fabs(s.drift) / s.driftLimit, 'f', 1));
  // Reached when the mean, the deviation and the drift all hold, which leaves the observation time
  // as the reason to give.
  if (why.isEmpty())
    why << QStringLiteral("the readings did not yet cover the %1 s of observation")
               .arg(common::num::General(limits_.observationSeconds));
  return QStringLiteral("Over the last %1 s ").arg(common::num::General(limits_.observationSeconds)) +
         why.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// Limits of 190 and 210 have a half-width of 10 and give 2.5; their order and sign make no
// difference.
double unsteadyLimit(double lowerLimit, double upperLimit) { return std::abs(upperLimit - lowerLimit) / 2.0 / 4.0; }

// With that limit of 2.5, a deviation of 5 over 10 readings has a standard error of about 1.58 and
// is not unsteady, while over 2 readings it is about 3.54 and is. A standard error exactly at the
// limit still passes.
bool isUnsteady(bool accepted, double lowerLimit, double upperLimit, std::optional<double> stdError) {
  if (!accepted || !stdError) return false;
  return *stdError > unsteadyLimit(lowerLimit, upperLimit);
}

}  // namespace metrology
