#include "window/FrmMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>

#include "common/AppInfo.h"
#include "common/Numbers.h"
#include "common/Version.h"
#include "record/store/Recorder.h"
#include "record/report/ReadingsTarget.h"
#include "core/Operations.h"
#include "core/PortReturn.h"
#include "link/CommsClock.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"
#include "window/Binding.h"
#include "window/CalibrationDetails.h"
#include "window/CertificateButtons.h"
#include "window/HistoryXBits.h"
#include "window/InstructionPanel.h"
#include "window/InstructionTexts.h"
#include "window/ReadingOptions.h"
#include "window/RecordTab.h"
#include "window/VerifyTab.h"
#include "window/SettingsStore.h"
#include "window/TrafficWindow.h"
#include "window/ValueLabel.h"

namespace {

constexpr int kTypedFsdLength = 6;

// The tab strip of the tab control takes this much of its height; positions
// on a tab are drawn from the tab control's top.
constexpr int kTabStripTwips = 390;

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
const QColor kPeach = rgb(255, 224, 192);
const QColor kOrange = rgb(255, 192, 128);
const QColor kLightYellow = rgb(255, 255, 192);
const QColor kLightGrey = rgb(224, 224, 224);
const QColor kGrey = rgb(192, 192, 192);
const QColor kLightGreen = rgb(192, 255, 192);
const QColor kLightRed = rgb(255, 128, 128);

QFont uiFont(double points, bool bold = false) {
  QFont f;
  // The window was drawn for MS Sans Serif; Liberation Sans has nearly its
  // metrics where it is missing, and any sans-serif will do after that.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

void place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(FrmMain::twips(left), FrmMain::twips(top), FrmMain::twips(width), FrmMain::twips(height));
  w->setProperty("twipsTop", top);
}

// On a tab page: the tab control's coordinates less its tab strip.
void placeOnTab(QWidget* w, int left, int top, int width, int height) {
  place(w, left, top - kTabStripTwips, width, height);
  w->setProperty("twipsTop", top);
}

void setBackground(QWidget* w, const QColor& c, bool border) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, c);
  pal.setColor(QPalette::WindowText, Qt::black);
  w->setPalette(pal);
  if (auto* frame = qobject_cast<QFrame*>(w)) {
    frame->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    frame->setLineWidth(1);
  }
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A label with a single border and centred text that shows a value.
QLabel* valueBox(QWidget* parent, const QString& name, const QColor& colour, const QFont& font,
                 const QString& caption = QString()) {
  auto* l = new ValueLabel(caption, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  setBackground(l, colour, true);
  return l;
}

// A text panel with a border whose blanks break it into lines.
QLabel* textPanel(QWidget* parent, const QString& name, const QString& text, const QColor& colour, const QFont& font) {
  auto* l = new InstructionPanel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A little room inside the frame, so that no letter touches it.
  l->setMargin(3);
  setBackground(l, colour, true);
  return l;
}

// A box's text is laid out in lines whose leading blanks indent them; left
// to itself the box wraps long lines at half the screen's width and the
// indents land mid-line. The label is made as wide as the longest line
// (within the screen) and reads from the left; a line wider than that (a
// long reason from the lab's server) wraps rather than running off the
// screen's edge.
void keepLinesWhole(QMessageBox& box, const QString& text) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = qMax(widest, metrics.horizontalAdvance(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line));
  const QScreen* screen = box.screen();
  const int room = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
  label->setMinimumWidth(qMin(widest + 4, room));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  g->setFont(uiFont(8.25));
  return g;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setFont(font);
  // Enter activates the focused button, as Space does.
  b->setAutoDefault(true);
  return b;
}

QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& rows, const QFont& font) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setFont(font);
  c->addItems(rows);
  c->setCurrentIndex(-1);
  c->setMaxVisibleItems(12);
  return c;
}

QProgressBar* progressBar(QWidget* parent, const QString& name) {
  auto* p = new QProgressBar(parent);
  p->setObjectName(name);
  p->setTextVisible(false);
  p->setRange(0, 100);
  p->setValue(0);
  return p;
}

}  // namespace

