#pragma once
// What the checks on the simulated rig share: where the technician's
// messages, the instruments' wire and the session stood before a check's
// operation, so that a check judges what its own operation did; and the
// texts they print.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

#include "record/store/SessionRecord.h"

namespace qualify {

class Rig;

struct Mark {
  qsizetype messages = 0;
  qsizetype transmitterBytes = 0;
  qsizetype meterBytes = 0;
  std::size_t operations = 0;
};
Mark mark(Rig& rig);

// The messages shown since the mark, "title: prompt" each.
QStringList messagesSince(Rig& rig, const Mark& m);
// What the instrument received since the mark, as the simulator logged it.
QByteArray wireSince(Rig& rig, const Mark& m, bool transmitter);
// The operations recorded since the mark (the record settled first).
std::vector<record::store::OperationRecord> operationsSince(Rig& rig, const Mark& m);

// Bytes as text: CR as <CR>, other controls as <xx>.
QString wireText(const QByteArray& bytes);
// "none" for an empty list, else the items joined by "; ".
QString listed(const QStringList& items);
// The requests "!VE nn<CR>" of the registers, in order.
QByteArray readRequests(const QList<int>& regs);
// The registers of the linearisation table, 43..62.
QList<int> tableRegisters();
// Whether the recorded operation's read-backs number `count` (any when
// negative) and each holds what was sent; else what differs.
QString readBackProblem(const record::store::OperationRecord& op, int count = -1);
// The latest operation of its kind since the mark, or nullptr.
const record::store::OperationRecord* lastOf(const std::vector<record::store::OperationRecord>& ops,
                                             core::journal::Operation kind);

}  // namespace qualify
