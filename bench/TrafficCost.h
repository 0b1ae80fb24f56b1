#pragma once
// The traffic log's own cost: the time to log one character as the program
// takes it, and an exchange's marks, measured in a tight loop, beside the
// wire time of a character at the meter's 9600 baud.

#include <QString>

QString trafficCostReport();
