#pragma once
// One reading of the reference meter, as the match takes it.

#include <QString>
#include <optional>

namespace core {

class Station;

// Sends the meter's request on its port (one line back), keeps the reply in
// lastReply and returns the flow field for the side of the point; nullopt
// when the meter did not answer (the not-responding message has been shown),
// answers in another form since its port came back (core/SameInstrument.h),
// or its field is no number as the meter prints it (told, naming the bytes);
// the station's failure() says which. lastReply then holds "BAD COMMS
// READING".
std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide);

// The same for a reply already taken off the line (kept as lastReply here).
std::optional<QString> ReferenceField(Station& s, const QString& reply, bool negativeSide);

}  // namespace core
