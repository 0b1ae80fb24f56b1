#pragma once
// The cost of keeping the record: the time to store one reading, as the
// recorder does between two readings of a match (one committed, synced
// insert into an SQLite file in write-ahead-log mode).

#include <QString>

// Stores `readings` readings of one run in a fresh store in a temporary
// folder and returns a line with the median and the 99th percentile of the
// time each took.
QString recordCostReport(int readings);
