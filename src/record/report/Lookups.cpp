/*
 * Copies the flow and dp unit names out of the program's lookup tables on first use and hands each
 * caller the same lists.
 */
#include "record/report/Lookups.h"

#include "core/LookupTables.h"

namespace record::report {

const Lookups& standardLookups() {
  static const Lookups lookups = [] {
    core::LookupTables tables;
    tables.fill();
    Lookups l;
    for (const QString& u : tables.flowUnits) l.flowUnits << u;
    for (const QString& u : tables.dpUnits) l.dpUnits << u;
    return l;
  }();
  return lookups;
}

}  // namespace record::report
