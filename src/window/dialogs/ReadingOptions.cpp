/*
 * Shows the choices for taking readings as check boxes and number fields, and keeps them in the
 * settings. The constructor fills the widgets from the store, and from then on each change by the
 * operator is written at once, so there is no OK or Cancel to wait for. options() builds a fresh
 * set from the widgets whenever it is asked. addReadingOptions() puts the box into a dialog that
 * is made once and shown again by a button on the tab.
 */
#include "window/dialogs/ReadingOptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/SettingsStore.h"
#include "window/record/RecordTab.h"

namespace window {

namespace {

// Only "1" counts as on; an empty or unknown text reads as off.
bool on(const QString& text) { return text.trimmed() == QLatin1String("1"); }

// A stored fraction within (0, 1], else the default.
double fraction(const QString& text, double defaultValue) {
  // Text that is no number, zero, negative values and anything above 1 give the default: "0.05" is
  // kept, while "1.5" and an empty text are not. A NaN fails both comparisons and so gives the
  // default too.
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && v > 0 && v <= 1 ? v : defaultValue;
}

}  // namespace

// Without a settings store the defaults apply, and store() below drops what it is given: the box
// still works, but its choices last only as long as the box does.
QString ReadingOptionsBox::stored(const QString& key, const QString& defaultValue) const {
  return settings_ ? settings_->value(common::keys::kApplication, common::keys::readings::kGroup, key, defaultValue)
                   : defaultValue;
}

void ReadingOptionsBox::store(const QString& key, const QString& value) {
  if (settings_) settings_->save(common::keys::kApplication, common::keys::readings::kGroup, key, value);
}

ReadingOptionsBox::ReadingOptionsBox(common::ISettingsStore* settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  // A default-made set supplies the starting times and limits, so they are defined in one place
  // and not repeated here.
  const core::ReadingOptions defaults;
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(6);
  layout->setVerticalSpacing(2);
  layout->setColumnStretch(4, 1);
  // The grid row in use, shared by both helpers below. A check box takes this row and its
  // explanation the next, hence the steps of 2; a number field belonging to a check box must be
  // added before the step, or it lands beside the next option.
  int line = 0;
  // Each option on a line of its own, what it does in a line below it.
  const auto check = [&](QCheckBox*& box, const char* name, const QString& caption, const QString& key,
                         const QString& tip) {
    box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    // Set before the signal is connected, so that loading a value does not write it straight back.
    box->setChecked(on(stored(key, QStringLiteral("0"))));
    // The key is captured by value, because the connection outlives the constructor and its
    // arguments.
    connect(box, &QCheckBox::toggled, this,
            [this, key](bool c) { store(key, c ? QStringLiteral("1") : QStringLiteral("0")); });
    layout->addWidget(box, line, 0);
    auto* what = new QLabel(tip, this);
    what->setWordWrap(true);
    what->setContentsMargins(20, 0, 0, 8);
    what->setForegroundRole(QPalette::PlaceholderText);  // a secondary text
    // The explanation spans all five columns, the stretching last one included, so that it wraps
    // at the width of the box rather than at that of the check box.
    layout->addWidget(what, line + 1, 0, 1, 5);
  };
  const auto seconds = [&](QDoubleSpinBox*& spin, const char* name, double lo, double hi, const QString& key,
                           double defaultValue, const QString& accessible, int column) {
    spin = new QDoubleSpinBox(this);
    spin->setObjectName(QLatin1String(name));
    spin->setDecimals(1);
    // The range comes before the value, because a spin box clamps what it is given to the range it
    // has at that moment.
    spin->setRange(lo, hi);
    spin->setSuffix(QStringLiteral(" s"));
    spin->setAccessibleName(accessible);
    bool ok = false;
    const double v = stored(key, QString::number(defaultValue)).toDouble(&ok);
    // A stored value outside the range is replaced by the default, not pulled to the nearest
    // limit: with 0.5 to 600 allowed, a stored 700 gives the default and not 600. Text and number
    // are converted with "." as the decimal point whatever the computer's language, so a stored
    // value reads the same on the next start.
    spin->setValue(ok && v >= lo && v <= hi ? v : defaultValue);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, key](double v) { store(key, QString::number(v)); });
    layout->addWidget(spin, line, column);
  };
  check(chkBothAtOnce, "chkBothAtOnce", tr("Read both instruments at &once"), common::keys::readings::kBothAtOnce,
        tr("Each reading sends the meter's and the transmitter's requests together, so the pair refers to the same "
           "moment and a reading takes the longer exchange, not both one after the other."));
  line += 2;
  check(chkWaitSteady, "chkWaitSteady", tr("Wait for a &steady flow over"), common::keys::readings::kWaitSteady,
        tr("After OK the meter is read until the flow is inside the point's window and steady over the "
           "observation time; only then are the readings counted."));
  seconds(spnSteadySeconds, "spnSteadySeconds", 0.5, 600, common::keys::readings::kObservation,
          defaults.observationSeconds, tr("Observation time of a steady flow"), 1);
  layout->addWidget(new QLabel(tr("at most"), this), line, 2);
  seconds(spnSteadyTimeout, "spnSteadyTimeout", 1, 3600, common::keys::readings::kTimeout, defaults.timeoutSeconds,
          tr("Longest wait for a steady flow"), 3);
  line += 2;
  check(chkSteadyGate, "chkSteadyGate", tr("Count from a settled &flow"), common::keys::readings::kSteadyGate,
        tr("After OK every reading takes both instruments, and the readings count from the first one that the "
           "flow's settling can no longer bias by a tenth of the point's standard uncertainty, as the readings "
           "themselves show it (instead of the observation time above; the time-out holds)."));
  line += 2;
  check(chkTargetU, "chkTargetU", tr("N for a &target U of"), common::keys::readings::kTarget,
        tr("Instead of the chosen number of readings: after the first five, the budget estimates the N that gives "
           "the point this expanded uncertainty; the readings stop there (at most the list's largest N)."));
  seconds(spnTargetU, "spnTargetU", 0.001, 10, common::keys::readings::kTargetFs, 0.1,
          tr("Target expanded uncertainty"), 1);
  spnTargetU->setDecimals(3);
  // The helper labels its fields in seconds; this one holds a percentage of full scale.
  spnTargetU->setSuffix(tr(" % FS"));
  {
    bool ok = false;
    const double v = stored(common::keys::readings::kTargetFs, QStringLiteral("0.1")).toDouble(&ok);
    spnTargetU->setValue(ok && v >= 0.001 && v <= 10 ? v : 0.1);
  }
  // These two limits have no widget. They are read once, here, so a change made in the settings
  // afterwards takes effect only when a new box is built.
  sdLimit_ = fraction(stored(common::keys::readings::kSdLimit, QString()), defaults.sdLimit);
  driftLimit_ = fraction(stored(common::keys::readings::kDriftLimit, QString()), defaults.driftLimit);
}

