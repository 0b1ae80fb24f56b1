#pragma once
// The options of how a point's readings are taken, measured in process on
// the real serial layer against the simulator's rig with noise and a flow
// that settles: the time from OK to an accepted point at a fixed target
// uncertainty with each option off and on, and the time a reading takes
// one exchange after the other and both at once, beside their wire bounds;
// and a five-point verification series up and down with the zero, against
// its readings' wire bound plus the rig's settling.

#include <QString>

QString readingOptionsReport(bool quick);
