#pragma once
// One reading of the reference meter, as the match takes it.

#include <QString>
#include <optional>

namespace core {

class Station;

// Sends the meter's request on its port (one line back), keeps the reply in
// lastReply and returns the flow field for the side of the point; nullopt
// when the meter did not answer (the not-responding message has been shown
// and lastReply holds "BAD COMMS READING").
std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide);

}  // namespace core
