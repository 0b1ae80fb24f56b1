#pragma once
// What the transmitter holds as the session's reads tell it: a later read
// replaces only the registers it read, so a partial read (the refresh after
// a Preset) keeps the table of the full read before it.

#include <optional>
#include <vector>

#include "core/Journal.h"

namespace record {

journal::TransmitterSnapshot mergedSnapshot(const journal::TransmitterSnapshot& older,
                                            const journal::TransmitterSnapshot& newer);

// True when the snapshot holds at least one table entry.
bool anyEntry(const journal::TransmitterSnapshot& s);

// The table entries that the answered "!SE" writes among `commands` put
// into the transmitter; none when there were none.
std::optional<journal::TransmitterSnapshot> writtenTable(const std::vector<journal::CommandSent>& commands);

}  // namespace record
