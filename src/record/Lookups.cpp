/*
 * Builds the lists of flow and DP units once, on first use, from the tables that mdlProcedures
 * fills.
 */
#include "record/Lookups.h"

#include "shell/mdlProcedures.h"

namespace record {

const Lookups& standardLookups() {
  static const Lookups lookups = [] {
    mdlProcedures tables;
    tables.fillTables();
    Lookups l;
    for (const QString& u : tables.strFlowUnits) l.flowUnits << u;
    for (const QString& u : tables.strDPUnits) l.dpUnits << u;
    return l;
  }();
  return lookups;
}

}  // namespace record