FrmMain::FrmMain(const Platform& platform, QWidget* parent)
    : QWidget(parent),
      MSComm7K4(platform.port7K4),
      MSComm9M2(platform.port9M2),
      settings(platform.settings),
      clock_(platform.clock),
      recorder_(platform.recorder) {
  setObjectName(QStringLiteral("FrmMain"));
  setFont(uiFont(8.25));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // 7305 x 8280 twips inside the border: the tab control and its margins.
  setFixedSize(twips(7305), twips(8280));

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  SSTab1->setGeometry(twips(60), twips(60), twips(7215), twips(8175));
  auto* commPage = new QWidget;
  auto* settingsPage = new QWidget;
  auto* matchPage = new QWidget;
  SSTab1->addTab(commPage, QStringLiteral("COMM Settings"));
  SSTab1->addTab(settingsPage, QStringLiteral("7K4 Settings"));
  SSTab1->addTab(matchPage, QStringLiteral("Match Flow"));
  buildCommTab(commPage);
  buildSettingsTab(settingsPage);
  buildMatchTab(matchPage);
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
  readingOptions = new ReadingOptionsBox(settings);
  readingOptions->setObjectName(QStringLiteral("readingOptions"));
  recordTab->addRow(readingOptions);
  btnRestore = recordTab->addButton(QStringLiteral("btnRestore"), QStringLiteral("Restore..."));
  if (platform.traffic) addTrafficButton(*recordTab, platform.traffic);
  // The fifth: the transmitter's error measured, nothing written.
  verifyTab = new VerifyTab(settings, [this] {
    return tr("Readings: %1; flow tolerance: %2").arg(lst7K4Averages->currentText(), lstFlowTol->currentText());
  });
  verifyTab->setObjectName(QStringLiteral("verifyTab"));
  SSTab1->addTab(verifyTab, QStringLiteral("Verify"));
  connect(verifyTab, &VerifyTab::verifyClicked, this, &FrmMain::btnVerify_Click);
  connect(verifyTab, &VerifyTab::abortClicked, this, &FrmMain::btnAbort_Click);
  connectHandlers();
  describeForAssistiveTechnology();
  keepCoveredControlsOutOfReach();

  binding_ = std::make_unique<WindowBinding>(*this);
  station_ = std::make_unique<core::Station>(core::Station::Ports{MSComm7K4, MSComm9M2, clock_}, *binding_, *binding_);
  watchPortReturn(MSComm7K4, lblPortState7K4, true);
  watchPortReturn(MSComm9M2, lblPortState9M2, false);
  bindToTheModel();
  verifyTab->setModel(&station_->model());
  if (recorder_) {
    station_->setJournal(recorder_);
    // N from a target U: the record's budget of the run so far, with the
    // session's reference data.
    station_->setReadingsEstimator(record::budgetEstimator(*recorder_));
    recorder_->setNotifier(
        [this](const QString& text, const QString& title) { MsgBox(text, MsgButtons::Ok, title); });
  }
}

FrmMain::~FrmMain() {
  // The station may still report to the recorder while it unwinds; the
  // recorder outlives the window, its notifier does not.
  if (recorder_) recorder_->setNotifier({});
}

void FrmMain::setLab(record::LabRecord* lab) { recordTab->setLab(lab); }

void FrmMain::notePorts() {
  if (!recorder_) return;
  const auto path = [](ISerialPort* port) {
    const QString opened = port->devicePath();
    return !opened.isEmpty() || port->CommPort() <= 0 ? opened : DevicePathForComPort(port->CommPort());
  };
  recorder_->setPorts(MSComm7K4->CommPort(), path(MSComm7K4), MSComm9M2->CommPort(), path(MSComm9M2));
}

void FrmMain::buildCommTab(QWidget* page) {
  const QFont bold975 = uiFont(9.75, true);
  const QStringList ports = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                             QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                             QStringLiteral("COM7"), QStringLiteral("COM8")};

  // Each instrument's frame: its instructions, and the list of its port.
  const auto portFrame = [&](QGroupBox*& box, QLabel*& panel, QLabel*& caption, QComboBox*& list,
                             const QString& instrument, const char* const names[4], const QString& text, int top,
                             int height, int panelHeight) {
    box = frame(page, QString::fromLatin1(names[0]), instrument);
    placeOnTab(box, 270, top, 6675, height);
    panel = textPanel(box, QString::fromLatin1(names[1]), text, kOrange, bold975);
    place(panel, 150, 300, 3255, panelHeight);
    caption = label(box, QString::fromLatin1(names[2]), instrument + QStringLiteral(" PC Comm Port"), bold975);
    place(caption, 3660, 900, 2850, 285);
    list = dropDown(box, QString::fromLatin1(names[3]), ports, uiFont(8.25));
    place(list, 3660, 1230, 1815, 330);
  };
  const char* const names7K4[4] = {"Frame4", "Label3", "Label4", "Comm7K4"};
  const char* const names9M2[4] = {"Frame1", "Label1", "Label2", "Comm9M2"};
  portFrame(Frame4, Label3, Label4, Comm7K4, QStringLiteral("VKR7K4"), names7K4, kLabel3Text, 630, 3705, 3255);
  portFrame(Frame1, Label1, Label2, Comm9M2, QStringLiteral("VKR9M2"), names9M2, kLabel1Text, 4590, 3345, 2895);
  Label17 = label(Frame1, QStringLiteral("Label17"), QStringLiteral("For High flow elements:"), uiFont(8.25));
  place(Label17, 3660, 2280, 2850, 255);
  optTimesTen = new QRadioButton(QStringLiteral("Use x1000 Readings"), Frame1);
  optTimesTen->setObjectName(QStringLiteral("optTimesTen"));
  // The only option of its group: once chosen it stays chosen.
  (new QButtonGroup(this))->addButton(optTimesTen);
  place(optTimesTen, 3660, 2580, 2850, 285);
  for (auto [state, box, name, height] : {std::tuple{&lblPortState7K4, Frame4, "lblPortState7K4", 900},
                                          std::tuple{&lblPortState9M2, Frame1, "lblPortState9M2", 600}}) {
    *state = label(box, QString::fromLatin1(name), QString(), uiFont(8.25));
    (*state)->setWordWrap(true);
    place(*state, 3660, 1650, 2850, height);
  }
}

