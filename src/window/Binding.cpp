// The window bound to the station: the model's changes shown in the
// controls, the operator's answers and inputs handed to the operations.

#include "window/Binding.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVariant>
#include <algorithm>

#include "window/FrmMain.h"
#include "window/ReadingOptions.h"
#include "window/SettlingView.h"
#include "window/VerifyTab.h"

using Field = core::Model::Field;

bool WindowBinding::show(const core::Message& m) { return w_.MsgBox(m.prompt, m.buttons, m.title, m.detail); }

int WindowBinding::modelRow() const { return w_.cbo7K4Model->currentIndex(); }
bool WindowBinding::lhzScale() const { return w_.optScaleType[0]->isChecked(); }
QString WindowBinding::fullScaleText() const { return w_.txtFsdFlow->text(); }
int WindowBinding::decimalsRow() const { return w_.cboDecPoint->currentIndex(); }
int WindowBinding::unitRow() const { return w_.cboFlowUnits->currentIndex(); }
int WindowBinding::readingsRow() const { return w_.lst7K4Averages->currentIndex(); }
int WindowBinding::toleranceRow() const { return w_.lstFlowTol->currentIndex(); }
QString WindowBinding::toleranceText() const { return w_.lstFlowTol->currentText(); }
bool WindowBinding::timesThousand() const { return w_.optTimesTen->isChecked(); }
int WindowBinding::permissibleErrorRow() const { return w_.verifyTab->permissibleErrorRow(); }
QString WindowBinding::permissibleErrorText() const { return w_.verifyTab->permissibleErrorText(); }
core::ReadingOptions WindowBinding::readingOptions() const {
  core::ReadingOptions o = w_.readingOptions->options();
  o.largestN = w_.lst7K4Averages->count();  // N is the row + 1
  return o;
}

void WindowBinding::setModelRow(int row) { w_.setListIndex(w_.cbo7K4Model, row); }
void WindowBinding::setLhzScale(bool lhz) {
  // In the exclusive group the second option's setting is what clears the
  // first on the CZ scale.
  w_.optScaleType[0]->setChecked(lhz);
  w_.optScaleType[1]->setChecked(!lhz);
}
void WindowBinding::setFullScaleText(const QString& text) { w_.showFullScaleFlow(text); }
void WindowBinding::setUnitRow(int row) { w_.setListIndex(w_.cboFlowUnits, row); }
void WindowBinding::setDecimalsRow(int row) { w_.setListIndex(w_.cboDecPoint, row); }

void FrmMain::bindToTheModel() {
  connect(&station_->model(), &core::Model::changed, this, &FrmMain::showChange);
  settlingView = new SettlingView(this);
  connect(&station_->model(), &core::Model::settlingChanged, this,
          [this] { settlingView->show(station_->model().settling()); });
}

