// Reset linear table: writes the default linearisation table into the
// transmitter and shows each value once its write is answered.
//
//   1 the operator confirms
//   2 point by point, and within a point +X, +Y, -X, -Y
//   3 save and commit, only when the whole table went in

#include "core/Operations.h"
#include "core/Station.h"
#include "link/TransmitterCommands.h"

namespace core {
namespace {

using Field = Model::Field;

// Step 2: false at the first write that is not answered.
bool writeTheDefaultTable(Station& s) {
  const int pointRegisters[4] = {tx::kRegPositiveX, tx::kRegPositiveY, tx::kRegNegativeX, tx::kRegNegativeY};
  for (int k = 0; k < tx::kTablePoints; ++k) {
    const int value = tx::DefaultTableValue(k);
    for (int j = 0; j < 4; ++j) {
      const int reg = pointRegisters[j] + k;
      s.model().setValue(Field::ResetProgress, 4 * k + j + 1);
      s.lastReply = s.send(tx::DefaultTableWrite(reg, value));
      if (s.lastReply == kBadCommsReading) return false;
      s.model().setText(Field::Table, QString::number(value), reg - tx::kRegTableFirst);
    }
  }
  return true;
}

}  // namespace

void ResetLinearTable(Station& s) {
  Station::Run run(s, journal::Operation::ResetTable);
  if (!run) return;
  if (!s.ask(QStringLiteral("Are you sure you want to RESET all linearising DATA to default values?"),
             QStringLiteral("CONFIRM!"))) {
    run.setOutcome(journal::Outcome::Refused);
    return;
  }

  if (writeTheDefaultTable(s)) {
    // The answers to these two are not examined.
    s.lastReply = s.send(tx::SaveCommand());
    if (s.lastReply == kBadCommsReading) run.exchangeFailed();
    s.lastReply = s.send(tx::CommitCommand());
    if (s.lastReply == kBadCommsReading) run.exchangeFailed();
  } else {
    run.exchangeFailed();
  }
  s.model().setValue(Field::ResetProgress, 0);
}

}  // namespace core
