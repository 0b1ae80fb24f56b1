// The four lists whose choice is kept between runs: the two instrument ports
// and the match's tolerance and number of readings.

#include <QComboBox>
#include <QLabel>

#include "core/Station.h"
#include "link/SerialPort.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"

// Moves one instrument to the port chosen in its list. Only the port's own
// answer to "are you open?" counts: the close, renumber and open may each
// fail (a missing device, one the other instrument holds), and the choice is
// kept only when the port did open on it.
void FrmMain::ChoosePort(FrmMain& f, ISerialPort& port, QComboBox* list, const QString& key) {
  if (f.blnInitialising) return;
  if (f.operationRunning()) {
    // An exchange may be waiting on this port; closing it under the running
    // operation is refused, and the list goes back to the port in use.
    const int row = port.CommPort() - 1;
    list->setCurrentIndex(row >= 0 && row < list->count() ? row : -1);
    return;
  }
  const int n = list->currentIndex() + 1;
  // Chosen by the operator: whatever the port's state said is over.
  if (QLabel* state = &port == f.MSComm7K4 ? f.lblPortState7K4 : f.lblPortState9M2) state->clear();
  port.setPortOpen(false);
  port.setCommPort(n);
  port.setPortOpen(true);
  if (port.PortOpen()) {
    f.settings->save(common::keys::kApplication, common::keys::startup::kGroup, key, QString::number(n));
    f.notePorts();
    return;
  }
  f.MsgBox(QStringLiteral("COM") + QString::number(n) + QStringLiteral(" is not available!"), MsgButtons::Ok,
           QStringLiteral("What you doing?"), port.errorString());
}

void FrmMain::SaveRow(FrmMain& f, QComboBox* list, const QString& key) {
  if (f.blnInitialising) return;
  f.settings->save(common::keys::kApplication, common::keys::startup::kGroup, key,
                   QString::number(list->currentIndex()));
}

// The lists' handlers.

void FrmMain::Comm7K4_Click() {
  // What this session read belongs to the transmitter that was on the port.
  if (!blnInitialising && !operationRunning()) station().forgetKnown();
  ChoosePort(*this, *MSComm7K4, Comm7K4, common::keys::startup::kComm7K4);
}

void FrmMain::Comm9M2_Click() { ChoosePort(*this, *MSComm9M2, Comm9M2, common::keys::startup::kComm9M2); }

void FrmMain::lstFlowTol_Click() { SaveRow(*this, lstFlowTol, common::keys::startup::kFlowTol); }

void FrmMain::lst7K4Averages_Click() { SaveRow(*this, lst7K4Averages, common::keys::startup::kAverages); }
