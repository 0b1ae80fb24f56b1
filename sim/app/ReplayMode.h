#pragma once
// vkr-sim --replay FILE: both instruments played from a recorded session's
// traffic instead of simulated.

#include <QString>

namespace sim {

struct ReplayOptions {
  QString file;
  QString linkDir;  // <dir>/COM<n> links, as for the simulator
  bool env = false;
  bool pacing = true;
  bool readStdin = true;  // "quit" on standard input ends it
  int transmitterCom = 1;
  int meterCom = 2;
};

// Runs the event loop until every request was answered and quit arrives (0),
// a request departs from the recording (3), or the file is no good (1).
int runReplay(const ReplayOptions& options);

}  // namespace sim
