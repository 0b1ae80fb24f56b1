#pragma once
// One reading of the reference meter, as the match loop takes it.

#include <QString>
#include <optional>

class FrmMain;

// Sends the meter's request on its port (one line back), keeps the reply in
// strLastReply and returns the flow field for the side of the point; nullopt
// when the meter did not answer (the not-responding message has been shown
// and strLastReply holds "BAD COMMS READING").
std::optional<QString> TakeReferenceReading(FrmMain& w, bool negativeSide);
