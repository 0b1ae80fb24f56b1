#pragma once
// Restore: a recorded snapshot of the transmitter written back. What the
// transmitter holds is read first; the operator sees each register as it
// stands beside the recorded value and confirms; the registers that differ
// are written ("!SE"), saved and committed, and read back.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/Journal.h"

namespace core {

class Station;

// One register of a restore.
struct RestoreLine {
  int reg = 0;
  QString recorded;                // the reply line the record kept
  std::optional<QString> present;  // what the transmitter holds now
  std::optional<QString> value;    // what would be written; none: the record's text is no value to write
  bool differs() const;            // a value to write that the transmitter does not hold yet
};

// The registers a restore writes back, in the order it writes them: the
// configuration the preset writes, then the table.
const QList<int>& RestorableRegisters();

// Shown the lines once the present values are read; true to write.
using ConfirmRestore = std::function<bool(const QList<RestoreLine>& lines)>;

// Without `confirm` the operator is asked through the station, in a text.
// `source` names the recorded snapshot for the record ("As found, this
// session (...)").
void Restore(Station& station, const journal::TransmitterSnapshot& recorded, const ConfirmRestore& confirm = {},
             const QString& source = QString());

}  // namespace core
