/*
 * Builds three stacked panels once, at construction, and from then on moves state in and out of
 * them. Values, progress and enabled state come in through showChange, which names a field of the
 * model and reads its new content from there; the preset's inputs pass through the getters and
 * setters at the end. The three buttons do no work here: their clicks go out as signals. setModel
 * has to come before the first showChange, since a change without a model is dropped.
 */
#include "window/tabs/SettingsTab.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "link/RangeModels.h"
#include "window/shared/FormControls.h"

namespace window {

using comms::tx::LinearTable;

using namespace form;
using Field = core::Model::Field;

namespace {
constexpr int kTypedFsdLength = 6;
}  // namespace

// The panels come first because the connections need the buttons and
// describeForAssistiveTechnology reads the labels' captions; placed earlier, either step would
// meet null pointers.
SettingsTab::SettingsTab(QWidget* parent) : QWidget(parent) {
  buildReadFrame();
  buildPresetFrame();
  buildLinearBitsFrame();
  connect(btnGet7K4, &QPushButton::clicked, this, &SettingsTab::getClicked);
  connect(btnPreset7K4, &QPushButton::clicked, this, &SettingsTab::presetClicked);
  connect(btnResetLin, &QPushButton::clicked, this, &SettingsTab::resetClicked);
  describeForAssistiveTechnology();
}

// The parallel arrays below describe three lines of two caption and value pairs, so entries at the
// same position belong together and have to be moved together.
void SettingsTab::buildReadFrame() {
  const QFont bold975 = uiFont(9.75, true);

  btnGet7K4 = button(this, QStringLiteral("btnGet7K4"), QStringLiteral("Get 7K4 Settings"), bold975);
  placeOnTab(btnGet7K4, 270, 480, 2295, 405);
  pbaGet7K4 = progressBar(this, QStringLiteral("pbaGet7K4"));
  placeOnTab(pbaGet7K4, 2760, 555, 4185, 255);

  Frame3 = frame(this, QStringLiteral("Frame3"), QStringLiteral("7K4 Settings"));
  placeOnTab(Frame3, 270, 960, 6675, 1845);
  const QString leftCaptions[3] = {QStringLiteral("Gain Setting"), QStringLiteral("DP Low"), QStringLiteral("DP High")};
  const QString rightCaptions[3] = {QStringLiteral("Display Low"), QStringLiteral("Display High"),
                                    QStringLiteral("Display Units")};
  // Addresses of the member pointers, so that the loop fills the members themselves.
  QLabel** leftLabels[3] = {&Label31, &Label32, &Label33};
  QLabel** rightLabels[3] = {&Label34, &Label35, &Label36};
  QLabel** leftValues[3] = {&dblGain, &dblDP_LO, &dblDP_HI};
  QLabel** rightValues[3] = {&dblDISP_LO, &dblDISP_HI, &strDISP_UN};
  const char* leftNames[3] = {"Label31", "Label32", "Label33"};
  const char* rightNames[3] = {"Label34", "Label35", "Label36"};
  const char* leftValueNames[3] = {"dblGain", "dblDP_LO", "dblDP_HI"};
  const char* rightValueNames[3] = {"dblDISP_LO", "dblDISP_HI", "strDISP_UN"};
  for (int r = 0; r < 3; ++r) {
    // The lines start at 360, 840 and 1320. A caption is 255 high beside a box of 345, so lowering
    // it by (345 - 255) / 2 = 45 centres it on the box.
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
}

// The panel, its button and its bar start disabled and stay so until showChange receives
// PresetPanel with its flag set.
void SettingsTab::buildPresetFrame() {
  const QFont bold975 = uiFont(9.75, true);
  const QFont regular975 = uiFont(9.75);

  btnPreset7K4 = button(this, QStringLiteral("btnPreset7K4"), QStringLiteral("PRESET 7K4"), uiFont(12, true));
  placeOnTab(btnPreset7K4, 270, 3000, 2295, 405);
  btnPreset7K4->setEnabled(false);
  pbaPreset7K4 = progressBar(this, QStringLiteral("pbaPreset7K4"));
  placeOnTab(pbaPreset7K4, 2760, 3075, 4185, 255);
  pbaPreset7K4->setEnabled(false);

  fraPreset7K4 = frame(this, QStringLiteral("fraPreset7K4"), QStringLiteral("Preset 7K4"));
  placeOnTab(fraPreset7K4, 270, 3450, 6675, 1905);
  lbl7K4Model = label(fraPreset7K4, QStringLiteral("lbl7K4Model"), QStringLiteral("7K4 Model"), regular975);
  place(lbl7K4Model, 240, 300, 2000, 255);
  QStringList models;
  // The rows follow the order of RangeModels(), so modelRow() is a position in that table; sorting
  // the list alone would break the link.
  for (const comms::tx::RangeModel& m : comms::tx::RangeModels()) models << m.caption;
  cbo7K4Model = dropDown(fraPreset7K4, QStringLiteral("cbo7K4Model"), models, bold975);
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
    // textEdited is raised by typing and not by setText, so a long value from setFullScaleText
    // keeps its wider limit until it is edited. With eight characters shown, deleting one leaves
    // the limit at eight; deleting a second brings it back to six. Lowering it sooner would make
    // the line edit cut the text.
    if (text.size() <= kTypedFsdLength) txtFsdFlow->setMaxLength(kTypedFsdLength);
  });
  place(txtFsdFlow, 4980, 285, 1545, 360);

