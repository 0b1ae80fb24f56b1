#pragma once
// The cost of keeping the record: the time to store one reading as the
// recorder does (one committed insert into an SQLite file in
// write-ahead-log mode, brought to the disk before the next is stored),
// readings back to back, so that each waits for the disk.

#include <QString>

// Stores `readings` readings of one run in a fresh store in a temporary
// folder and returns a line with the median and the 99th percentile of the
// time each took.
QString recordCostReport(int readings);
