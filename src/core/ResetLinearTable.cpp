// Reset linear table: writes the default linearisation table into the
// transmitter and shows each value once its write is answered.
//
//   1 the operator confirms
//   2 the table as it stands is held first: from this session's reads, or
//     read now when they do not hold all of it
//   3 point by point, and within a point +X, +Y, -X, -Y
//   4 save and commit, only when the whole table went in
//   5 every register written is read back and compared

#include "core/CheckedWrites.h"
#include "core/Operations.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "core/TableHoldings.h"
#include "link/RegisterTable.h"

namespace core {

using comms::tx::LinearTable;

// A step a write: four registers a point.
const int kResetTableSteps = 4 * LinearTable::kPoints;

namespace {

using Field = Model::Field;

QList<int> tableRegisters() {
  QList<int> regs;
  for (int i = 0; i < LinearTable::kSize; ++i) regs << LinearTable::registerAt(i);
  return regs;
}

// Step 3: false at the first write that is not answered. Write i is the
// (i mod 4)-th of point i / 4, in the default table's form (two blanks
// before the value); its progress shows before it goes out, its value once
// it is answered.
bool writeTheDefaultTable(Station& s, CheckedWrites& group) {
  const int pointRegisters[4] = {LinearTable::kPositiveX, LinearTable::kPositiveY, LinearTable::kNegativeX,
                                 LinearTable::kNegativeY};
  const auto reg = [&](int i) { return pointRegisters[i % 4] + i / 4; };
  const auto value = [](int i) { return LinearTable::defaultValue(i / 4); };
  const auto next = [&](int i) {
    s.model().setValue(Field::ResetProgress, i + 1);
    return std::optional<CheckedWrites::Write>(
        {reg(i), QString::number(value(i)), comms::tx::DefaultTableWrite(reg(i), value(i))});
  };
  return group.writeEach(kResetTableSteps, next, [&](int i) {
    s.model().setText(Field::Table, QString::number(value(i)), LinearTable::indexOf(reg(i)));
  });
}

}  // namespace

void ResetLinearTable(Station& s) {
  Station::Run run(s, journal::Operation::ResetTable);
  if (!run || !SameTransmitter(s, run)) return;
  if (!s.ask(QStringLiteral("Are you sure you want to RESET all linearising DATA to default values?"),
             QStringLiteral("CONFIRM!"))) {
    run.setOutcome(journal::Outcome::Refused);
    return;
  }
  // Step 2: nothing is written when the transmitter did not answer.
  if (ReadTheUnknownTable(s) < 0) {
    run.exchangeFailed();
    return;
  }

  CheckedWrites group(s, run,
                      QStringLiteral("Click \"Reset Linear Table\" again, or restore the table from the "
                                     "Calibration Record tab."));
  group.holdCopy(tableRegisters());
  // The answers to save and commit are not examined.
  if (writeTheDefaultTable(s, group)) group.saveAndCommit();
  group.check();
  s.model().setValue(Field::ResetProgress, 0);
}

}  // namespace core
