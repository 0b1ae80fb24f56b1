/*
 * Builds the main window and joins its tabs to the station, the ports and the recorder. Clicks on
 * the tabs start core operations; these read their inputs and ask their questions through the
 * Binding, while changes in the model come back to the tabs as signals. The constructor only
 * assembles and connects. Form_Load() must follow to show the window, restore the saved choices
 * and open the ports, in that order, since the ports are set up from the restored rows. Once the
 * station is closing, message boxes and dialogs are refused.
 */
#include "window/FrmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "common/AppInfo.h"
#include "common/Numbers.h"
#include "common/SettingsStore.h"
#include "common/Version.h"
#include "core/InstrumentPorts.h"
#include "core/Operations.h"
#include "core/SeriesPlan.h"
#include "link/SerialPort.h"
#include "record/store/Recorder.h"
#include "window/Binding.h"
#include "window/ShownChanges.h"
#include "window/dialogs/ReadingOptions.h"
#include "window/record/CalibrationDetails.h"
#include "window/record/CertificateButtons.h"
#include "window/record/HistoryXBits.h"
#include "window/record/RecordTab.h"
#include "window/shared/FormControls.h"
#include "window/tabs/MatchTab.h"
#include "window/tabs/SettingsTab.h"
#include "window/tabs/SettlingView.h"
#include "window/tabs/VerifyTab.h"
#include "window/traffic/TrafficWindow.h"

