#pragma once
// The one window of the program. It composes the tabs (each owns its
// controls and shows the station's model in them), answers the operations'
// messages and questions through one seam, runs startup, and forwards the
// clicks of the tabs to the operations (core/Operations.h).

#include <QWidget>
#include <functional>

#include "core/Operator.h"
#include "core/Station.h"
#include "window/tabs/CommTab.h"

class QComboBox;
class QDialog;
class QPushButton;
class QTabWidget;

namespace common {
class ISettingsStore;
}  // namespace common

namespace record::store {
class Recorder;
}

namespace record::lab {
class LabRecord;
}

namespace comms::traffic {
class TrafficLog;
}

namespace window {

class Binding;
class CalibrationDetails;
class CertificateButtons;
class MatchTab;
class RecordTab;
class ReadingOptionsBox;
class SettingsTab;
class SettlingView;
class VerifyTab;

using core::kClearedRow;
using MsgButtons = core::Buttons;
using MessageBoxRequest = core::Message;

class FrmMain : public QWidget {
  Q_OBJECT
 public:
  // What the program builds and hands in (src/main.cpp). The station's
  // operator and inputs are `binding`, into which the window plugs its tabs
  // and its message box; both outlive the window.
  struct Parts {
    core::Station& station;
    Binding& binding;
    common::ISettingsStore& settings;
    // Keeps the calibration record of the runs; none: nothing is recorded
    // and the Calibration Record tab shows nothing. Its notices are told
    // through the window's message box.
    record::store::Recorder* recorder = nullptr;
    // The bytes of both lines, for the Traffic window; none: no window.
    const comms::traffic::TrafficLog* traffic = nullptr;
  };
  explicit FrmMain(const Parts& parts, QWidget* parent = nullptr);
  ~FrmMain() override;

  // Startup: runs once; shows the window, restores the stored choices and
  // opens both ports.
  void Form_Load();

  // Every modal message box goes through here. Returns true when OK was
  // chosen. A test replaces the box by a seam that reads and answers it.
  bool MsgBox(const QString& prompt, MsgButtons buttons = MsgButtons::Ok, const QString& title = QString(),
              const QString& detail = QString());
  using MessageSeam = std::function<bool(const MessageBoxRequest&)>;
  void setMessageSeam(MessageSeam seam) { messageSeam_ = std::move(seam); }
  // Every other modal dialog (Restore…) goes through here: true when it
  // was accepted. A test answers it through the seam.
  bool runDialog(QDialog& dialog);
  using DialogSeam = std::function<bool(QDialog&)>;
  void setDialogSeam(DialogSeam seam) { dialogSeam_ = std::move(seam); }

  // The station the window shows and drives.
  core::Station& station() { return station_; }
  // True while an operation runs; a second one is refused meanwhile.
  bool operationRunning() const { return station_.busy(); }
  // True while startup restores the stored choices; list clicks are ignored.
  bool initialising() const { return blnInitialising; }

  // --- event handlers: each runs its operation -------------------------------
  void btnGet7K4_Click();
  void btnPreset7K4_Click();
  void btnResetLin_Click();
  void btnSet_Click(int Index);
  void btnAbort_Click();
  void btnZero7K4_Click();
  // VERIFY of a row on the Verify tab.
  void btnVerify_Click(int Index);
  // Restore… on the Calibration Record tab (window/RestoreAction.cpp).
  void btnRestore_Click();
  void Comm7K4_Click();  // window/ListHandlers.cpp
  void Comm9M2_Click();
  void lstFlowTol_Click();
  void lst7K4Averages_Click();

  // Selects a list row from code (not by the operator's click): the row index
  // -1 clears the selection, 0..count-1 selects, anything else fails and
  // leaves the list as it was. The list's click handler runs as it would
  // for the operator's choice.
  bool setListIndex(QComboBox* list, int index);

  // The lab database the Calibration Record tab reports on; none: no line.
  void setLab(record::lab::LabRecord* lab);

  // Positions in twips (1/1440 inch), as the layout is drawn; 15 make a pixel.
  static int twips(int t);
  // Top of a control in twips within its container.
  static int Top(const QWidget* w);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  using Instrument = CommTab::Instrument;
  void connectHandlers();
  void bindToTheModel();
  // The ports each instrument is on now, for the record.
  void notePorts();
  // A port that went away and came back, on the COMM Settings tab.
  void showPortReturns();

  void InitLookupTables();
  bool restoreChoice(const std::function<bool(int)>& select, const QString& key, const QString& defaultValue,
                     bool portKey);
  void startupStep(bool ok, const QString& detail = QString());
  // A port or option list's choice, kept when it took (window/ListHandlers.cpp).
  void choosePort(Instrument instrument, const QString& key);
  void saveRow(int row, const QString& key);

  bool blnInitialising = false;
  common::ISettingsStore* settings = nullptr;

  // The tab control (objectName SSTab1) and what it composes.
  QTabWidget* SSTab1 = nullptr;
  CommTab* commTab = nullptr;
  SettingsTab* settingsTab = nullptr;
  MatchTab* matchTab = nullptr;
  RecordTab* recordTab = nullptr;
  CertificateButtons* certificateButtons = nullptr;  // on the Record tab
  CalibrationDetails* calibrationDetails = nullptr;  // on the Record tab
  ReadingOptionsBox* readingOptions = nullptr;       // on the Record tab
  QPushButton* btnRestore = nullptr;                 // on the Record tab
  VerifyTab* verifyTab = nullptr;
  SettlingView* settlingView = nullptr;  // while a run waits for a steady flow

  core::Station& station_;
  Binding& binding_;
  core::InstrumentPorts* ports_ = nullptr;  // the instruments' ports, as the operator runs them
  record::store::Recorder* recorder_ = nullptr;
  MessageSeam messageSeam_;
  DialogSeam dialogSeam_;
};

}  // namespace window
