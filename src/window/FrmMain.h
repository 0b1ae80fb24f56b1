#pragma once
// The one window of the program. It builds the controls, shows the station's
// model in them (window/Binding.cpp), answers the operations' messages and
// questions, hands them the operator's inputs, and forwards clicks to the
// operations (core/Operations.h).

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/Operator.h"
#include "core/Station.h"
#include "link/GetCommsReading.h"

class QComboBox;
class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class ICommsClock;
class ISerialPort;
class ISettingsStore;
class CalibrationDetails;
class CertificateButtons;
class RecordTab;
class ReadingOptionsBox;
class SettlingView;
class VerifyTab;
namespace record {
class Recorder;
class LabRecord;
}
namespace traffic {
class TrafficLog;
}

using core::kClearedRow;
using MsgButtons = core::Buttons;
using MessageBoxRequest = core::Message;
class QDialog;
class WindowBinding;

class FrmMain : public QWidget {
  Q_OBJECT
 public:
  struct Platform {
    ISerialPort* port7K4 = nullptr;
    ISerialPort* port9M2 = nullptr;
    ISettingsStore* settings = nullptr;
    ICommsClock* clock = nullptr;
    // Keeps the calibration record of the runs; none: nothing is recorded
    // and the Calibration Record tab shows nothing.
    record::Recorder* recorder = nullptr;
    // The bytes of both lines, for the Traffic window; none: no window.
    const traffic::TrafficLog* traffic = nullptr;
  };
  explicit FrmMain(const Platform& platform, QWidget* parent = nullptr);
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
  // Every other modal dialog (Restore...) goes through here: true when it
  // was accepted. A test answers it through the seam.
  bool runDialog(QDialog& dialog);
  using DialogSeam = std::function<bool(QDialog&)>;
  void setDialogSeam(DialogSeam seam) { dialogSeam_ = std::move(seam); }

  // One exchange on one port (see link/GetCommsReading.h).
  QString GetCommsReading(ISerialPort& port, const QString& command, qint16 lineCount, qint16 wantedLine);

  // The station the window shows and drives.
  core::Station& station() { return *station_; }
  // True while an operation runs; a second one is refused meanwhile.
  bool operationRunning() const { return station_->busy(); }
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
  // Restore... on the Calibration Record tab (window/RestoreAction.cpp).
  void btnRestore_Click();
  void Comm7K4_Click();  // window/ListHandlers.cpp
  void Comm9M2_Click();
  void lstFlowTol_Click();
  void lst7K4Averages_Click();

  // The ports each instrument is on now, for the record.
  void notePorts();
  void watchPortReturn(ISerialPort* port, QLabel* state, bool transmitter);
  // The lab database the Calibration Record tab reports on; none: no line.
  void setLab(record::LabRecord* lab);

  // --- state -----------------------------------------------------------------
 private:
  // The controls and the state below are the window's own; from outside, a
  // control is found by its objectName (tests/support/Controls.h).
  bool blnInitialising = false;
  ISerialPort* MSComm7K4 = nullptr;
  ISerialPort* MSComm9M2 = nullptr;
  ISettingsStore* settings = nullptr;

  // --- controls (objectName = these names; arrays as name_index) -------------
  QTabWidget* SSTab1 = nullptr;

  // COMM Settings
  QGroupBox* Frame4 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* Comm7K4 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* Comm9M2 = nullptr;
  QLabel* Label17 = nullptr;
  // Whether an instrument's port went away and came back by itself.
  QLabel* lblPortState7K4 = nullptr;
  QLabel* lblPortState9M2 = nullptr;
  QRadioButton* optTimesTen = nullptr;

  // 7K4 Settings
  QPushButton* btnGet7K4 = nullptr;
  QProgressBar* pbaGet7K4 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* Label31 = nullptr;
  QLabel* Label32 = nullptr;
  QLabel* Label33 = nullptr;
  QLabel* dblGain = nullptr;
  QLabel* dblDP_LO = nullptr;
  QLabel* dblDP_HI = nullptr;
  QLabel* Label34 = nullptr;
  QLabel* Label35 = nullptr;
  QLabel* Label36 = nullptr;
  QLabel* dblDISP_LO = nullptr;
  QLabel* dblDISP_HI = nullptr;
  QLabel* strDISP_UN = nullptr;
  QPushButton* btnPreset7K4 = nullptr;
  QProgressBar* pbaPreset7K4 = nullptr;
  QGroupBox* fraPreset7K4 = nullptr;
  QLabel* lbl7K4Model = nullptr;
  QComboBox* cbo7K4Model = nullptr;
  std::array<QRadioButton*, 2> optScaleType{};
  QLabel* lblFsdFlow = nullptr;
  QLineEdit* txtFsdFlow = nullptr;
  QLabel* lblFlowUnits = nullptr;
  QComboBox* cboFlowUnits = nullptr;
  QLabel* lblDecPoint = nullptr;
  QComboBox* cboDecPoint = nullptr;
  QPushButton* btnResetLin = nullptr;
  QProgressBar* pbaResetLin = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label7 = nullptr;
  std::array<QLabel*, 20> LinBits{};

