#pragma once
// The linearisation table as the session knows the transmitter holds it, and
// the reads that fill in what it does not know.

#include "link/LinearTable.h"

namespace core {

class Station;

// The twenty table registers (43..62) as the transmitter holds them, as
// reply lines; an empty optional is one not known since its last write.
comms::tx::TableLines TableTheTransmitterHolds(const Station& station);

// Reads ("!VE") every table register the session does not know, each into
// what is known and the journal. Returns how many it read, or -1 when the
// transmitter did not answer (lastReply then holds "BAD COMMS READING").
int ReadTheUnknownTable(Station& station);

}  // namespace core
