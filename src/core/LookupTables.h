#pragma once
// The lookup tables of the operations: filled once and never changed.

#include <QString>
#include <array>

namespace core {

struct LookupTables {
  std::array<QString, 34> flowUnits;  // index = register 10 = "Flow Units" row
  std::array<QString, 7> dpUnits;     // index = register 03
  // The range models and their preset commands: link/RangeModels.h.

  void fill();
};

}  // namespace core
