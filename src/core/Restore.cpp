// Restore of a recorded snapshot:
//
//   1 refused when the snapshot holds no register this program writes
//   2 each of its registers read as the transmitter holds it now
//   3 nothing to do when they all hold the recorded values
//   4 the operator sees both side by side and confirms
//   5 the differing registers written, saved, committed and read back
//   6 the window refreshed when a configuration register changed

#include "core/Restore.h"

#include <QStringList>

#include "core/CheckedWrites.h"
#include "core/Operations.h"
#include "core/Registers.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/RegisterTable.h"

namespace core {

using comms::tx::LinearTable;

namespace {

using Field = Model::Field;
const QString kTitle = QStringLiteral("RESTORE");

QString AskText(const QList<RestoreLine>& lines) {
  QStringList rows;
  for (const RestoreLine& l : lines) {
    if (!l.value)
      rows << QStringLiteral("Register %1: the record holds \"%2\", which cannot be written back.")
                  .arg(comms::tx::RegisterNumber(l.reg), comms::tx::ReadableReply(l.recorded));
    else if (l.differs())
      rows << QStringLiteral("Register %1: holds %2, the record %3.")
                  .arg(comms::tx::RegisterNumber(l.reg), comms::tx::ReadableReply(*l.present), *l.value);
  }
  return QStringLiteral("Write these recorded values back into the VKR7K4?\n\n") + rows.join(QLatin1Char('\n'));
}

}  // namespace

bool RestoreLine::differs() const { return value && present && !SameValue(reg, *value, *present); }

const QList<int>& RestorableRegisters() {
  static const QList<int> regs = [] {
    QList<int> r{
        comms::tx::kRegDpHigh,      comms::tx::kRegRangeConstants,  comms::tx::kRegDisplayLow,  comms::tx::kRegDpLow,
        comms::tx::kRegDisplayHigh, comms::tx::kRegDisplayDecimals, comms::tx::kRegDisplayUnit, comms::tx::kRegGain};
    for (int i = 0; i < LinearTable::kSize; ++i) r << LinearTable::registerAt(i);
    return r;
  }();
  return regs;
}

void Restore(Station& s, const journal::TransmitterSnapshot& recorded, const ConfirmRestore& confirm,
             const QString& source) {
  Station::Run run(s, journal::Operation::Restore);
  if (!run || !SameTransmitter(s, run)) return;
  if (!source.isEmpty()) s.journal().operationNote(source);

  QList<RestoreLine> lines;
  for (int reg : RestorableRegisters())
    if (const std::optional<QString> v = recorded.value(reg))
      lines << RestoreLine{reg, *v, std::nullopt, WritableValue(reg, *v)};
  if (lines.isEmpty()) {
    s.tell(QStringLiteral("The chosen record holds no register to restore; nothing was sent."), kTitle);
    run.setOutcome(journal::Outcome::Refused);
    return;
  }

  // Step 2: what stands there now is what the side-by-side shows.
  for (RestoreLine& l : lines) {
    l.present = s.readRegister(l.reg);
    if (!l.present) {
      run.exchangeFailed();
      return;
    }
  }

  QList<int> toWrite;
  for (const RestoreLine& l : lines)
    if (l.differs()) toWrite << l.reg;
  if (toWrite.isEmpty()) {
    s.tell(QStringLiteral("The VKR7K4 already holds the recorded values; nothing was written."), kTitle);
    return;
  }
  if (!(confirm ? confirm(lines) : s.ask(AskText(lines), kTitle))) {
    run.setOutcome(journal::Outcome::Refused);
    return;
  }

  CheckedWrites group(s, run, QStringLiteral("Restore again, or read the settings with \"Get 7K4 Settings\"."));
  group.holdCopy(toWrite);
  QList<CheckedWrites::Write> writes;
  for (const RestoreLine& l : lines)
    if (l.differs()) writes << CheckedWrites::Write{l.reg, *l.value, {}};
  const bool answered = group.writeEach(writes);
  if (answered) group.saveAndCommit();
  const bool kept = group.check();
  // The registers kept show their restored values; the others were set by
  // the check.
  for (const CheckedWrites::Check& c : group.checks())
    if (LinearTable::holds(c.reg) && c.kept())
      s.model().setText(Field::Table, TableCaption(c.held), LinearTable::indexOf(c.reg));

  bool configuration = false;
  for (int reg : toWrite) configuration = configuration || !LinearTable::holds(reg);
  if (kept)
    s.tell(QStringLiteral("The VKR7K4 holds the recorded values again: %1 registers written and read back.")
               .arg(toWrite.size()),
           QStringLiteral("RESTORED"));
  if (configuration && answered) {
    // The labels of the settings follow the registers written.
    const journal::Outcome refresh = ReadSettingsSteps(s, SettingsRead::Partial);
    if (refresh != journal::Outcome::Completed) run.setOutcome(refresh);
  }
}

}  // namespace core