void FrmMain::watchPortReturn(ISerialPort* port, QLabel* state, bool transmitter) {
  auto* watch = new core::PortReturn(*port, [this] { return operationRunning(); }, this);
  const auto com = [port] { return QStringLiteral("COM%1").arg(port->CommPort()); };
  connect(watch, &core::PortReturn::lost, this, [state, com](const QString& why) {
    state->setText(tr("%1 went away; it opens again by itself when the device is back.").arg(com()));
    state->setToolTip(why);
    state->setStyleSheet(QStringLiteral("color: #b00000;"));
  });
  connect(watch, &core::PortReturn::back, this, [this, port, state, com, transmitter](bool reopened) {
    state->setStyleSheet(QString());
    state->setToolTip(port->devicePath());
    if (!reopened) {
      state->clear();
      return;
    }
    state->setText(tr("%1 is back: opened again at %2.")
                       .arg(com(), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    // Another transmitter may be on it now: what this session read of the
    // one before is not taken for it.
    if (transmitter) station().forgetKnown();
    notePorts();
  });
}

void FrmMain::buildSettingsTab(QWidget* page) {
  const QFont bold975 = uiFont(9.75, true);
  const QFont regular975 = uiFont(9.75);

  btnGet7K4 = button(page, QStringLiteral("btnGet7K4"), QStringLiteral("Get 7K4 Settings"), bold975);
  placeOnTab(btnGet7K4, 270, 480, 2295, 405);
  pbaGet7K4 = progressBar(page, QStringLiteral("pbaGet7K4"));
  placeOnTab(pbaGet7K4, 2760, 555, 4185, 255);

  Frame3 = frame(page, QStringLiteral("Frame3"), QStringLiteral("7K4 Settings"));
  placeOnTab(Frame3, 270, 960, 6675, 1845);
  const QString leftCaptions[3] = {QStringLiteral("Gain Setting"), QStringLiteral("DP Low"), QStringLiteral("DP High")};
  const QString rightCaptions[3] = {QStringLiteral("Display Low"), QStringLiteral("Display High"),
                                    QStringLiteral("Display Units")};
  QLabel** leftLabels[3] = {&Label31, &Label32, &Label33};
  QLabel** rightLabels[3] = {&Label34, &Label35, &Label36};
  QLabel** leftValues[3] = {&dblGain, &dblDP_LO, &dblDP_HI};
  QLabel** rightValues[3] = {&dblDISP_LO, &dblDISP_HI, &strDISP_UN};
  const char* leftNames[3] = {"Label31", "Label32", "Label33"};
  const char* rightNames[3] = {"Label34", "Label35", "Label36"};
  const char* leftValueNames[3] = {"dblGain", "dblDP_LO", "dblDP_HI"};
  const char* rightValueNames[3] = {"dblDISP_LO", "dblDISP_HI", "strDISP_UN"};
  for (int r = 0; r < 3; ++r) {
    const int top = 360 + r * 480;
    *leftLabels[r] = label(Frame3, QString::fromLatin1(leftNames[r]), leftCaptions[r], uiFont(8.25));
    place(*leftLabels[r], 150, top + 45, 1155, 255);
    *leftValues[r] = valueBox(Frame3, QString::fromLatin1(leftValueNames[r]), kPeach, bold975);
    place(*leftValues[r], 1320, top, 1815, 345);
    *rightLabels[r] = label(Frame3, QString::fromLatin1(rightNames[r]), rightCaptions[r], uiFont(8.25));
    place(*rightLabels[r], 3480, top + 45, 1275, 255);
    *rightValues[r] = valueBox(Frame3, QString::fromLatin1(rightValueNames[r]), kPeach, bold975);
    place(*rightValues[r], 4770, top, 1755, 345);
  }

  buildPresetFrame(page);
  buildLinearBitsFrame(page);
}

void FrmMain::buildPresetFrame(QWidget* page) {
  const QFont bold975 = uiFont(9.75, true);
  const QFont regular975 = uiFont(9.75);

  btnPreset7K4 = button(page, QStringLiteral("btnPreset7K4"), QStringLiteral("PRESET 7K4"), uiFont(12, true));
  placeOnTab(btnPreset7K4, 270, 3000, 2295, 405);
  btnPreset7K4->setEnabled(false);
  pbaPreset7K4 = progressBar(page, QStringLiteral("pbaPreset7K4"));
  placeOnTab(pbaPreset7K4, 2760, 3075, 4185, 255);
  pbaPreset7K4->setEnabled(false);

  fraPreset7K4 = frame(page, QStringLiteral("fraPreset7K4"), QStringLiteral("Preset 7K4"));
  placeOnTab(fraPreset7K4, 270, 3450, 6675, 1905);
  lbl7K4Model = label(fraPreset7K4, QStringLiteral("lbl7K4Model"), QStringLiteral("7K4 Model"), regular975);
  place(lbl7K4Model, 240, 300, 2000, 255);
  cbo7K4Model = dropDown(fraPreset7K4, QStringLiteral("cbo7K4Model"),
                         {QStringLiteral("K1 50 Pa"), QStringLiteral("K2 150 Pa"), QStringLiteral("K3 500 Pa"),
                          QStringLiteral("K4 2500 Pa"), QStringLiteral("K5 10000 Pa"), QStringLiteral("K6 19999 Pa"),
                          QStringLiteral("Old 100 Pa")},
                         bold975);
  place(cbo7K4Model, 240, 570, 2280, 360);
  auto* scaleGroup = new QButtonGroup(this);
  const QString scaleCaptions[2] = {QStringLiteral("  Display LHZ Flow "), QStringLiteral("  Display CZ  Flow")};
  for (int i = 0; i < 2; ++i) {
    optScaleType[i] = new QRadioButton(scaleCaptions[i], fraPreset7K4);
    optScaleType[i]->setObjectName(QStringLiteral("optScaleType_%1").arg(i));
    optScaleType[i]->setFont(regular975);
    place(optScaleType[i], 240, 1080 + i * 360, 2700, 315);
    scaleGroup->addButton(optScaleType[i], i);
  }
  optScaleType[0]->setChecked(true);

  lblFsdFlow = label(fraPreset7K4, QStringLiteral("lblFsdFlow"), QStringLiteral("FSD Flow Rdg"), regular975);
  place(lblFsdFlow, 3480, 345, 1500, 255);
  txtFsdFlow = new QLineEdit(fraPreset7K4);
  txtFsdFlow->setObjectName(QStringLiteral("txtFsdFlow"));
  txtFsdFlow->setFont(bold975);
  txtFsdFlow->setAlignment(Qt::AlignCenter);
  txtFsdFlow->setMaxLength(kTypedFsdLength);
  // Once the operator has shortened a value that was shown whole, the
  // typing limit holds again.
  connect(txtFsdFlow, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text.size() <= kTypedFsdLength) txtFsdFlow->setMaxLength(kTypedFsdLength);
  });
  place(txtFsdFlow, 4980, 285, 1545, 360);

  lblFlowUnits = label(fraPreset7K4, QStringLiteral("lblFlowUnits"), QStringLiteral("Flow Units"), regular975);
  place(lblFlowUnits, 3480, 840, 1500, 255);
  cboFlowUnits = dropDown(fraPreset7K4, QStringLiteral("cboFlowUnits"), {}, bold975);
  place(cboFlowUnits, 4980, 780, 1545, 360);

  lblDecPoint = label(fraPreset7K4, QStringLiteral("lblDecPoint"), QStringLiteral("Decimal Pnt"), regular975);
  place(lblDecPoint, 3480, 1335, 1500, 255);
  cboDecPoint = dropDown(fraPreset7K4, QStringLiteral("cboDecPoint"),
                         {QStringLiteral("NNNN"), QStringLiteral("NNN.N"), QStringLiteral("NN.NN"),
                          QStringLiteral("N.NNN"), QStringLiteral(".NNNN")},
                         bold975);
  place(cboDecPoint, 4980, 1275, 1545, 360);

  for (QWidget* w : std::initializer_list<QWidget*>{lbl7K4Model, cbo7K4Model, lblFsdFlow, txtFsdFlow, optScaleType[0],
                                                    optScaleType[1], lblFlowUnits, cboFlowUnits, lblDecPoint,
                                                    cboDecPoint, fraPreset7K4})
    w->setEnabled(false);
}

