#pragma once
// The record's chain's own cost, on a record of real sessions in a
// temporary folder: the upgrade pass that begins the chain (every row
// there is linked, as a record of an older version is at its first start),
// its cost a row (what linking a session's rows costs, row by row, as the
// program records), and the walk of --verify-record.

#include <QString>

QString chainCostReport(bool quick);
