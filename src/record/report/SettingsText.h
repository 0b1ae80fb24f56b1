#pragma once
// A recorded transmitter snapshot as the texts a reader of a certificate or
// an export expects: each register decoded and scaled as Read settings does.
// Every field is empty (nullopt) when the register was not read; a register
// whose value does not decode shows what was received.

#include <QString>
#include <array>
#include <optional>

#include "core/Journal.h"
#include "record/report/Lookups.h"
#include "record/store/SessionRecord.h"

namespace record::report {

struct SettingsText {
  std::optional<QString> rangeModel;    // "150 Pa", or "none of the list (range ...)"
  std::optional<QString> dpRange;       // "-50 Pa .. 50 Pa"
  std::optional<QString> displayRange;  // "0 .. 1500"
  std::optional<QString> displayUnits;  // "ltr/min"
  std::optional<QString> scaleType;     // "LHZ" or "CZ"
  std::optional<QString> decimals;      // display decimals p
  std::optional<QString> gain;          // "1.0000"
  std::optional<double> fullScale;      // display high, for the points
  // Registers 43..62 as integers; nullopt when not read or not a number.
  comms::tx::TableValues table;
  comms::tx::TableLines tableText;  // what to print per entry
};

SettingsText describeSettings(const core::journal::TransmitterSnapshot& snapshot, const Lookups& lookups);

// The settings and the table as the session left the transmitter: what it
// holds (record/report/Holdings.h).
struct LeftTable {
  SettingsText text;
  comms::tx::LinearTable::Entries<bool> written{};  // entries known only from a write that was not read back
};
LeftTable describeAsLeft(const store::SessionRecord& session, const Lookups& lookups);

}  // namespace record::report
