#pragma once
// What vkr-bench measures of one operation and of one process under
// measurement.

#include <QStringList>
#include <algorithm>
#include <vector>

#include "sim/core/Lateness.h"
#include "sim/core/Simulator.h"

constexpr double kBitsPerChar = 10;  // start, 8 data, stop

// One measured operation.
struct Sample {
  double wallS = 0;
  double cpuS = 0;        // of the process under measurement
  double serverCpuS = 0;  // of the X server meanwhile, when there is one
  qint64 txExchanges = 0, txChars = 0, meterExchanges = 0, meterChars = 0;
  sim::LatenessSummary late7K4, late9M2;
  double fullScale = 0;
  QString xbits0;
  QStringList boxes;
  QStringList exchanges;  // port:hex:lines, in order
  // Storing one reading in the record, ms: how many, median, 99th
  // percentile (none: the record was not kept).
  int stored = 0;
  double storeMedianMs = 0, storeP99Ms = 0;
  // Committing each into the database, in the wait after it.
  int committed = 0;
  double commitMedianMs = 0, commitP99Ms = 0;
  // With the Traffic window: the longest it held the GUI thread in one
  // event, and how many events it handled (-1: no window).
  double windowHoldMs = 0;
  qint64 windowEvents = -1;
  double windowHoldMedianMs = 0, windowHoldP99Ms = 0;
  QString windowLongest;  // the longest hold's event and receiver
  // The first transmitter exchange's wait alone, from its command to its
  // end, and the process's processor time in it.
  double waitS = 0, waitCpuS = 0;
  // From the click to the first command, and from the last reply to the
  // operation's return.
  double beforeS = 0, afterS = 0;
  // The gaps from a reply's last character to the next command.
  int gaps = 0;
  double gapMedianMs = 0, gapP99Ms = 0;
  // The last four transmitter exchanges: a match's read-back after "!SC".
  double tailS = 0;
  qint64 tailChars = 0;
  QString problem;

  double wireBoundS() const {
    return double(txChars) * kBitsPerChar / sim::Simulator::kTransmitterBaud +
           double(meterChars) * kBitsPerChar / sim::Simulator::kMeterBaud;
  }
  double cpuPerSecond() const { return wallS > 0 ? cpuS / wallS : 0; }
  double tailWireBoundS() const { return double(tailChars) * kBitsPerChar / sim::Simulator::kTransmitterBaud; }
};

inline Sample median(std::vector<Sample> runs) {
  std::sort(runs.begin(), runs.end(), [](const Sample& a, const Sample& b) { return a.wallS < b.wallS; });
  return runs[runs.size() / 2];
}

// What one program process gave: each operation, start-up and memory.
struct ProgramRun {
  Sample read, reset, match, verify, silent;
  double spawnToReadyS = 0, startupS = 0;
  long peakKiB = -1;
  QString problem;  // the process itself failed
};
