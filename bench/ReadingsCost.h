#pragma once
// The options of how a point's readings are taken, measured in process on
// the real serial layer against the simulator's rig with noise and a flow
// that settles: the time from OK to an accepted point at a fixed target
// uncertainty with each option off and on, and the time a reading takes
// one exchange after the other and both at once, beside their wire bounds.

#include <QString>

QString readingOptionsReport(bool quick);
