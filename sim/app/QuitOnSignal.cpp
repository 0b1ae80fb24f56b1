#include "sim/app/QuitOnSignal.h"

#include <QCoreApplication>
#include <csignal>

#include "common/TerminationSignals.h"

namespace sim {

void quitOnTerminationSignals() {
  common::onTerminationSignals([] { QCoreApplication::quit(); });
  // Reading commands from a terminal while in the background then fails
  // with EIO instead of stopping the process.
  ::signal(SIGTTIN, SIG_IGN);
}

}  // namespace sim
