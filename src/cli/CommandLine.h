#pragma once
// The program's command line for the lab's own systems: verbs that read the
// calibration record and write exports, without opening the window.

#include <optional>

namespace cli {

// Runs the verb the arguments name and returns the exit status; nullopt
// when they name none, and the window is to start. Call before any
// QCoreApplication exists: a verb makes the application it needs (one for
// drawing, on the offscreen platform, where it writes a PDF).
std::optional<int> run(int argc, char** argv);

}  // namespace cli
