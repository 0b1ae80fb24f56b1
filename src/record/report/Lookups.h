#pragma once
// The names a recorded register value stands for: the unit lists, as the
// window shows them.

#include <QStringList>

namespace record::report {

struct Lookups {
  QStringList flowUnits;   // index = register 10
  QStringList dpUnits;     // index = register 03
};

// The program's own lists.
const Lookups& standardLookups();

}  // namespace record::report
