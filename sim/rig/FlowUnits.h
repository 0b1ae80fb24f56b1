#pragma once
// The transmitter's display unit names, by the value of register 10, and
// its pressure unit names, by register 03, for the rig window.

#include <QString>

namespace sim {

// "" outside 0..33.
QString flowUnitName(int index);
// "" outside 0..6.
QString pressureUnitName(int index);

}  // namespace sim
