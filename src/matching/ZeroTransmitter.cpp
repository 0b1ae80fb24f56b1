#include "link/TransmitterCommands.h"
#include "shell/FrmMain.h"

void FrmMain::btnZero7K4_Click() {
  Operation op(*this);
  if (!op) return;
  // Only the echo comes back; it is judged here and not kept in
  // strLastReply, which still holds the previous operation's reply.
  const QString echo = GetCommsReading(*MSComm7K4, tx::ZeroCommand(), 1, 1);
  if (echo == tx::kZeroEcho)
    MsgBox(QStringLiteral("OK, Your VKR7K4 has been zero'ed"), MsgButtons::Ok, QStringLiteral("DEVICE ZEROED"));
}
