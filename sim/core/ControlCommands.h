#pragma once
// The simulator's control language, one command a line, the same on
// standard input and on the control socket. Every command answers its
// output lines and then "ok", or "error: <why>".
//
//   flow 750 | noise 0.5 | silent 7k4 on | delay 9m2 300 | pieces 7k4 on
//   garbage 9m2 on | nocr 7k4 on | crlf 7k4 on | long 9m2 on | late 7k4 2500
//   clear [7k4|9m2] | unplug 7k4 | plug 7k4 | pacing on | turnaround 5
//   regs | reg 08 [value] | reset | offset [bits] | curve ... | cell ...
//   log | clearlog
//   status | env | help | quit

#include <QStringList>

namespace sim {

class Simulator;

struct CommandResult {
  QStringList lines;  // output, the final "ok" / "error: ..." included
  bool ok = true;
  bool quit = false;
};

CommandResult runCommand(Simulator& sim, const QString& line);

QStringList helpLines();

}  // namespace sim