// A change of the model, shown at once in its control. Painting is left to
// the event loop, which runs in the next exchange's wait.
void FrmMain::showChange(Field field, int index) {
  const core::Model& m = station_->model();
  QLabel* const values[] = {dblGain, dblDP_LO, dblDP_HI, dblDISP_LO, dblDISP_HI, strDISP_UN};
  switch (field) {
    case Field::Gain:
    case Field::DpLow:
    case Field::DpHigh:
    case Field::DisplayLow:
    case Field::DisplayHigh:
    case Field::DisplayUnit:
      values[int(field) - int(Field::Gain)]->setText(m.text(field));
      break;
    case Field::Table:
      LinBits[size_t(index)]->setText(m.text(field, index));
      break;
    case Field::RowFlow:
      strActFlow[size_t(index)]->setText(m.text(field, index));
      break;
    case Field::RowY:
      strYBits[size_t(index)]->setText(m.text(field, index));
      break;
    case Field::RowX:
      strXBits[size_t(index)]->setText(m.text(field, index));
      break;
    case Field::ReadProgress:
      showProgress(pbaGet7K4, m.value(field));
      break;
    case Field::PresetProgress:
      showProgress(pbaPreset7K4, m.value(field));
      break;
    case Field::ResetProgress:
      showProgress(pbaResetLin, m.value(field));
      break;
    case Field::Counter:
      lblReadingNo->setText(m.text(field));
      break;
    case Field::MatchRun:
      showMatchRun(index);
      break;
    case Field::AbortShown:
      lblAbortMsg->setVisible(m.flag(field));
      btnAbort->setVisible(m.flag(field));
      break;
    case Field::MatchCovered:
      fraCoverMatchFlow->setVisible(m.flag(field));
      break;
    case Field::NegativeCovered:
      fraCoverNegMatch->setVisible(m.flag(field));
      verifyTab->showChange(field, index);
      break;
    case Field::VerifyCounter:
    case Field::VerifyRun:
    case Field::VerifyFlow:
    case Field::VerifyIndicated:
      verifyTab->showChange(field, index);
      break;
    case Field::PresetPanel:
      for (QWidget* c : std::initializer_list<QWidget*>{
               lbl7K4Model, cbo7K4Model, lblFsdFlow, txtFsdFlow, optScaleType[0], optScaleType[1], lblFlowUnits,
               cboFlowUnits, lblDecPoint, cboDecPoint, btnPreset7K4, pbaPreset7K4, fraPreset7K4})
        c->setEnabled(m.flag(field));
      break;
  }
}

namespace {

// How often a progress bar is painted at most while it runs. A paint of the
// bar costs more than the rest of a register's work together; five a second
// still show it moving.
constexpr int kBarPaintMs = 200;

// Holds a progress bar's paints back: its value is set at once, its picture
// follows in the event loop (the next exchange's wait), no sooner than
// kBarPaintMs after its last paint. A bar paints itself at once when its
// value changes, which would hold up the next command by the time the paint
// takes; updates are off while a paint is held.
class BarPaints final : public QObject {
 public:
  explicit BarPaints(QProgressBar* bar) : QObject(bar), bar_(bar) {
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] { bar_->setUpdatesEnabled(true); });  // and so paints
    bar->installEventFilter(this);
  }
  static BarPaints& of(QProgressBar* bar) {
    if (auto* p = bar->property(kKey).value<QObject*>()) return *static_cast<BarPaints*>(p);
    auto* p = new BarPaints(bar);
    bar->setProperty(kKey, QVariant::fromValue<QObject*>(p));
    return *p;
  }
  void show(int value) {
    if (!held_.isActive()) {
      if (!bar_->updatesEnabled()) {  // off for another reason: not ours to turn on
        bar_->setValue(value);
        return;
      }
      bar_->setUpdatesEnabled(false);
      const qint64 since = painted_.isValid() ? painted_.elapsed() : kBarPaintMs;
      held_.start(int(std::max<qint64>(0, kBarPaintMs - since)));
    }
    bar_->setValue(value);
  }

 private:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted_.start();
    return false;
  }
  static constexpr const char* kKey = "vkrBarPaints";
  QProgressBar* bar_;
  QTimer held_;
  QElapsedTimer painted_;
};

}  // namespace

void FrmMain::showProgress(QProgressBar* bar, int value) { BarPaints::of(bar).show(value); }

// The counter and ABORT stand at the row being matched; -1 hides the
// counter.
void FrmMain::showMatchRun(int row) {
  if (row < 0) {
    lblReadingNo->setVisible(false);
    return;
  }
  setTop(lblReadingNo, Top(strActFlow[size_t(row)]));
  lblReadingNo->setVisible(true);
  setTop(lblAbortMsg, Top(lblReadingNo) - 740);
  setTop(btnAbort, Top(lblReadingNo) - 420);
  lblAbortMsg->setVisible(true);
  btnAbort->setVisible(true);
  lblReadingNo->raise();
  lblAbortMsg->raise();
  btnAbort->raise();
}
