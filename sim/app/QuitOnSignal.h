#pragma once
// SIGINT, SIGTERM and SIGHUP end the event loop the ordinary way, so that
// the simulator takes its links and sockets away on the way out.

namespace sim {

// Call once, after the application object exists.
void quitOnTerminationSignals();

}  // namespace sim
