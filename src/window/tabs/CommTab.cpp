/*
 * Builds the port settings tab and shows what becomes of each port. A choice in a list leaves as
 * portClicked, and the owner answers through showPortRow, showPortOpen, showPortLost or
 * clearPortState; the tab opens no port itself. The two instruments share their code: list() and
 * state() pick the control, so a method need not know which one it serves.
 */
#include "window/tabs/CommTab.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTime>
#include <tuple>

#include "link/PortMap.h"
#include "window/shared/FormControls.h"
#include "window/tabs/InstructionTexts.h"

namespace window {

using namespace form;

CommTab::CommTab(QWidget* parent) : QWidget(parent) {
  const QFont bold975 = uiFont(9.75, true);
  const QStringList ports = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                             QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                             QStringLiteral("COM7"), QStringLiteral("COM8")};

  // Each instrument's frame: its instructions, and the list of its port.
  const auto portFrame = [&](QGroupBox*& box, QLabel*& panel, QLabel*& caption, QComboBox*& list,
                             const QString& instrument, const char* const names[4], const QString& text, int top,
                             int height, int panelHeight) {
    // The pointers come in by reference, so these assignments set the tab's own members; what is
    // built later, such as the state labels, relies on them.
    box = frame(this, QString::fromLatin1(names[0]), instrument);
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
  // Panel heights are the frame's less 450 twips: 3705 gives 3255, and 3345 gives 2895. A change
  // of one height needs the other changed with it.
  portFrame(Frame4, Label3, Label4, Comm7K4, QStringLiteral("VKR7K4"), names7K4, kLabel3Text, 630, 3705, 3255);
  portFrame(Frame1, Label1, Label2, Comm9M2, QStringLiteral("VKR9M2"), names9M2, kLabel1Text, 4590, 3345, 2895);
  Label17 = label(Frame1, QStringLiteral("Label17"), QStringLiteral("For High flow elements:"), uiFont(8.25));
  place(Label17, 3660, 2280, 2850, 255);
  optTimesTen = new QRadioButton(QStringLiteral("Use x1000 Readings"), Frame1);
  optTimesTen->setObjectName(QStringLiteral("optTimesTen"));
  // The only option of its group: once chosen it stays chosen.
  (new QButtonGroup(this))->addButton(optTimesTen);
  place(optTimesTen, 3660, 2580, 2850, 285);
  // The meter's state label is lower because Label17 stands below it: 1650 + 600 ends at 2250,
  // just above 2280. The transmitter's frame has nothing there and allows 900.
  for (auto [state, box, name, height] : {std::tuple{&lblPortState7K4, Frame4, "lblPortState7K4", 900},
                                          std::tuple{&lblPortState9M2, Frame1, "lblPortState9M2", 600}}) {
    *state = label(box, QString::fromLatin1(name), QString(), uiFont(8.25));
    (*state)->setWordWrap(true);
    place(*state, 3660, 1650, 2850, height);
  }

  // The operator's choice of a row, also of the row already shown.
  connect(Comm7K4, &QComboBox::activated, this, [this] { emit portClicked(Instrument::Transmitter); });
  connect(Comm9M2, &QComboBox::activated, this, [this] { emit portClicked(Instrument::Meter); });
  describeForAssistiveTechnology();
}

// Copies the captions' texts once, so it has to run after the controls are made, and a caption
// changed later would need it again.
void CommTab::describeForAssistiveTechnology() {
  // A list is named by the caption beside it.
  for (auto [control, caption] : {std::pair{Comm7K4, Label4}, std::pair{Comm9M2, Label2}}) {
    control->setAccessibleName(caption->text());
    caption->setBuddy(control);
  }
  // The option's own text already names it; the label above adds when it applies.
  optTimesTen->setAccessibleDescription(Label17->text());
}

int CommTab::portRow(Instrument instrument) const { return list(instrument)->currentIndex(); }

bool CommTab::choosePortRow(Instrument instrument, int row) { return chooseRow(list(instrument), row); }

// setCurrentIndex does not raise activated, so portClicked is not emitted and a refused choice
// cannot start a second attempt. A row outside the list clears the selection: with eight ports,
// row 8 becomes -1.
void CommTab::showPortRow(Instrument instrument, int row) {
  QComboBox* l = list(instrument);
  l->setCurrentIndex(row >= 0 && row < l->count() ? row : -1);
}

void CommTab::showPortLost(Instrument instrument, const QString& com, const QString& why) {
  QLabel* s = state(instrument);
  s->setText(tr("%1 went away; it opens again by itself when the device is back.").arg(com));
  s->setToolTip(why);
  s->setStyleSheet(QStringLiteral("color: #b00000;"));
}

void CommTab::showPortOpen(Instrument instrument, const QString& com, const QString& device, bool reopened) {
  QLabel* s = state(instrument);
  // Takes off the red that showPortLost set; without this the good news would be shown in the
  // colour of the loss.
  s->setStyleSheet(QString());
  s->setToolTip(device);
  // The adapter's stable name, where the port was opened by one.
  const QString as = comms::IsStableName(device) ? QFileInfo(device).fileName() : QString();
  // On a first opening a plain device name needs no remark, so the text is emptied, which also
  // removes an earlier loss message.
  if (!reopened) {
    s->setText(as.isEmpty() ? QString() : tr("%1 is %2.").arg(com, as));
    return;
  }
  // The time is fixed when the message is made and tells when the port came back, not how long it
  // has been open.
  const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  s->setText(as.isEmpty() ? tr("%1 is back: opened again at %2.").arg(com, at)
                          : tr("%1 is back: opened again at %2 as %3.").arg(com, at, as));
}

void CommTab::clearPortState(Instrument instrument) { state(instrument)->clear(); }

bool CommTab::timesThousand() const { return optTimesTen->isChecked(); }

}  // namespace window