  // Match Flow
  QGroupBox* Frame5 = nullptr;
  QLabel* Label5 = nullptr;
  QComboBox* lst7K4Averages = nullptr;
  QLabel* Label16 = nullptr;
  QComboBox* lstFlowTol = nullptr;
  QLabel* Label14 = nullptr;
  QGroupBox* Frame6 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  std::array<QLabel*, 10> Label13{};
  std::array<QLabel*, 10> strActFlow{};
  std::array<QLabel*, 10> strYBits{};
  std::array<QLabel*, 10> strXBits{};
  std::array<QPushButton*, 10> btnSet{};
  QLabel* lblReadingNo = nullptr;
  QLabel* lblAbortMsg = nullptr;
  QPushButton* btnAbort = nullptr;
  QFrame* fraCoverNegMatch = nullptr;
  QPushButton* btnZero7K4 = nullptr;
  QPushButton* btnRestore = nullptr;  // on the Calibration Record tab
  QFrame* fraCoverMatchFlow = nullptr;
  QLabel* Label15 = nullptr;

  // Calibration Record
  RecordTab* recordTab = nullptr;
  CertificateButtons* certificateButtons = nullptr;  // on the Record tab
  CalibrationDetails* calibrationDetails = nullptr;  // on the Record tab
  ReadingOptionsBox* readingOptions = nullptr;        // its dialog opened from the Record tab
  SettlingView* settlingView = nullptr;               // while a run waits for a steady flow

  // Verify
  VerifyTab* verifyTab = nullptr;
 public:

  // Positions in twips (1/1440 inch), as the layout is drawn; 15 make a pixel.
  static int twips(int t) { return (t + 7) / 15; }
  // Top of a control in twips within its container.
  static int Top(const QWidget* w);

  // Selects a list row from code (not by the operator's click): the row index
  // -1 clears the selection, 0..count-1 selects, anything else fails and
  // leaves the list as it was. The list's click handler runs as it would
  // for the operator's choice.
  bool setListIndex(QComboBox* list, int index);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  static int toTwips(int px) { return px * 15; }
  static void setTop(QWidget* w, int twipsTop);
  // Puts a value read from the transmitter into "FSD Flow Rdg" whole: the
  // box's limit of six characters is for typing, and a cut value would be
  // written back by Preset as a different number.
  void showFullScaleFlow(const QString& text);

  void buildCommTab(QWidget* page);
  void buildSettingsTab(QWidget* page);
  void buildPresetFrame(QWidget* page);
  void buildLinearBitsFrame(QWidget* page);
  void buildMatchTab(QWidget* page);
  void buildMatchRows();
  void connectHandlers();
  void describeForAssistiveTechnology();
  void keepCoveredControlsOutOfReach();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void InitLookupTables();
  bool restoreChoice(QComboBox* list, const QString& key, const QString& defaultValue, bool portKey);
  void startupStep(bool ok, const QString& detail = QString());
  // A port or option list's choice, kept when it took (window/ListHandlers.cpp).
  static void ChoosePort(FrmMain& f, ISerialPort& port, QComboBox* list, const QString& key);
  static void SaveRow(FrmMain& f, QComboBox* list, const QString& key);

  friend class WindowBinding;
  void bindToTheModel();
  void showChange(core::Model::Field field, int index);
  void showMatchRun(int row);
  static void showProgress(QProgressBar* bar, int value);

  ICommsClock* clock_ = nullptr;
  record::Recorder* recorder_ = nullptr;
  MessageSeam messageSeam_;
  DialogSeam dialogSeam_;
  std::unique_ptr<WindowBinding> binding_;
  std::unique_ptr<core::Station> station_;
};
