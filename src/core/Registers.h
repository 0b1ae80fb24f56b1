#pragma once
// Parts of snapshots, and how a value read back is compared with the value
// written.

#include <QList>
#include <QString>
#include <optional>

#include "core/Journal.h"

namespace core {

// A snapshot holding only the registers of `regs` that `from` holds.
journal::TransmitterSnapshot SnapshotOf(const journal::TransmitterSnapshot& from, const QList<int>& regs);

// Whether the transmitter holds what was written: both texts are the same
// number (register 32: the same list of numbers), blanks around them aside.
// " 5000" and "5000" are the same value; "5000" and "5000.5" or "OK" are not.
bool SameValue(int reg, const QString& sent, const QString& held);

// The value text to write back for a recorded reply line: the number as a
// plain integer (register 32: its integers joined by commas), or nullopt
// when the line is not wholly that.
std::optional<QString> WritableValue(int reg, const QString& recorded);

}  // namespace core