void FrmMain::buildLinearBitsFrame(QWidget* page) {
  const QFont bold975 = uiFont(9.75, true);

  btnResetLin = button(page, QStringLiteral("btnResetLin"), QStringLiteral("Reset Linear Table"), bold975);
  placeOnTab(btnResetLin, 270, 5550, 2295, 405);
  pbaResetLin = progressBar(page, QStringLiteral("pbaResetLin"));
  placeOnTab(pbaResetLin, 2760, 5625, 4185, 255);

  Frame2 = frame(page, QStringLiteral("Frame2"), QStringLiteral("Linear Bits"));
  placeOnTab(Frame2, 270, 6000, 6675, 1935);
  const QString rowCaptions[4] = {QStringLiteral("Positive X      A:43"), QStringLiteral("Positive Y      A:48"),
                                  QStringLiteral("Negative X    A:53"), QStringLiteral("Negative Y    A:58")};
  QLabel** rowLabels[4] = {&Label10, &Label9, &Label8, &Label7};
  const char* rowNames[4] = {"Label10", "Label9", "Label8", "Label7"};
  for (int r = 0; r < 4; ++r) {
    const int top = 300 + r * 390;
    *rowLabels[r] = label(Frame2, QString::fromLatin1(rowNames[r]), rowCaptions[r], uiFont(8.25));
    place(*rowLabels[r], 150, top + 45, 1695, 255);
    for (int c = 0; c < 5; ++c) {
      const int i = 5 * r + c;
      LinBits[i] =
          valueBox(Frame2, QStringLiteral("LinBits_%1").arg(i), kLightYellow, bold975, QStringLiteral("00000"));
      place(LinBits[i], 1860 + c * 945, top, 885, 330);
    }
  }
}

