#pragma once
// The technician's time: the whole work order in process on the real
// serial layer against the simulator's rig with settling and noise, from
// the first OK to the last verification, with the reading options off and
// on; beside it the rig's physical minimum, and each accepted point's bias
// from the flow still settling, in units of its standard uncertainty.

#include <QString>

QString workOrderReport(bool quick);
