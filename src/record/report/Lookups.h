#pragma once
// The names a recorded register value stands for: the unit lists and the
// range-model list, as the window shows them.

#include <QStringList>

namespace record::report {

struct Lookups {
  QStringList flowUnits;   // index = register 10
  QStringList dpUnits;     // index = register 03
  QStringList modelNames;  // index = identified range-model row
};

// The program's own lists.
const Lookups& standardLookups();

}  // namespace record::report