void FrmMain::buildMatchTab(QWidget* page) {
  const QFont bold975 = uiFont(9.75, true);

  Frame5 = frame(page, QStringLiteral("Frame5"), QStringLiteral("Read Settings"));
  placeOnTab(Frame5, 270, 480, 6675, 945);
  Label5 = label(Frame5, QStringLiteral("Label5"), QStringLiteral("Number of Readings to Average:"), uiFont(8.25));
  place(Label5, 150, 435, 2460, 255);
  QStringList counts;
  for (int n = 1; n <= 50; ++n) counts << QString::number(n);
  lst7K4Averages = dropDown(Frame5, QStringLiteral("lst7K4Averages"), counts, bold975);
  place(lst7K4Averages, 2640, 360, 810, 360);
  Label16 = label(Frame5, QStringLiteral("Label16"), QStringLiteral("Flow Tollerence (FSD)"), uiFont(8.25));
  place(Label16, 3600, 435, 1725, 255);
  QStringList tolerances;
  for (int t = 1; t <= 20; ++t) tolerances << QStringLiteral("%1.%2 %").arg(t / 10).arg(t % 10);
  lstFlowTol = dropDown(Frame5, QStringLiteral("lstFlowTol"), tolerances, bold975);
  place(lstFlowTol, 5340, 360, 1170, 360);

  Label14 = textPanel(page, QStringLiteral("Label14"), kLabel14Text, kPeach, bold975);
  placeOnTab(Label14, 270, 1620, 6675, 1035);

  Frame6 = frame(page, QStringLiteral("Frame6"), QStringLiteral("Match Sequence"));
  placeOnTab(Frame6, 300, 2760, 6615, 4455);
  const QFont headingFont = uiFont(8.25);
  Label6 = label(Frame6, QStringLiteral("Label6"), QStringLiteral("Actual Flow (L/M)"), headingFont);
  place(Label6, 1290, 390, 1500, 255);
  Label11 = label(Frame6, QStringLiteral("Label11"), QStringLiteral("Y - Bits"), headingFont);
  place(Label11, 3120, 390, 900, 255);
  Label12 = label(Frame6, QStringLiteral("Label12"), QStringLiteral("X - Bits"), headingFont);
  place(Label12, 4380, 390, 900, 255);

  buildMatchRows();
  lblReadingNo = label(Frame6, QStringLiteral("lblReadingNo"), QStringLiteral("Rdg (1 of 30) >"), uiFont(8.25));
  setBackground(lblReadingNo, kLightGreen, true);
  // "Rdg (50 of 50) >" nearly fills the box: a small indent keeps its ">"
  // off the right border (a frame's default indent is half an "x").
  lblReadingNo->setIndent(2);
  place(lblReadingNo, 120, 1020, 1275, 225);
  lblReadingNo->hide();
  lblAbortMsg = label(Frame6, QStringLiteral("lblAbortMsg"),
                      QStringLiteral("         Click this button to abort at any time."), uiFont(9.75));
  lblAbortMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackground(lblAbortMsg, kGrey, true);
  place(lblAbortMsg, 1290, 270, 4095, 675);
  lblAbortMsg->hide();
  btnAbort = button(Frame6, QStringLiteral("btnAbort"), QStringLiteral("ABORT"), uiFont(12, true));
  // A flat fill of its colour: the style's own buttons shade the palette
  // colour into a pale gradient.
  btnAbort->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px outset %1; }"
                                         "QPushButton:pressed { border-style: inset; }"
                                         "QPushButton:focus { outline: 1px dotted black; }")
                              .arg(kLightRed.name()));
  place(btnAbort, 2730, 570, 1185, 315);
  btnAbort->hide();

  fraCoverNegMatch = new QFrame(Frame6);
  fraCoverNegMatch->setObjectName(QStringLiteral("fraCoverNegMatch"));
  fraCoverNegMatch->setAutoFillBackground(true);
  place(fraCoverNegMatch, 240, 2520, 6135, 1785);
  fraCoverNegMatch->hide();

  btnZero7K4 = button(page, QStringLiteral("btnZero7K4"), QStringLiteral("ZERO 7K4"), uiFont(18, true));
  placeOnTab(btnZero7K4, 2340, 7410, 2535, 525);

  fraCoverMatchFlow = new QFrame(page);
  fraCoverMatchFlow->setObjectName(QStringLiteral("fraCoverMatchFlow"));
  fraCoverMatchFlow->setAutoFillBackground(true);
  fraCoverMatchFlow->setFrameShape(QFrame::StyledPanel);
  placeOnTab(fraCoverMatchFlow, 210, 480, 6795, 7455);
  Label15 = textPanel(fraCoverMatchFlow, QStringLiteral("Label15"), kLabel15Text, kPeach, uiFont(12, true));
  place(Label15, 660, 660, 5445, 2955);
  fraCoverMatchFlow->raise();
}

