// The four lists whose choice is kept between runs: the two instrument ports
// and the match's tolerance and number of readings.

#include "common/SettingsStore.h"
#include "core/InstrumentPorts.h"
#include "link/SerialPort.h"
#include "window/FrmMain.h"
#include "window/tabs/MatchTab.h"

namespace window {

// Moves one instrument to the port chosen in its list (core/InstrumentPorts.h);
// the choice is kept only when the port did open on it.
void FrmMain::choosePort(Instrument instrument, const QString& key) {
  if (blnInitialising) return;
  const int n = commTab->portRow(instrument) + 1;
  const core::InstrumentPorts::Choice choice = ports_->choose(instrument, n);
  comms::ISerialPort& port = ports_->port(instrument);
  if (choice == core::InstrumentPorts::Choice::Refused) {
    // The list goes back to the port in use.
    commTab->showPortRow(instrument, port.CommPort() - 1);
    return;
  }
  // Chosen by the operator: whatever the port's state said is over.
  commTab->clearPortState(instrument);
  if (choice == core::InstrumentPorts::Choice::Opened) {
    settings->save(common::keys::kApplication, common::keys::startup::kGroup, key, QString::number(n));
    commTab->showPortOpen(instrument, QStringLiteral("COM%1").arg(n), port.devicePath(), false);
    notePorts();
    return;
  }
  MsgBox(QStringLiteral("COM") + QString::number(n) + QStringLiteral(" is not available!"), MsgButtons::Ok,
         QStringLiteral("What you doing?"), port.errorString());
}

void FrmMain::saveRow(int row, const QString& key) {
  if (blnInitialising) return;
  settings->save(common::keys::kApplication, common::keys::startup::kGroup, key, QString::number(row));
}

// The lists' handlers.

void FrmMain::Comm7K4_Click() { choosePort(Instrument::Transmitter, common::keys::startup::kComm7K4); }

void FrmMain::Comm9M2_Click() { choosePort(Instrument::Meter, common::keys::startup::kComm9M2); }

void FrmMain::lstFlowTol_Click() { saveRow(matchTab->toleranceRow(), common::keys::startup::kFlowTol); }

void FrmMain::lst7K4Averages_Click() { saveRow(matchTab->readingsRow(), common::keys::startup::kAverages); }

}  // namespace window
