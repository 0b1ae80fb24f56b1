#pragma once
// What the transmitter holds as the session's reads tell it: a later read
// replaces only the registers it read, so a partial read (the refresh after
// a Preset) keeps the table of the full read before it.

#include "core/Journal.h"

namespace record::store {

core::journal::TransmitterSnapshot mergedSnapshot(const core::journal::TransmitterSnapshot& older,
                                            const core::journal::TransmitterSnapshot& newer);

}  // namespace record::store
