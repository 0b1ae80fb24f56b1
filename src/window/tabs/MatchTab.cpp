/*
 * Builds the match tab and mirrors the model on it. The operator's actions leave as signals;
 * results come back as field changes through showChange, which reads the new value from the model,
 * so the tab runs no match itself. Two opaque covers hide the whole tab or the last five rows, and
 * an event filter on them takes the keyboard focus from what they hide. The counter, the abort
 * message and ABORT move together to the current row. The controls are made before the
 * connections, descriptions and filters that use them.
 */
#include "window/tabs/MatchTab.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "link/LinearTable.h"
#include "window/shared/FormControls.h"
#include "window/shared/ValueLabel.h"
#include "window/tabs/InstructionTexts.h"

namespace window {

using namespace form;
using Field = core::Model::Field;

MatchTab::MatchTab(QWidget* parent) : QWidget(parent) {
  const QFont bold975 = uiFont(9.75, true);

  Frame5 = frame(this, QStringLiteral("Frame5"), QStringLiteral("Read Settings"));
  placeOnTab(Frame5, 270, 480, 6675, 945);
  Label5 = label(Frame5, QStringLiteral("Label5"), QStringLiteral("Number of Readings to Average:"), uiFont(8.25));
  place(Label5, 150, 435, 2460, 255);
  QStringList counts;
  // Row and count differ by one: row 0 is one reading, row 29 is 30.
  for (int n = 1; n <= 50; ++n) counts << QString::number(n);
  lst7K4Averages = dropDown(Frame5, QStringLiteral("lst7K4Averages"), counts, bold975);
  place(lst7K4Averages, 2640, 360, 810, 360);
  Label16 = label(Frame5, QStringLiteral("Label16"), QStringLiteral("Flow Tollerence (FSD)"), uiFont(8.25));
  place(Label16, 3600, 435, 1725, 255);
  QStringList tolerances;
  // Tenths are counted in whole numbers, so no rounding enters the text: 7 gives "0.7 %", 13 gives
  // "1.3 %" and 20 gives "2.0 %". The row is the number of tenths less one.
  for (int t = 1; t <= 20; ++t) tolerances << QStringLiteral("%1.%2 %").arg(t / 10).arg(t % 10);
  lstFlowTol = dropDown(Frame5, QStringLiteral("lstFlowTol"), tolerances, bold975);
  place(lstFlowTol, 5340, 360, 1170, 360);

  Label14 = textPanel(this, QStringLiteral("Label14"), kLabel14Text, kPeach, bold975);
  placeOnTab(Label14, 270, 1620, 6675, 1035);

  Frame6 = frame(this, QStringLiteral("Frame6"), QStringLiteral("Match Sequence"));
  placeOnTab(Frame6, 300, 2760, 6615, 4455);
  const QFont headingFont = uiFont(8.25);
  Label6 = label(Frame6, QStringLiteral("Label6"), QStringLiteral("Actual Flow (L/M)"), headingFont);
  place(Label6, 1290, 390, 1500, 255);
  Label11 = label(Frame6, QStringLiteral("Label11"), QStringLiteral("Y - Bits"), headingFont);
  place(Label11, 3120, 390, 900, 255);
  Label12 = label(Frame6, QStringLiteral("Label12"), QStringLiteral("X - Bits"), headingFont);
  place(Label12, 4380, 390, 900, 255);

  buildRows();
  lblReadingNo = label(Frame6, QStringLiteral("lblReadingNo"), QStringLiteral("Rdg (1 of 30) >"), uiFont(8.25));
  setBackground(lblReadingNo, kLightGreen, true);
  // "Rdg (50 of 50) >" nearly fills the box: a small indent keeps its ">"
  // off the right border (a frame's default indent is half an "x").
  lblReadingNo->setIndent(2);
  // From 120 to 1395 the counter lies over the row's caption (360 to 1215) and stops short of its
  // flow value at 1500.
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
  // Covers rows 5 to 9 and no others: it begins at 2520, below the fifth SET button's end at 2445,
  // and ends at 4305, below the last one's at 4155.
  place(fraCoverNegMatch, 240, 2520, 6135, 1785);
  fraCoverNegMatch->hide();

  btnZero7K4 = button(this, QStringLiteral("btnZero7K4"), QStringLiteral("ZERO 7K4"), uiFont(18, true));
  placeOnTab(btnZero7K4, 2340, 7410, 2535, 525);

  // Not hidden here, unlike the other cover, so the tab starts out covered. It reaches down to
  // 7935, where the ZERO button ends, and its instructions are its child and vanish with it.
  fraCoverMatchFlow = new QFrame(this);
  fraCoverMatchFlow->setObjectName(QStringLiteral("fraCoverMatchFlow"));
  fraCoverMatchFlow->setAutoFillBackground(true);
  fraCoverMatchFlow->setFrameShape(QFrame::StyledPanel);
  placeOnTab(fraCoverMatchFlow, 210, 480, 6795, 7455);
  Label15 = textPanel(fraCoverMatchFlow, QStringLiteral("Label15"), kLabel15Text, kPeach, uiFont(12, true));
  place(Label15, 660, 660, 5445, 2955);
  fraCoverMatchFlow->raise();

  connect(btnAbort, &QPushButton::clicked, this, &MatchTab::abortClicked);
  connect(btnZero7K4, &QPushButton::clicked, this, &MatchTab::zeroClicked);
  // The row is captured by value, since the loop variable is gone by the time a button is clicked.
  for (int i = 0; i < 10; ++i) connect(btnSet[i], &QPushButton::clicked, this, [this, i] { emit setClicked(i); });
  // The operator's choice of a row, also of the row already shown.
  connect(lstFlowTol, &QComboBox::activated, this, &MatchTab::toleranceClicked);
  connect(lst7K4Averages, &QComboBox::activated, this, &MatchTab::readingsClicked);
  describeForAssistiveTechnology();
  keepCoveredControlsOutOfReach();
}

// The ten rows of the match sequence: caption, the three values, SET.
void MatchTab::buildRows() {
  // The steps are uneven, so the tops are listed. The wider gap between the fifth and sixth rows,
  // 2190 to 2730, leaves room for the edge of fraCoverNegMatch.
  const int rowTops[10] = {1020, 1320, 1620, 1920, 2190, 2730, 3030, 3330, 3630, 3900};
  const int buttonTops[10] = {990, 1290, 1590, 1890, 2190, 2700, 3000, 3300, 3600, 3900};
  const QFont rowFont = uiFont(8.25, true);
  for (int i = 0; i < 10; ++i) {
    Label13[i] =
        label(Frame6, QStringLiteral("Label13_%1").arg(i), comms::tx::LinearTable::rowCaption(i), uiFont(8.25));
    place(Label13[i], 360, rowTops[i], 855, 225);
    auto valueLabel = [&](const QString& name, int left, int width) {
      auto* l = new ValueLabel(core::kClearedRow, Frame6);
      l->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
      l->setFont(rowFont);
      // ValueLabel measures and shortens the text as plain characters, so QLabel must not take a
      // value for rich text.
      l->setTextFormat(Qt::PlainText);
      // Holds for values that fit; ValueLabel draws a longer one from the left.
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

void MatchTab::describeForAssistiveTechnology() {
  // A list is named by the caption beside it.
  for (auto [control, caption] : {std::pair{lst7K4Averages, Label5}, std::pair{lstFlowTol, Label16}}) {
    control->setAccessibleName(caption->text());
    caption->setBuddy(control);
  }
  // SET is the same on ten buttons, so the point goes into the name. The value labels keep their
  // value as their text, and column and point go into the description.
  for (int i = 0; i < 10; ++i) {
    const QString point = Label13[i]->text();
    btnSet[i]->setAccessibleName(QStringLiteral("SET ") + point);
    strActFlow[i]->setAccessibleDescription(Label6->text() + QStringLiteral(", ") + point);
    strYBits[i]->setAccessibleDescription(Label11->text() + QStringLiteral(", ") + point);
    strXBits[i]->setAccessibleDescription(Label12->text() + QStringLiteral(", ") + point);
  }
  lblReadingNo->setAccessibleDescription(QStringLiteral("Reading in progress"));
}

// Runs last in the constructor, when the controls the filter looks up exist. The cover's Show
// event at the tab's first showing then applies the focus rules.
void MatchTab::keepCoveredControlsOutOfReach() {
  // The covers stop the mouse; these filters stop the keyboard from reaching
  // what a cover hides, so no match can start before the settings are read.
  fraCoverMatchFlow->installEventFilter(this);
  fraCoverNegMatch->installEventFilter(this);
}

bool MatchTab::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == fraCoverMatchFlow || watched == fraCoverNegMatch) &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // isHidden tells whether the cover itself was hidden. isVisible would also be false while
    // another tab is in front, and the covered controls would be released.
    const bool coverNeg = !fraCoverNegMatch->isHidden();
    const bool coverAll = !fraCoverMatchFlow->isHidden();
    for (QWidget* w : findChildren<QWidget*>()) {
      if (w == fraCoverMatchFlow || fraCoverMatchFlow->isAncestorOf(w)) continue;
      // The policy is stored the first time a control is met. Reading it again on a later pass
      // could find the NoFocus set here and lose the control's own policy for good.
      const QVariant own = w->property("ownFocusPolicy");
      if (!own.isValid()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        w->setProperty("ownFocusPolicy", int(w->focusPolicy()));
      }
      // For a control that is not a SET button, find returns the end, so the index is 10 and the
      // cover of the last five rows leaves it alone.
      const int index = int(std::find(btnSet.begin(), btnSet.end(), w) - btnSet.begin());
      const bool covered = coverAll || (coverNeg && index >= 5 && index < 10);
      w->setFocusPolicy(covered ? Qt::NoFocus : Qt::FocusPolicy(w->property("ownFocusPolicy").toInt()));
      // NoFocus stops new focus but does not take away focus already held, so a key press could
      // still reach the control.
      if (covered && w->hasFocus()) w->clearFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MatchTab::setModel(const core::Model* model) { model_ = model; }

// A change of the model, shown at once in its control. Painting is left to
// the event loop, which runs in the next exchange's wait.
void MatchTab::showChange(Field field, int index) {
  // Changes that arrive before setModel are dropped, not kept for later.
  if (!model_) return;
  switch (field) {
    case Field::RowFlow:
      // The index goes unchecked into the array, so the row fields need one from 0 to 9.
      strActFlow[size_t(index)]->setText(model_->text(field, index));
      break;
    case Field::RowY:
      strYBits[size_t(index)]->setText(model_->text(field, index));
      break;
    case Field::RowX:
      strXBits[size_t(index)]->setText(model_->text(field, index));
      break;
    case Field::Counter:
      lblReadingNo->setText(model_->text(field));
      break;
    case Field::MatchRun:
      showMatchRun(index);
      break;
    // This hides the message and ABORT again; the end of a run, row -1, takes away just the
    // counter.
    case Field::AbortShown:
      lblAbortMsg->setVisible(model_->flag(field));
      btnAbort->setVisible(model_->flag(field));
      break;
    case Field::MatchCovered:
      fraCoverMatchFlow->setVisible(model_->flag(field));
      break;
    case Field::NegativeCovered:
      fraCoverNegMatch->setVisible(model_->flag(field));
      break;
    default:
      break;
  }
}

// The counter and ABORT stand at the row being matched; -1 hides the
// counter.
void MatchTab::showMatchRun(int row) {
  if (row < 0) {
    lblReadingNo->setVisible(false);
    return;
  }
  // The row's flow label gives the position, so the counter follows a change in the row tables.
  // For row 0 at 1020 the message goes to 280 and ABORT to 600, which keeps ABORT inside the
  // message, and the message ends at 955, above the counter.
  setTop(lblReadingNo, top(strActFlow[size_t(row)]));
  lblReadingNo->setVisible(true);
  setTop(lblAbortMsg, top(lblReadingNo) - 740);
  setTop(btnAbort, top(lblReadingNo) - 420);
  lblAbortMsg->setVisible(true);
  btnAbort->setVisible(true);
  // The order matters: ABORT lies within the message's area and has to be raised after it to be
  // seen and clicked.
  lblReadingNo->raise();
  lblAbortMsg->raise();
  btnAbort->raise();
}

// Covers the tab without asking the model, so it works before setModel too; a later MatchCovered
// change can lift it.
void MatchTab::showCover() {
  fraCoverMatchFlow->setVisible(true);
  fraCoverMatchFlow->raise();
}

int MatchTab::readingsRow() const { return lst7K4Averages->currentIndex(); }
int MatchTab::readingsCount() const { return lst7K4Averages->count(); }
QString MatchTab::readingsText() const { return lst7K4Averages->currentText(); }
// Raises the list's activated signal, so readingsClicked goes out as after the operator's own
// choice; a caller that handles that signal must expect it.
bool MatchTab::chooseReadingsRow(int row) { return chooseRow(lst7K4Averages, row); }
int MatchTab::toleranceRow() const { return lstFlowTol->currentIndex(); }
QString MatchTab::toleranceText() const { return lstFlowTol->currentText(); }
bool MatchTab::chooseToleranceRow(int row) { return chooseRow(lstFlowTol, row); }

}  // namespace window
