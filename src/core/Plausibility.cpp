/*
 * Judges a new table point against what the transmitter is known to hold, working on magnitudes so
 * both sides share the same arithmetic. CrossedPoint compares it with this session's matched
 * points, while ExpectedXBits draws on every readable point of the side and FarFromExpected weighs
 * the result. Nothing here talks to the transmitter, so the answers are as current as the snapshot
 * passed in.
 */
#include "core/Plausibility.h"

#include <cmath>
#include <vector>

#include "link/TransmitterCommands.h"

namespace core {

using comms::tx::LinearTable;

namespace {

// The magnitude the transmitter is known to hold in `reg`.
std::optional<double> heldValue(const comms::tx::Snapshot& known, int reg) {
  // Empty when the register has not been read or its text does not decode.
  const std::optional<QString> line = known.value(reg);
  if (!line) return std::nullopt;
  const std::optional<double> v = comms::tx::DecodeTableValue(*line);
  if (!v) return std::nullopt;
  return std::fabs(*v);
}

}  // namespace

int SideXRegister(int side, int point) {
  return (side == 0 ? LinearTable::kPositiveX : LinearTable::kNegativeX) + point;
}
int SideYRegister(int side, int point) {
  return (side == 0 ? LinearTable::kPositiveY : LinearTable::kNegativeY) + point;
}

// An empty register value compares unequal to any number, so a point with an unknown register is
// not held either. The comparison is exact: set() must be given the figures as the registers hold
// them.
std::optional<TablePoint> MatchedPoints::held(int side, int point, const comms::tx::Snapshot& known) const {
  const std::optional<TablePoint>& p = points_[size_t(side)][size_t(point)];
  if (!p) return std::nullopt;
  // Overwritten since (a reset, a restore, another transmitter): no longer
  // this session's point.
  if (heldValue(known, SideXRegister(side, point)) != p->x || heldValue(known, SideYRegister(side, point)) != p->y)
    return std::nullopt;
  return p;
}

std::optional<Crossing> CrossedPoint(const MatchedPoints& matched, const comms::tx::Snapshot& known, int side,
                                     int point, const TablePoint& p) {
  // The nearest ones first: below, then above.
  for (int distance = 1; distance < LinearTable::kPoints; ++distance) {
    // For point 2 the order is 1, 3, 0, 4; neighbours off the table are skipped.
    for (const int other : {point - distance, point + distance}) {
      if (other < 0 || other >= LinearTable::kPoints) continue;
      const std::optional<TablePoint> q = matched.held(side, other, known);
      if (!q) continue;
      // Equality in either figure already counts as a crossing.
      const bool rises = other < point ? (q->x < p.x && q->y < p.y) : (q->x > p.x && q->y > p.y);
      if (!rises) return Crossing{other, *q};
    }
  }
  return std::nullopt;
}

double ExpectedXBits(const comms::tx::Snapshot& known, int side, int point, double y) {
  // (Y, X) from the origin up, the point being replaced left out.
  std::vector<TablePoint> line{{0, 0}};
  bool rising = true;
  for (int k = 0; k < LinearTable::kPoints; ++k) {
    if (k == point) continue;
    const std::optional<double> x = heldValue(known, SideXRegister(side, k));
    const std::optional<double> yk = heldValue(known, SideYRegister(side, k));
    if (!x || !yk) continue;
    rising = rising && *x > line.back().x && *yk > line.back().y;
    line.push_back({*x, *yk});
  }
  // With the origin alone there is no segment to interpolate on.
  if (line.size() < 2 || !rising) return y;
  // Stops at the last segment, which then also serves a y beyond it. With points (100, 200) and
  // (300, 400) as X, Y, a y of 500 gives 100 + 200 * 300 / 200 = 400. The strict rise checked
  // above keeps the divisor from being zero.
  size_t k = 1;
  while (k + 1 < line.size() && y > line[k].y) ++k;
  const TablePoint& a = line[k - 1];
  const TablePoint& b = line[k];
  return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
}

bool FarFromExpected(double x, double expected) {
  constexpr double kFactor = 3;
  // Both limits themselves pass: for an expected 900, 300 to 2700 is accepted.
  return x < expected / kFactor || x > expected * kFactor;
}

}  // namespace core
