#pragma once
// vkr-bench's tables, from the measured runs.

#include <QString>
#include <vector>

#include "Measures.h"

struct ProgramEntry {
  QString variant;
  QString display;  // "Xvfb", "offscreen"
  ProgramRun run;
};

struct Report {
  int readings = 50;
  int repeat = 1;
  QString load;
  std::vector<ProgramEntry> program;  // every variant on every display
  ProgramRun spin;                    // the spin-polling baseline, offscreen
  ProgramRun script;                  // the plain pyserial script

  // The tables, as Markdown; the exit status: 0 targets met, 3 one missed,
  // 1 a run went wrong.
  int print(QString* text) const;

 private:
  int printTables() const;
};
