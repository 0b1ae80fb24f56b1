#pragma once
// SIGINT, SIGTERM and SIGHUP (a logout, a shutdown, Ctrl+C) handled in the
// event loop: the handler runs there, as any event would, so that a
// program ends the ordinary way and not in the middle of a write.

#include <functional>

namespace common {

// Call once, after the application object exists. Does nothing where the
// platform has no such signals.
void onTerminationSignals(std::function<void()> handler);

}  // namespace common
