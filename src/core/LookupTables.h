#pragma once
// The lookup tables of the operations: filled once and never changed.

#include <QString>
#include <array>

namespace core {

struct LookupTables {
  std::array<QString, 34> flowUnits;  // index = register 10 = "Flow Units" row
  std::array<QString, 7> dpUnits;     // index = register 03
  // Row = "7K4 Model" row; element 0 DP high (05), 1 DP low on the CZ
  // scale (04), 2 range-model constants (32). Each a whole command with CR.
  std::array<std::array<QString, 3>, 7> modelPresets;

  void fill();
};

}  // namespace core