// The ten rows of the match sequence: caption, the three values, SET.
void FrmMain::buildMatchRows() {
  const QString names[10] = {QStringLiteral("+ 20%"), QStringLiteral("+ 40%"),  QStringLiteral("+ 60%"),
                             QStringLiteral("+ 80%"), QStringLiteral("+ 100%"), QStringLiteral("- 20%"),
                             QStringLiteral("- 40%"), QStringLiteral("- 60%"),  QStringLiteral("- 80%"),
                             QStringLiteral("- 100%")};
  const int rowTops[10] = {1020, 1320, 1620, 1920, 2190, 2730, 3030, 3330, 3630, 3900};
  const int buttonTops[10] = {990, 1290, 1590, 1890, 2190, 2700, 3000, 3300, 3600, 3900};
  const QFont rowFont = uiFont(8.25, true);
  for (int i = 0; i < 10; ++i) {
    Label13[i] = label(Frame6, QStringLiteral("Label13_%1").arg(i), names[i], uiFont(8.25));
    place(Label13[i], 360, rowTops[i], 855, 225);
    auto valueLabel = [&](const QString& name, int left, int width) {
      auto* l = new ValueLabel(kClearedRow, Frame6);
      l->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
      l->setFont(rowFont);
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(Qt::AlignCenter);
      setBackground(l, kLightGrey, false);
      place(l, left, rowTops[i], width, 225);
      return l;
    };
    strActFlow[i] = valueLabel(QStringLiteral("strActFlow"), 1500, 810);
    strYBits[i] = valueLabel(QStringLiteral("strYBits"), 2940, 735);
    strXBits[i] = valueLabel(QStringLiteral("strXBits"), 4290, 735);
    btnSet[i] = button(Frame6, QStringLiteral("btnSet_%1").arg(i), QStringLiteral("SET"), rowFont);
    place(btnSet[i], 5520, buttonTops[i], 735, 255);
  }
}

void FrmMain::connectHandlers() {
  connect(btnGet7K4, &QPushButton::clicked, this, [this] { btnGet7K4_Click(); });
  connect(btnPreset7K4, &QPushButton::clicked, this, [this] { btnPreset7K4_Click(); });
  connect(btnResetLin, &QPushButton::clicked, this, [this] { btnResetLin_Click(); });
  connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbort_Click(); });
  connect(btnZero7K4, &QPushButton::clicked, this, [this] { btnZero7K4_Click(); });
  connect(btnRestore, &QPushButton::clicked, this, [this] { btnRestore_Click(); });
  for (int i = 0; i < 10; ++i) connect(btnSet[i], &QPushButton::clicked, this, [this, i] { btnSet_Click(i); });
  // The operator's choice of a row, also of the row already shown.
  connect(Comm7K4, &QComboBox::activated, this, [this] { Comm7K4_Click(); });
  connect(Comm9M2, &QComboBox::activated, this, [this] { Comm9M2_Click(); });
  connect(lstFlowTol, &QComboBox::activated, this, [this] { lstFlowTol_Click(); });
  connect(lst7K4Averages, &QComboBox::activated, this, [this] { lst7K4Averages_Click(); });
}

