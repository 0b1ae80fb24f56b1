// Reset linear table: writes the default linearisation table into the
// transmitter and shows each value once its write is answered.

#include <QLabel>
#include <QProgressBar>

#include "link/TransmitterCommands.h"
#include "shell/FrmMain.h"

void FrmMain::btnResetLin_Click() {
  Operation op(*this);
  if (!op) return;
  if (!MsgBox(QStringLiteral("Are you sure you want to RESET all linearising DATA to default values?"),
              MsgButtons::OkCancel, QStringLiteral("CONFIRM!")))
    return;

  // Point by point, and within a point +X, +Y, -X, -Y.
  const int pointRegisters[4] = {tx::kRegPositiveX, tx::kRegPositiveY, tx::kRegNegativeX, tx::kRegNegativeY};
  bool allAnswered = true;
  for (int k = 0; k < tx::kTablePoints && allAnswered; ++k) {
    const int value = tx::DefaultTableValue(k);
    for (int j = 0; j < 4; ++j) {
      const int reg = pointRegisters[j] + k;
      pbaResetLin->setValue(4 * k + j + 1);
      mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::DefaultTableWrite(reg, value), 2, 2);
      if (mdl.strLastReply == kBadCommsReading) {
        allAnswered = false;
        break;
      }
      LinBits[reg - tx::kRegTableFirst]->setText(QString::number(value));
    }
  }

  // Saved and committed only when the whole table went in; the answers to
  // these two are not examined.
  if (allAnswered) {
    mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::SaveCommand(), 2, 2);
    mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::CommitCommand(), 2, 2);
  }
  pbaResetLin->setValue(0);
}
