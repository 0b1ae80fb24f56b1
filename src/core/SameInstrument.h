#pragma once
// The same instrument after its port comes back. Device paths are
// recycled (a pseudo-terminal's number, /dev/ttyUSB0 after two adapters
// were plugged again), so a port that opens again, by the operator's
// choice or on its own, may lead to another instrument:
//
//   - the transmitter: before the next operation sends anything else, the
//     registers the session held are read back (the range model's
//     constants among them) and compared with what it held. Any difference
//     stops the operation, naming each register, and every later one but
//     Read settings stops the same way until a full Read settings has
//     taken the settings of what is there now.
//   - the meter: the first reply after its port came back must have the
//     form of the replies before (its label and its length, a leading line
//     feed aside); otherwise the readings stop.

#include <QString>

#include "core/Station.h"

namespace core {

// The transmitter's (or meter's) port opened again.
void TransmitterPortReopened(Station& s);
void MeterPortReopened(Station& s);

// Before an operation other than Read settings sends anything: true when
// the transmitter is the one the session read (after reading back what it
// held, when its port came back). False: the operation ends; the operator
// was told why.
bool SameTransmitter(Station& s, Station::Run& run);

// Each reply of the meter: true when it has the form the meter's replies
// had before its port came back (or it did not come back).
bool MeterAnswersAsBefore(Station& s, const QString& reply);

// A full Read settings took the settings of the transmitter there now.
void TransmitterReadAgain(Station& s);

}  // namespace core