void FrmMain::describeForAssistiveTechnology() {
  // A list or text box is named by the caption beside it.
  const std::pair<QWidget*, QLabel*> named[] = {
      {Comm7K4, Label4},
      {Comm9M2, Label2},
      {cbo7K4Model, lbl7K4Model},
      {txtFsdFlow, lblFsdFlow},
      {cboFlowUnits, lblFlowUnits},
      {cboDecPoint, lblDecPoint},
      {lst7K4Averages, Label5},
      {lstFlowTol, Label16},
  };
  for (auto [control, caption] : named) {
    control->setAccessibleName(caption->text());
    caption->setBuddy(control);
  }
  optTimesTen->setAccessibleDescription(Label17->text());

  // A value box keeps its shown value as its name (a label exposes nothing
  // else), and says what it shows in its description.
  const std::pair<QLabel*, QLabel*> values[] = {{dblGain, Label31},    {dblDP_LO, Label32},   {dblDP_HI, Label33},
                                                {dblDISP_LO, Label34}, {dblDISP_HI, Label35}, {strDISP_UN, Label36}};
  for (auto [box, caption] : values) box->setAccessibleDescription(caption->text());
  const QLabel* rowCaptions[4] = {Label10, Label9, Label8, Label7};
  for (int i = 0; i < 20; ++i)
    LinBits[i]->setAccessibleDescription(
        QStringLiteral("%1, %2 %").arg(rowCaptions[i / 5]->text().simplified()).arg(20 * (i % 5 + 1)));
  for (int i = 0; i < 10; ++i) {
    const QString point = Label13[i]->text();
    btnSet[i]->setAccessibleName(QStringLiteral("SET ") + point);
    strActFlow[i]->setAccessibleDescription(Label6->text() + QStringLiteral(", ") + point);
    strYBits[i]->setAccessibleDescription(Label11->text() + QStringLiteral(", ") + point);
    strXBits[i]->setAccessibleDescription(Label12->text() + QStringLiteral(", ") + point);
  }
  lblReadingNo->setAccessibleDescription(QStringLiteral("Reading in progress"));
}

void FrmMain::keepCoveredControlsOutOfReach() {
  // The covers stop the mouse; these filters stop the keyboard from reaching
  // what a cover hides, so no match can start before the settings are read.
  fraCoverMatchFlow->installEventFilter(this);
  fraCoverNegMatch->installEventFilter(this);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == fraCoverMatchFlow || watched == fraCoverNegMatch) &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    const bool coverNeg = !fraCoverNegMatch->isHidden();
    const bool coverAll = !fraCoverMatchFlow->isHidden();
    QWidget* page = fraCoverMatchFlow->parentWidget();
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if (w == fraCoverMatchFlow || fraCoverMatchFlow->isAncestorOf(w)) continue;
      const QVariant own = w->property("ownFocusPolicy");
      if (!own.isValid()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        w->setProperty("ownFocusPolicy", int(w->focusPolicy()));
      }
      const int index = int(std::find(btnSet.begin(), btnSet.end(), w) - btnSet.begin());
      const bool covered = coverAll || (coverNeg && index >= 5 && index < 10);
      w->setFocusPolicy(covered ? Qt::NoFocus : Qt::FocusPolicy(w->property("ownFocusPolicy").toInt()));
      if (covered && w->hasFocus()) w->clearFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FrmMain::showFullScaleFlow(const QString& text) {
  txtFsdFlow->setMaxLength(std::max(kTypedFsdLength, int(text.size())));
  txtFsdFlow->setText(text);
}

int FrmMain::Top(const QWidget* w) {
  const QVariant t = w->property("twipsTop");
  return t.isValid() ? t.toInt() : toTwips(w->y());
}

void FrmMain::setTop(QWidget* w, int twipsTop) {
  w->move(w->x(), twips(twipsTop));
  w->setProperty("twipsTop", twipsTop);
}

bool FrmMain::setListIndex(QComboBox* list, int index) {
  if (index < -1 || index >= list->count()) return false;
  list->setCurrentIndex(index);
  if (list == Comm7K4)
    Comm7K4_Click();
  else if (list == Comm9M2)
    Comm9M2_Click();
  else if (list == lstFlowTol)
    lstFlowTol_Click();
  else if (list == lst7K4Averages)
    lst7K4Averages_Click();
  return true;
}

