// Restore… on the Calibration Record tab: choose a recorded snapshot,
// then confirm against the values the restore has just read.

#include <QDialog>

#include "core/Restore.h"
#include "core/Station.h"
#include "record/store/Recorder.h"
#include "window/FrmMain.h"
#include "window/dialogs/RestoreDialog.h"
#include "window/record/RecordTab.h"

namespace window {

void FrmMain::btnRestore_Click() {
  // Refused like any operation clicked while another runs.
  if (station_.busy() || station_.closing()) return;
  const record::store::RecordStore* store = recorder_ && recorder_->recording() ? &recorder_->finishedStore() : nullptr;
  // The session as recorded so far, whether or not the tab has shown it yet.
  const record::store::SessionRecord& session = recorder_ ? recorder_->session() : recordTab->shownSession();
  RestoreDialog choosing(RestoreChoices(session, store), station_.knowledge().holdings(), this);
  if (!runDialog(choosing) || !choosing.chosen()) return;
  const RestoreChoice chosen = *choosing.chosen();
  core::Restore(
      station_, chosen.snapshot,
      [this](const QList<core::RestoreLine>& lines) {
        RestoreDialog confirming(lines, this);
        return runDialog(confirming);
      },
      chosen.caption);
}

}  // namespace window