// A copy of the choices at the time of the call: later clicks do not reach a set already handed
// out. The times are passed on even while their check box is off, so the flags have to be looked
// at first.
core::ReadingOptions ReadingOptionsBox::options() const {
  core::ReadingOptions o;
  o.bothAtOnce = chkBothAtOnce->isChecked();
  o.waitSteady = chkWaitSteady->isChecked();
  o.steadyGate = chkSteadyGate->isChecked();
  o.observationSeconds = spnSteadySeconds->value();
  o.timeoutSeconds = spnSteadyTimeout->value();
  o.sdLimit = sdLimit_;
  o.driftLimit = driftLimit_;
  // The target is set only while its box is ticked; otherwise the field keeps its default,
  // whatever number the spin box shows.
  if (chkTargetU->isChecked()) o.targetUFs = spnTargetU->value();
  return o;
}

// The dialog belongs to the given window and the box to the dialog, so the caller must not delete
// the returned pointer, nor use it once that window is gone.
ReadingOptionsBox* addReadingOptions(RecordTab& tab, common::ISettingsStore* settings, QWidget* window) {
  auto* dialog = new QDialog(window);
  dialog->setObjectName(QStringLiteral("dlgReadingOptions"));
  dialog->setWindowTitle(QObject::tr("Reading options"));
  auto* layout = new QVBoxLayout(dialog);
  auto* box = new ReadingOptionsBox(settings, dialog);
  box->setObjectName(QStringLiteral("readingOptions"));
  layout->addWidget(box);
  auto* note = new QLabel(QObject::tr("For every match and verification, from the next run on. Each option is off "
                                      "until turned on, and is kept for the next start; with all off a run takes "
                                      "its readings one after the other, as soon as OK is clicked."),
                          dialog);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // A Close button reports itself as a rejection, so this is the signal to connect. Closing merely
  // hides the dialog; the widgets live on, and options() keeps answering from them.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->resize(520, dialog->sizeHint().height());
  QPushButton* open = tab.addViewButton(QStringLiteral("btnReadingOptions"), QObject::tr("Reading options\u2026"));
  open->setToolTip(
      QObject::tr("How a point's readings are taken: both instruments at once, a steady flow first, "
                  "N for a target uncertainty"));
  // The dialog is not modal and may already be open behind another window. show() alone would then
  // change nothing visible, so it is also raised and given the focus.
  QObject::connect(open, &QPushButton::clicked, dialog, [dialog] {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  });
  return box;
}

}  // namespace window
