#pragma once
// The program killed in the middle of a match: its side, in a process of
// its own that the qualification starts on the simulator's ports.

#include <QString>

namespace qualify {

// Reads the settings and matches +20 % over kKillReadings readings on COM1
// and COM2 as the program finds them, keeping the record in `recordPath`;
// killed before it ends. The exit status, as a verb's.
int runKilledMatch(const QString& recordPath);

inline constexpr int kKillReadings = 50;

}  // namespace qualify
