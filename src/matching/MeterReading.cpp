/*
 * Takes one meter reading; the reply overwrites strLastReply before the check, so a failed read
 * replaces it too.
 */
#include "matching/MeterReading.h"

#include "link/ReferenceReading.h"
#include "shell/FrmMain.h"

std::optional<QString> TakeReferenceReading(FrmMain& w, bool negativeSide) {
  w.mdl.strLastReply = w.GetCommsReading(*w.MSComm9M2, meter::kRequest, 1, 1);
  if (w.mdl.strLastReply == kBadCommsReading) return std::nullopt;
  return meter::FlowField(w.mdl.strLastReply, negativeSide);
}
