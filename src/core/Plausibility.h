#pragma once
// Whether a matched point is one a working transmitter can give, judged
// before anything of it is written:
//
//   - each side of the table rises with the flow: among the points matched
//     in this session that the transmitter still holds, a point's X and Y
//     bits lie above those of the points below it and below those above it;
//     a point that would cross one is refused. The default values of a reset
//     table, or what an earlier session left, are no such points.
//   - its X bits lie within a third and three times what the table leads one
//     to expect at its Y bits: interpolated through (0, 0) and the other
//     points the transmitter holds on that side (the last segment extended),
//     or, when those do not rise with the flow, X = Y (the full scale's Y
//     bits in X bits at the range's full scale, as the default table has
//     it). Farther away, only the operator's explicit confirmation writes
//     it.
//
// All figures are magnitudes, as the negative side of the table holds them.

#include <array>
#include <optional>

#include "link/RegisterTable.h"

namespace core {

struct TablePoint {
  double x = 0;
  double y = 0;
};

// The points this session matched, written and found kept by the read-back,
// for each side (0 positive, 1 negative) and point (0..4, 20..100 %).
class MatchedPoints {
 public:
  void set(int side, int point, const TablePoint& p) { points_[size_t(side)][size_t(point)] = p; }
  void forget(int side, int point) { points_[size_t(side)][size_t(point)].reset(); }
  // The point, while the transmitter is known to hold it (`known`: what
  // the session last found there).
  std::optional<TablePoint> held(int side, int point, const comms::tx::Snapshot& known) const;

 private:
  std::array<std::array<std::optional<TablePoint>, 5>, 2> points_;
};

// The side's X and Y registers of `point`.
int SideXRegister(int side, int point);
int SideYRegister(int side, int point);

// The first matched point that `p`, to be written at `point` of `side`,
// would cross: its point number and its figures.
struct Crossing {
  int point = 0;
  TablePoint at;
};
std::optional<Crossing> CrossedPoint(const MatchedPoints& matched, const comms::tx::Snapshot& known, int side,
                                     int point, const TablePoint& p);

// The X bits the table leads one to expect at `y` on `side`, leaving out
// `point` itself (the one about to be replaced).
double ExpectedXBits(const comms::tx::Snapshot& known, int side, int point, double y);

// Whether `x` is too far from `expected` to be written unconfirmed.
bool FarFromExpected(double x, double expected);

}  // namespace core
