#pragma once
// The "COMM Settings" tab: each instrument's instructions and the list of
// its port, the state of a port that went away, and "Use x1000 Readings".

#include <QWidget>

#include "core/InstrumentPorts.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace window {

class CommTab final : public QWidget {
  Q_OBJECT
 public:
  using Instrument = core::Instrument;

  explicit CommTab(QWidget* parent = nullptr);

  // The row chosen in the instrument's port list (COMn is the row + 1);
  // -1 when none.
  int portRow(Instrument instrument) const;
  // Selects a row from code; the list's click is raised as for the
  // operator's choice (form::chooseRow).
  bool choosePortRow(Instrument instrument, int row);
  // Shows a row again without a click: a choice that was refused.
  void showPortRow(Instrument instrument, int row);

  // Whether the instrument's port went away and came back by itself.
  void showPortLost(Instrument instrument, const QString& com, const QString& why);
  // The port is open on `device` (shown by its stable name where it has
  // one); `reopened`: again by itself, after its device came back.
  void showPortOpen(Instrument instrument, const QString& com, const QString& device, bool reopened);
  void clearPortState(Instrument instrument);

  bool timesThousand() const;

 signals:
  // A row of the instrument's port list was chosen (also the row shown).
  void portClicked(CommTab::Instrument instrument);

 private:
  QComboBox* list(Instrument instrument) const { return instrument == Instrument::Transmitter ? Comm7K4 : Comm9M2; }
  QLabel* state(Instrument instrument) const {
    return instrument == Instrument::Transmitter ? lblPortState7K4 : lblPortState9M2;
  }
  void describeForAssistiveTechnology();

  QGroupBox* Frame4 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* Comm7K4 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* Comm9M2 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* lblPortState7K4 = nullptr;
  QLabel* lblPortState9M2 = nullptr;
  QRadioButton* optTimesTen = nullptr;
};

}  // namespace window
