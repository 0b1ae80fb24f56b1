#pragma once
// The transmitter's range models, listed once, in the order of the "7K4
// Model" list: each one's caption, the range it reports (the leading number
// of register 32, in its pressure unit) and the three commands its preset
// sends, each a whole command with CR: DP high (05), DP low on the CZ scale
// (04) and the range-model constants (32).

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace comms::tx {

struct RangeModel {
  QString caption;  // "K2 150 Pa"
  double range = 0;
  std::array<QString, 3> presets;  // "!SE 05 1500\r", "!SE 04 -1500\r", "!SE 32 1500,...\r"
};

const std::vector<RangeModel>& RangeModels();

// The row of the model whose range equals `range` exactly, or nullopt.
std::optional<int> IdentifyRangeModel(double range);

}  // namespace comms::tx
