/*
 * Completes the session's picture of the linearisation table by reading just the registers it
 * holds no value for, and hands out a copy of that picture.
 */
#include "core/KnownTable.h"

#include "core/Registers.h"
#include "core/Station.h"
#include "link/TransmitterCommands.h"

namespace core {

std::array<std::optional<QString>, 20> TableTheTransmitterHolds(const Station& station) {
  return station.known().table;
}

int ReadTheUnknownTable(Station& s) {
  int read = 0;
  for (int i = 0; i < tx::kTableSize; ++i) {
    const int reg = tx::kRegTableFirst + i;
    if (SnapshotSlot(s.known(), reg)->has_value()) continue;
    s.lastReply = s.exchange(s.transmitter(), tx::ReadCommand(reg), 2, 2);
    // Values recorded before the failure stay, so a repeated call goes on from this register.
    if (s.lastReply == kBadCommsReading) return -1;
    s.setKnown(reg, s.lastReply);
    s.journal().registerRead({reg, s.lastReply, QString()});
    ++read;
  }
  return read;
}

}  // namespace core