namespace window {

namespace {

// A box's text is laid out in lines whose leading blanks indent them; left
// to itself the box wraps long lines at half the screen's width and the
// indents land mid-line. The label is made as wide as the longest line
// (within the screen) and reads from the left; a line wider than that (a
// long reason from the lab's server) wraps rather than running off the
// screen's edge.
void keepLinesWhole(QMessageBox& box, const QString& text) {
  // The name Qt gives the text label inside its message box. If no such label is found, the box
  // keeps Qt's own layout.
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  const QFontMetrics metrics(label->font());
  int widest = 0;
  // Splitting at the line feed leaves a carriage return on each line that ended in CR LF; it is
  // dropped so that it does not count towards the width.
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = qMax(widest, metrics.horizontalAdvance(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line));
  const QScreen* screen = box.screen();
  // At most three quarters of the usable screen width: 1440 of 1920 pixels. Without a screen the
  // longest line sets the width alone.
  const int room = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
  // The 4 pixels are slack, so the longest line does not wrap at its own measured width: 900 asks
  // for 904, unless the room is smaller.
  label->setMinimumWidth(qMin(widest + 4, room));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace

// Keeps references to the station and the binding and pointers to the settings and the recorder,
// so these must outlive the window. The recorder may be null and is tested before it is used here.
// The tabs have to exist before the binding is attached, and ports_ before showPortReturns()
// connects to it.
FrmMain::FrmMain(const Parts& parts, QWidget* parent)
    : QWidget(parent),
      settings(&parts.settings),
      station_(parts.station),
      binding_(parts.binding),
      recorder_(parts.recorder) {
  setObjectName(QStringLiteral("FrmMain"));
  setFont(form::uiFont(8.25));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // 7305 x 8280 twips inside the border: the tab control and its margins.
  setFixedSize(twips(7305), twips(8280));

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  SSTab1->setGeometry(twips(60), twips(60), twips(7215), twips(8175));
  commTab = new CommTab(SSTab1);
  settingsTab = new SettingsTab(SSTab1);
  matchTab = new MatchTab(SSTab1);
  SSTab1->addTab(commTab, QStringLiteral("COMM Settings"));
  SSTab1->addTab(settingsTab, QStringLiteral("7K4 Settings"));
  SSTab1->addTab(matchTab, QStringLiteral("Match Flow"));
  // The record's tab comes after the three, which stay as they are.
  recordTab = new RecordTab(settings);
  recordTab->setObjectName(QStringLiteral("recordTab"));
  SSTab1->addTab(recordTab, QStringLiteral("Calibration Record"));
  certificateButtons = new CertificateButtons(
      recordTab, [this](const QString& text, const QString& title) { MsgBox(text, MsgButtons::Ok, title); },
      [this] { return operationRunning(); });
  certificateButtons->setObjectName(QStringLiteral("certificateButtons"));
  calibrationDetails = new CalibrationDetails(
      recordTab, settings, [this](const QString& text, const QString& title) { MsgBox(text, MsgButtons::Ok, title); },
      [this] { return operationRunning(); });
  calibrationDetails->setObjectName(QStringLiteral("calibrationDetails"));
  new HistoryXBits(recordTab);  // owned by the tab
  readingOptions = addReadingOptions(*recordTab, settings, this);
  btnRestore = recordTab->addButton(QStringLiteral("btnRestore"), QStringLiteral("Restore\u2026"));
  if (parts.traffic) addTrafficButton(*recordTab, parts.traffic);
  // The fifth: the transmitter's error measured, nothing written.
  verifyTab = new VerifyTab(settings, [this] {
    return tr("Readings: %1; flow tolerance: %2").arg(matchTab->readingsText(), matchTab->toleranceText());
  });
  verifyTab->setObjectName(QStringLiteral("verifyTab"));
  SSTab1->addTab(verifyTab, QStringLiteral("Verify"));
  connectHandlers();

  // The values fill Binding::Sources by position, so their order must match the order of its
  // fields. From here on the operations can reach the tabs.
  binding_.attach({[this](const core::Message& m) { return MsgBox(m.prompt, m.buttons, m.title, m.detail); }, commTab,
                   settingsTab, matchTab, verifyTab, readingOptions});
  ports_ = new core::InstrumentPorts(station_, parts.settings, this);
  showPortReturns();
  bindToTheModel();
  if (recorder_)
    recorder_->setNotifier([this](const QString& text, const QString& title) { MsgBox(text, MsgButtons::Ok, title); });
}

// The tabs are child widgets and are deleted after this body has run, so the binding must drop its
// pointers to them here.
FrmMain::~FrmMain() {
  // The station and the recorder outlive the window; what they would ask or
  // tell from now on has no one to answer.
  binding_.detach();
  // The notifier holds `this`, and calling it after the window is gone would use a dead object.
  if (recorder_) recorder_->setNotifier({});
}

void FrmMain::connectHandlers() {
  connect(settingsTab, &SettingsTab::getClicked, this, &FrmMain::btnGet7K4_Click);
  connect(settingsTab, &SettingsTab::presetClicked, this, &FrmMain::btnPreset7K4_Click);
  connect(settingsTab, &SettingsTab::resetClicked, this, &FrmMain::btnResetLin_Click);
  connect(matchTab, &MatchTab::abortClicked, this, &FrmMain::btnAbort_Click);
  connect(matchTab, &MatchTab::zeroClicked, this, &FrmMain::btnZero7K4_Click);
  connect(matchTab, &MatchTab::setClicked, this, &FrmMain::btnSet_Click);
  connect(btnRestore, &QPushButton::clicked, this, [this] { btnRestore_Click(); });
  connect(verifyTab, &VerifyTab::verifyClicked, this, &FrmMain::btnVerify_Click);
  // The plan is read from the tab at the click, so the series runs with what is chosen at that
  // moment.
  connect(verifyTab, &VerifyTab::seriesClicked, this, [this] { core::VerifySeries(station_, verifyTab->seriesPlan()); });
  connect(verifyTab, &VerifyTab::abortClicked, this, &FrmMain::btnAbort_Click);
  // The comm tab has one signal for both port lists; the instrument it carries selects the
  // handler.
  connect(commTab, &CommTab::portClicked, this,
          [this](Instrument instrument) { instrument == Instrument::Transmitter ? Comm7K4_Click() : Comm9M2_Click(); });
  connect(matchTab, &MatchTab::toleranceClicked, this, &FrmMain::lstFlowTol_Click);
  connect(matchTab, &MatchTab::readingsClicked, this, &FrmMain::lst7K4Averages_Click);
}

// Each tab shows the fields of the model that are its own, in the order the
// operations change them; while one runs, from the event loop
// (window/ShownChanges.h).
void FrmMain::bindToTheModel() {
  const core::Model* model = &station_.model();
  settingsTab->setModel(model);
  matchTab->setModel(model);
  verifyTab->setModel(model);
  // The running test is passed as a function because it has to be asked anew at each change, not
  // once at construction.
  auto* changes = new ShownChanges(*model, [this] { return operationRunning(); }, this);
  connect(changes, &ShownChanges::changed, settingsTab, &SettingsTab::showChange);
  connect(changes, &ShownChanges::changed, matchTab, &MatchTab::showChange);
  connect(changes, &ShownChanges::changed, verifyTab, &VerifyTab::showChange);
  settlingView = new SettlingView(this);
  // Connected to the model directly, not through ShownChanges. The signal's arguments are not
  // used; the current settling state is read from the model.
  connect(model, &core::Model::settlingChanged, this, [this] { settlingView->show(station_.model().settling()); });
}

void FrmMain::setLab(record::lab::LabRecord* lab) { recordTab->setLab(lab); }

// Reads the numbers and device paths from ports_, so it must be called again whenever a port has
// been opened anew. Without a recorder there is nothing to do.
void FrmMain::notePorts() {
  if (!recorder_) return;
  recorder_->setPorts(ports_->port(Instrument::Transmitter).CommPort(), ports_->devicePath(Instrument::Transmitter),
                      ports_->port(Instrument::Meter).CommPort(), ports_->devicePath(Instrument::Meter));
}

void FrmMain::showPortReturns() {
  // Captures only `this` and is copied into the slots below, which outlive this function. The port
  // number is read when the signal arrives.
  const auto com = [this](Instrument instrument) {
    return QStringLiteral("COM%1").arg(ports_->port(instrument).CommPort());
  };
  connect(ports_, &core::InstrumentPorts::lost, this, [this, com](Instrument instrument, const QString& why) {
    commTab->showPortLost(instrument, com(instrument), why);
  });
  connect(ports_, &core::InstrumentPorts::back, this, [this, com](Instrument instrument, bool reopened) {
    commTab->showPortOpen(instrument, com(instrument), ports_->port(instrument).devicePath(), reopened);
    // Only a reopened port is reported to the recorder again; one that is back without reopening
    // leaves the noted number and path as they are.
    if (reopened) notePorts();
  });
}

int FrmMain::twips(int t) { return form::twips(t); }
int FrmMain::Top(const QWidget* w) { return form::top(w); }

bool FrmMain::setListIndex(QComboBox* list, int index) { return form::chooseRow(list, index); }

// Returns true only when OK was chosen. A false answer thus means either Cancel or a closing
// window, and a caller that asks before going on stops in both cases.
bool FrmMain::MsgBox(const QString& prompt, MsgButtons buttons, const QString& title, const QString& detail) {
  // Once the window is closing nothing more is asked or told.
  if (station_.closing()) return false;
  MessageBoxRequest request{prompt, title.isEmpty() ? common::kApplicationTitle : title, buttons, detail};
  // An installed seam answers in place of the box. It receives the finished request, with an empty
  // title already replaced by the application's.
  if (messageSeam_) return messageSeam_(request);

  // Before the window is visible the box gets no parent and stands on its own.
  QMessageBox box(isVisible() ? this : nullptr);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(request.title);
  box.setText(request.prompt);
  // Without this Qt may take text that looks like markup for rich text and drop parts of it.
  box.setTextFormat(Qt::PlainText);
  keepLinesWhole(box, request.prompt);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  if (buttons == MsgButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the box's close button count as Cancel and give false. With OK alone they count
    // as OK and give true.
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  return box.exec() == QMessageBox::Ok;
}

// Follows the rules of MsgBox(): refused while the station is closing, and answered by the seam
// when one is set. The dialog stays the caller's.
bool FrmMain::runDialog(QDialog& dialog) {
  if (station_.closing()) return false;
  return dialogSeam_ ? dialogSeam_(dialog) : dialog.exec() == QDialog::Accepted;
}

void FrmMain::btnGet7K4_Click() { core::ReadSettings(station_); }
void FrmMain::btnPreset7K4_Click() { core::Preset(station_); }
void FrmMain::btnResetLin_Click() { core::ResetLinearTable(station_); }
void FrmMain::btnSet_Click(int Index) { core::MatchPoint(station_, Index); }
void FrmMain::btnAbort_Click() { core::Abort(station_); }
void FrmMain::btnZero7K4_Click() { core::Zero(station_); }
void FrmMain::btnVerify_Click(int Index) { core::VerifyPoint(station_, Index); }

void FrmMain::closeEvent(QCloseEvent* event) {
  // An exchange that is waiting ends at once, without a message, and sends
  // nothing more; the operation then unwinds and the program ends.
  station_.close();
  event->accept();
}

// The rows take the order of the flowUnits table, so a row of the list is also an index into the
// table.
void FrmMain::InitLookupTables() {
  const auto& units = station_.tables().flowUnits;
  settingsTab->fillFlowUnits(QStringList(units.begin(), units.end()));
}

// Reads a saved choice and hands its row to `select`. The result is false when the text is not a
// number or when `select` refuses the row; a missing setting uses the default.
bool FrmMain::restoreChoice(const std::function<bool(int)>& select, const QString& key, const QString& defaultValue,
                            bool portKey) {
  const QString text = settings->value(common::keys::kApplication, common::keys::startup::kGroup, key, defaultValue);
  std::optional<qint16> row;
  // Ports are saved by their number, which starts at 1, while rows start at 0: "2" becomes row 1.
  // The other choices are saved as the row itself.
  if (portKey) {
    const std::optional<double> port = common::num::StrictNumber(text);
    if (port) row = common::num::RoundInt16(*port - 1);
  } else {
    row = common::num::StrictInt16(text);
  }
  if (!row) return false;
  return select(*row);
}

// A failed step is reported and startup goes on with the next one. The message is the same for
// each step; only the detail differs.
void FrmMain::startupStep(bool ok, const QString& detail) {
  if (!ok)
    MsgBox(QStringLiteral("One or more of the COMM ports selected appear to be invalid"), MsgButtons::Ok,
           QStringLiteral("ERROR!"), detail);
}

// To be called once the window is built. It is shown early, so message boxes from the later steps
// have a visible parent. The lists are filled and the choices restored before the ports are set
// up, and the recorder is told of the ports after they were opened.
void FrmMain::Form_Load() {
  // Stays set until the ports have been tried, so it covers the row changes made while the choices
  // are restored.
  blnInitialising = true;
  setWindowTitle(QStringLiteral("Vkr7K4 Flow Matching Utility      Version: %1.%2")
                     .arg(common::kVersionMajor)
                     .arg(common::kVersionMinor));
  matchTab->showCover();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();

  InitLookupTables();
  // Given an instrument, returns the function that selects a row in that instrument's list, in the
  // form restoreChoice() takes.
  const auto portList = [this](Instrument instrument) {
    return [this, instrument](int row) { return commTab->choosePortRow(instrument, row); };
  };
  startupStep(
      restoreChoice(portList(Instrument::Transmitter), common::keys::startup::kComm7K4, QStringLiteral("1"), true));
  startupStep(restoreChoice(portList(Instrument::Meter), common::keys::startup::kComm9M2, QStringLiteral("2"), true));
  startupStep(restoreChoice([this](int row) { return matchTab->chooseToleranceRow(row); },
                            common::keys::startup::kFlowTol, QStringLiteral("9"), false));
  // The default is a row, not a count: row 29 stands for 30 readings.
  startupStep(restoreChoice([this](int row) { return matchTab->chooseReadingsRow(row); },
                            common::keys::startup::kAverages, QStringLiteral("29"), false));

  // The ranges come from the step counts of the operations themselves, so a full bar agrees with
  // the last step.
  settingsTab->setBarRange(SettingsTab::Bar::Preset, 0, core::kPresetSteps);
  settingsTab->setBarRange(SettingsTab::Bar::Get, 0, core::kReadSettingsSteps);
  settingsTab->setBarRange(SettingsTab::Bar::Reset, 0, core::kResetTableSteps);

  const Instrument instruments[2] = {Instrument::Transmitter, Instrument::Meter};
  // Each step is judged on its own; the port's reason goes behind the message.
  const auto portStep = [this](const core::InstrumentPorts::Step& step) { startupStep(step.ok, step.why); };
  // Turns the row back into the port number, row 0 into COM1. The setup returns several steps, and
  // each that fails gives its own message.
  for (const Instrument instrument : instruments)
    for (const core::InstrumentPorts::Step& step : ports_->setUp(instrument, commTab->portRow(instrument) + 1))
      portStep(step);
  // Both instruments are set up before either port is opened. A port that fails to open does not
  // keep the other from being tried.
  for (const Instrument instrument : instruments) {
    portStep(ports_->open(instrument));
    const comms::ISerialPort& p = ports_->port(instrument);
    // Only a port that is really open is shown as such. The false marks a first opening, not a
    // return.
    if (p.PortOpen())
      commTab->showPortOpen(instrument, QStringLiteral("COM%1").arg(p.CommPort()), p.devicePath(), false);
  }

  blnInitialising = false;
  // Placed after the opening loop, so the recorder gets the device paths as they stand once both
  // ports were tried.
  notePorts();
  recordTab->setRecorder(recorder_);
  // The saved choice is restored before the verify tab gets its recorder.
  verifyTab->restoreChoice();
  verifyTab->setRecorder(recorder_);
}

}  // namespace window
