/*
 * Computes the flow a transmitter indicates from its X bits and its linearisation table. Reply
 * lines are decoded into table values, SidePoints() extracts and checks one side, and
 * IndicatedYBits() interpolates on it before IndicatedFlow() scales the result. An unusable side
 * yields no value, and that absence passes through to the caller.
 */
#include "metrology/Indication.h"

#include <cmath>

#include "link/TransmitterCommands.h"

namespace metrology {

using comms::tx::LinearTable;
using comms::tx::TableLines;
using comms::tx::TableValues;

namespace {

// The side's five points as (X, Y) magnitudes: the positive side in
// registers 43..47 and 48..52, the negative in 53..57 and 58..62.
std::optional<std::array<std::pair<double, double>, 5>> SidePoints(const TableValues& t, bool negative) {
  // Register numbers become indexes into the table: register 53 is entry 10.
  const int x0 = (negative ? LinearTable::kNegativeX : LinearTable::kPositiveX) - LinearTable::kFirstRegister;
  const int y0 = (negative ? LinearTable::kNegativeY : LinearTable::kPositiveY) - LinearTable::kFirstRegister;
  std::array<std::pair<double, double>, 5> points;
  double previousX = 0;
  for (int k = 0; k < LinearTable::kPoints; ++k) {
    const std::optional<double> x = t[size_t(x0 + k)];
    const std::optional<double> y = t[size_t(y0 + k)];
    // The strict rise from zero guarantees that the interpolation never divides by a zero width.
    if (!x || !y || *x <= previousX) return std::nullopt;
    points[size_t(k)] = {*x, *y};
    previousX = *x;
  }
  return points;
}

}  // namespace

TableValues TableFromReplies(const TableLines& lines) {
  TableValues values;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i]) values[i] = comms::tx::DecodeTableValue(*lines[i]);
  return values;
}

std::optional<double> IndicatedYBits(double xBits, const TableValues& table) {
  const bool negative = xBits < 0;
  const auto points = SidePoints(table, negative);
  if (!points) return std::nullopt;
  const double x = std::fabs(xBits);
  // The segment that holds x; beyond the last point, the last segment.
  double x1 = 0, y1 = 0;
  size_t k = 0;
  // The bound on k stops at the last point, so a larger x extends the final segment.
  while (k + 1 < points->size() && x > (*points)[k].first) {
    x1 = (*points)[k].first;
    y1 = (*points)[k].second;
    ++k;
  }
  const auto [x2, y2] = (*points)[k];
  // Between (5000, 5000) and (10000, 10200), X bits of -7500 give 5000 + 5200 * 0.5 = 7600,
  // returned as -7600.
  const double y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
  return negative ? -y : y;
}

std::optional<double> IndicatedFlow(double xBits, const TableValues& table, double fullScale) {
  const std::optional<double> y = IndicatedYBits(xBits, table);
  if (!y) return std::nullopt;
  return *y / LinearTable::kFullScaleBits * fullScale;
}

bool TableGivesIndication(const TableValues& table) {
  return SidePoints(table, false).has_value() && SidePoints(table, true).has_value();
}

}  // namespace metrology