  lblFlowUnits = label(fraPreset7K4, QStringLiteral("lblFlowUnits"), QStringLiteral("Flow Units"), regular975);
  place(lblFlowUnits, 3480, 840, 1500, 255);
  cboFlowUnits = dropDown(fraPreset7K4, QStringLiteral("cboFlowUnits"), {}, bold975);
  place(cboFlowUnits, 4980, 780, 1545, 360);

  lblDecPoint = label(fraPreset7K4, QStringLiteral("lblDecPoint"), QStringLiteral("Decimal Pnt"), regular975);
  place(lblDecPoint, 3480, 1335, 1500, 255);
  // The row number equals the count of digits after the point: row 0, NNNN, has none and row 3,
  // N.NNN, has three. Another order would change the meaning of decimalsRow().
  cboDecPoint = dropDown(fraPreset7K4, QStringLiteral("cboDecPoint"),
                         {QStringLiteral("NNNN"), QStringLiteral("NNN.N"), QStringLiteral("NN.NN"),
                          QStringLiteral("N.NNN"), QStringLiteral(".NNNN")},
                         bold975);
  place(cboDecPoint, 4980, 1275, 1545, 360);

  // Qt leaves a child that was disabled by itself disabled when its parent is enabled, so enabling
  // the frame alone would not bring these back. A control added here also belongs in the
  // PresetPanel list of showChange.
  for (QWidget* w : std::initializer_list<QWidget*>{lbl7K4Model, cbo7K4Model, lblFsdFlow, txtFsdFlow, optScaleType[0],
                                                    optScaleType[1], lblFlowUnits, cboFlowUnits, lblDecPoint,
                                                    cboDecPoint, fraPreset7K4})
    w->setEnabled(false);
}

void SettingsTab::buildLinearBitsFrame() {
  const QFont bold975 = uiFont(9.75, true);

  btnResetLin = button(this, QStringLiteral("btnResetLin"), QStringLiteral("Reset Linear Table"), bold975);
  placeOnTab(btnResetLin, 270, 5550, 2295, 405);
  pbaResetLin = progressBar(this, QStringLiteral("pbaResetLin"));
  placeOnTab(pbaResetLin, 2760, 5625, 4185, 255);

  Frame2 = frame(this, QStringLiteral("Frame2"), QStringLiteral("Linear Bits"));
  placeOnTab(Frame2, 270, 6000, 6675, 1935);
  const QString rowCaptions[4] = {QStringLiteral("Positive X      A:43"), QStringLiteral("Positive Y      A:48"),
                                  QStringLiteral("Negative X    A:53"), QStringLiteral("Negative Y    A:58")};
  QLabel** rowLabels[4] = {&Label10, &Label9, &Label8, &Label7};
  const char* rowNames[4] = {"Label10", "Label9", "Label8", "Label7"};
  for (int r = 0; r < 4; ++r) {
    const int top = 300 + r * 390;
    *rowLabels[r] = label(Frame2, QString::fromLatin1(rowNames[r]), rowCaptions[r], uiFont(8.25));
    place(*rowLabels[r], 150, top + 45, 1695, 255);
    for (int c = 0; c < LinearTable::kPoints; ++c) {
      // Entries are numbered along a line first, then down. The captions' addresses step by five;
      // with five points to a line, r = 2 and c = 3 give entry 13. showChange takes its table
      // index in this same numbering.
      const int i = LinearTable::kPoints * r + c;
      LinBits[i] =
          valueBox(Frame2, QStringLiteral("LinBits_%1").arg(i), kLightYellow, bold975, QStringLiteral("00000"));
      place(LinBits[i], 1860 + c * 945, top, 885, 330);
    }
  }
}

void SettingsTab::describeForAssistiveTechnology() {
  // A list or text box is named by the caption beside it.
  const std::pair<QWidget*, QLabel*> named[] = {
      {cbo7K4Model, lbl7K4Model},
      {txtFsdFlow, lblFsdFlow},
      {cboFlowUnits, lblFlowUnits},
      {cboDecPoint, lblDecPoint},
  };
  for (auto [control, caption] : named) {
    control->setAccessibleName(caption->text());
    caption->setBuddy(control);
  }
  // A value box keeps its shown value as its name (a label exposes nothing
  // else), and says what it shows in its description.
  const std::pair<QLabel*, QLabel*> values[] = {{dblGain, Label31},    {dblDP_LO, Label32},   {dblDP_HI, Label33},
                                                {dblDISP_LO, Label34}, {dblDISP_HI, Label35}, {strDISP_UN, Label36}};
  for (auto [box, caption] : values) box->setAccessibleDescription(caption->text());
  const QLabel* rowCaptions[4] = {Label10, Label9, Label8, Label7};
  // simplified() reduces the padding inside a caption to single spaces, so the first one is spoken
  // as "Positive X A:43", followed by the entry's percent.
  for (int i = 0; i < LinearTable::kSize; ++i)
    LinBits[size_t(i)]->setAccessibleDescription(QStringLiteral("%1, %2 %")
                                                     .arg(rowCaptions[i / LinearTable::kPoints]->text().simplified())
                                                     .arg(LinearTable::rowPercent(LinearTable::rowPoint(i))));
}

