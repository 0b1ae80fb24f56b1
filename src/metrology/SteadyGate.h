#pragma once
// When a settling flow's readings can no longer be biased by it: an
// exponential approach y = a + c exp(-t / tau) fitted by least squares to
// the readings since the flow was set, and the remaining change it
// predicts at each reading, with its uncertainty from the fit, compared
// with a limit. Readings from the first one whose remaining change is
// below the limit (at about 95 %) count: a reading taken while the flow
// still moved is not averaged in, nor is one kept waiting once it stands.
// A set of readings the model does not explain down to their own scatter
// (a flow that creeps, or moves otherwise) is not judged settled; one with
// no change that its scatter could show settled from its first reading
// (a change too small for the readings to show is in their scatter, and
// so in the point's Type A term).
// Pure arithmetic on doubles.

#include <optional>
#include <vector>

namespace metrology {

struct SettlingFit {
  bool step = false;  // a change larger than the scatter could show
  double final = 0;   // a: where the flow settles
  double change = 0;  // c: the change still to come at the first reading
  double tau = 0;     // s
  double scatter = 0;  // the readings' own, from their second differences
};

struct SteadyJudgement {
  // The first reading that can no longer be biased (0-based); none: not yet.
  std::optional<int> settledFrom;
  // The remaining change predicted at the last reading, and its bound at
  // about 95 % (|change| + 2 u).
  double remaining = 0, remainingBound = 0;
  // Seconds from the first reading at which the remaining change falls
  // below the limit, as the fit predicts it (none: no step seen).
  std::optional<double> settlesAt;
  SettlingFit fit;
};

// The readings (seconds rising, values) of one instrument since the flow
// was set; `limit` is the remaining change allowed, in the values' units.
// Fewer than kFewestReadings are never judged settled, and a flow that
// shows no change only from kStandingReadings on (what its first few
// readings could hide of a creep, some more show).
inline constexpr int kFewestReadings = 5;
inline constexpr int kStandingReadings = 10;
SteadyJudgement judgeSettling(const std::vector<double>& seconds, const std::vector<double>& values, double limit);

}  // namespace metrology