bool FrmMain::MsgBox(const QString& prompt, MsgButtons buttons, const QString& title, const QString& detail) {
  // Once the window is closing nothing more is asked or told.
  if (station_->closing()) return false;
  MessageBoxRequest request{prompt, title.isEmpty() ? kApplicationTitle : title, buttons, detail};
  if (messageSeam_) return messageSeam_(request);

  QMessageBox box(isVisible() ? this : nullptr);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(request.title);
  box.setText(request.prompt);
  box.setTextFormat(Qt::PlainText);
  keepLinesWhole(box, request.prompt);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  if (buttons == MsgButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  return box.exec() == QMessageBox::Ok;
}

QString FrmMain::GetCommsReading(ISerialPort& port, const QString& command, qint16 lineCount, qint16 wantedLine) {
  return station_->exchange(port, command, lineCount, wantedLine);
}

void FrmMain::btnGet7K4_Click() { core::ReadSettings(*station_); }
void FrmMain::btnPreset7K4_Click() { core::Preset(*station_); }
void FrmMain::btnResetLin_Click() { core::ResetLinearTable(*station_); }
void FrmMain::btnSet_Click(int Index) { core::MatchPoint(*station_, Index); }
void FrmMain::btnAbort_Click() { core::Abort(*station_); }
void FrmMain::btnZero7K4_Click() { core::Zero(*station_); }
void FrmMain::btnVerify_Click(int Index) { core::VerifyPoint(*station_, Index); }

void FrmMain::closeEvent(QCloseEvent* event) {
  // An exchange that is waiting ends at once, without a message, and sends
  // nothing more; the operation then unwinds and the program ends.
  station_->close();
  event->accept();
}

void FrmMain::InitLookupTables() {
  for (const QString& unit : station_->tables().flowUnits) cboFlowUnits->addItem(unit);
  cboFlowUnits->setCurrentIndex(-1);
}

bool FrmMain::restoreChoice(QComboBox* list, const QString& key, const QString& defaultValue, bool portKey) {
  const QString text = settings->GetSetting(kApplicationTitle, QStringLiteral("Startup"), key, defaultValue);
  std::optional<qint16> row;
  if (portKey) {
    const std::optional<double> port = num::StrictNumber(text);
    if (port) row = num::RoundInt16(*port - 1);
  } else {
    row = num::StrictInt16(text);
  }
  if (!row) return false;
  return setListIndex(list, *row);
}

void FrmMain::startupStep(bool ok, const QString& detail) {
  if (!ok)
    MsgBox(QStringLiteral("One or more of the COMM ports selected appear to be invalid"), MsgButtons::Ok,
           QStringLiteral("ERROR!"), detail);
}

void FrmMain::Form_Load() {
  blnInitialising = true;
  setWindowTitle(
      QStringLiteral("Vkr7K4 Flow Matching Utility      Version: %1.%2").arg(kVersionMajor).arg(kVersionMinor));
  fraCoverMatchFlow->setVisible(true);
  fraCoverMatchFlow->raise();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();

  InitLookupTables();
  startupStep(restoreChoice(Comm7K4, QStringLiteral("COMM7K4"), QStringLiteral("1"), true));
  startupStep(restoreChoice(Comm9M2, QStringLiteral("COMM9M2"), QStringLiteral("2"), true));
  startupStep(restoreChoice(lstFlowTol, QStringLiteral("FLOWTOL"), QStringLiteral("9"), false));
  startupStep(restoreChoice(lst7K4Averages, QStringLiteral("AVER7K4"), QStringLiteral("29"), false));

  pbaPreset7K4->setMinimum(0);
  pbaPreset7K4->setMaximum(12);
  pbaGet7K4->setMinimum(0);
  pbaGet7K4->setMaximum(29);
  pbaResetLin->setMinimum(0);
  pbaResetLin->setMaximum(20);

  struct PortSetup {
    ISerialPort* port;
    QComboBox* list;
    const char* lineSettings;
  };
  const PortSetup setups[2] = {{MSComm7K4, Comm7K4, "2400,N,8,1"}, {MSComm9M2, Comm9M2, "9600,N,8,1"}};
  // Each step is judged on its own; the port's reason goes behind the message.
  const auto portStep = [this](ISerialPort* port, bool ok) { startupStep(ok, ok ? QString() : port->errorString()); };
  for (const PortSetup& s : setups) {
    portStep(s.port, s.port->setCommPort(s.list->currentIndex() + 1));
    portStep(s.port, s.port->setSettings(QString::fromLatin1(s.lineSettings)));
    portStep(s.port, s.port->setInputLen(1));
    portStep(s.port, s.port->setRThreshold(0));
  }
  for (const PortSetup& s : setups) portStep(s.port, s.port->setPortOpen(true));

  blnInitialising = false;
  notePorts();
  recordTab->setRecorder(recorder_);
  verifyTab->restoreChoice();
  verifyTab->setRecorder(recorder_);
}
