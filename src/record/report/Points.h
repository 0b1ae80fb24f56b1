#pragma once
// The ten calibration points of a recorded session, as the Record tab and
// the certificate show them: what the transmitter's table held for each
// point when found and when left, and the last run of each point.

#include <QString>
#include <array>
#include <optional>

#include "record/store/SessionRecord.h"

namespace record::report {

struct PointRow {
  int row = 0;      // 0..9
  int percent = 0;  // 20..100, negative on rows 5..9
  QString label;    // "+ 20%" .. "- 100%"
  int xIndex = 0;   // the table entries (0..19, register 43 + index) of the point
  int yIndex = 0;
  std::optional<double> foundX, foundY;
  std::optional<double> leftX, leftY;
  // As left is what the transmitter holds (record/report/Holdings.h); written:
  // known only from an answered write that was not read back.
  bool leftWritten = false;
  const store::MatchRun* lastRun = nullptr;  // into the session given
  // The error of the last run's average flow against the point, in % of
  // full scale; none without an average.
  std::optional<double> errorPercentFs;
};

std::array<PointRow, 10> pointRows(const store::SessionRecord& session);

// A table entry (0..19) as a number, decoded as the register table says.
std::optional<double> tableValue(const std::optional<core::journal::TransmitterSnapshot>& s, int index);

}  // namespace record::report