// The pointer is kept but not owned, so the model must outlive its use here. Nothing is redrawn
// until showChange is called.
void SettingsTab::setModel(const core::Model* model) { model_ = model; }

// A change of the model, shown at once in its control. Painting is left to
// the event loop, which runs in the next exchange's wait.
void SettingsTab::showChange(Field field, int index) {
  if (!model_) return;
  QLabel* const values[] = {dblGain, dblDP_LO, dblDP_HI, dblDISP_LO, dblDISP_HI, strDISP_UN};
  switch (field) {
    case Field::Gain:
    case Field::DpLow:
    case Field::DpHigh:
    case Field::DisplayLow:
    case Field::DisplayHigh:
    case Field::DisplayUnit:
      // The subtraction turns the field into a position in values, which holds while the six
      // enumerators are consecutive and in this order. DisplayLow, three after Gain, reaches
      // dblDISP_LO; a field inserted between them would shift the later ones.
      values[int(field) - int(Field::Gain)]->setText(model_->text(field));
      break;
    case Field::Table:
      LinBits[size_t(index)]->setText(model_->text(field, index));
      break;
    case Field::ReadProgress:
      showProgress(pbaGet7K4, model_->value(field));
      break;
    case Field::PresetProgress:
      showProgress(pbaPreset7K4, model_->value(field));
      break;
    case Field::ResetProgress:
      showProgress(pbaResetLin, model_->value(field));
      break;
    case Field::PresetPanel:
      for (QWidget* c : std::initializer_list<QWidget*>{
               lbl7K4Model, cbo7K4Model, lblFsdFlow, txtFsdFlow, optScaleType[0], optScaleType[1], lblFlowUnits,
               cboFlowUnits, lblDecPoint, cboDecPoint, btnPreset7K4, pbaPreset7K4, fraPreset7K4})
        c->setEnabled(model_->flag(field));
      break;
    default:
      break;
  }
}

void SettingsTab::fillFlowUnits(const QStringList& units) {
  for (const QString& unit : units) cboFlowUnits->addItem(unit);
  // A combo box selects its first row by itself when items are added to an empty list. Clearing
  // that keeps a unit from looking chosen, and unitRow() gives -1 until one is.
  cboFlowUnits->setCurrentIndex(-1);
}

QProgressBar* SettingsTab::bar(Bar which) const {
  switch (which) {
    case Bar::Get:
      return pbaGet7K4;
    case Bar::Preset:
      return pbaPreset7K4;
    case Bar::Reset:
      break;
  }
  return pbaResetLin;
}

// Raising the minimum past the old maximum drags the maximum along, and the second call then
// settles it: from 0..20 to 30..40 the bar passes through 30..30.
void SettingsTab::setBarRange(Bar which, int minimum, int maximum) {
  bar(which)->setMinimum(minimum);
  bar(which)->setMaximum(maximum);
}

// This and the other two list rows are -1 while nothing is selected, so a caller has to check
// before using one as an index.
int SettingsTab::modelRow() const { return cbo7K4Model->currentIndex(); }
bool SettingsTab::lhzScale() const { return optScaleType[0]->isChecked(); }
QString SettingsTab::fullScaleText() const { return txtFsdFlow->text(); }
int SettingsTab::decimalsRow() const { return cboDecPoint->currentIndex(); }
int SettingsTab::unitRow() const { return cboFlowUnits->currentIndex(); }

void SettingsTab::setModelRow(int row) { chooseRow(cbo7K4Model, row); }
void SettingsTab::setLhzScale(bool lhz) {
  // In the exclusive group the second option's setting is what clears the
  // first on the CZ scale.
  optScaleType[0]->setChecked(lhz);
  // An exclusive group ignores the unchecking of its checked button, so for CZ the call above does
  // nothing and this one makes the switch. For LHZ the call above has already cleared this option.
  optScaleType[1]->setChecked(!lhz);
}
// A value read from the transmitter is shown whole: the box's limit of six
// characters is for typing, and a cut value would be written back by Preset
// as a different number.
void SettingsTab::setFullScaleText(const QString& text) {
  // The limit is raised before the text is set, because setText cuts to the limit in force.
  // "12345.67" needs eight and gets it; "100" leaves the limit at six.
  txtFsdFlow->setMaxLength(std::max(kTypedFsdLength, int(text.size())));
  txtFsdFlow->setText(text);
}
void SettingsTab::setUnitRow(int row) { chooseRow(cboFlowUnits, row); }
void SettingsTab::setDecimalsRow(int row) { chooseRow(cboDecPoint, row); }

}  // namespace window
