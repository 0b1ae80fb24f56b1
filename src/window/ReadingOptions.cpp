/*
 * Loads one checkbox's state from the settings store, writes it back on each toggle and hands it
 * out as a core::ReadingOptions. The checkbox itself holds the state, and options() reads it at
 * call time.
 */
#include "window/ReadingOptions.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "window/SettingsStore.h"

namespace {
// Only "1" counts as on, with blanks around it ignored; "true" or an empty text reads as off.
bool on(const QString& text) { return text.trimmed() == QLatin1String("1"); }
}  // namespace

ReadingOptionsBox::ReadingOptionsBox(ISettingsStore* settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  chkBothAtOnce = new QCheckBox(tr("Read both instruments at &once"), this);
  chkBothAtOnce->setObjectName(QStringLiteral("chkBothAtOnce"));
  chkBothAtOnce->setToolTip(
      tr("Each reading sends the meter's and the transmitter's requests together, so the pair refers to the same "
         "moment and a reading takes the longer exchange, not both one after the other."));
  chkBothAtOnce->setAccessibleName(tr("Read both instruments at once"));
  // Set before toggled is connected, so loading does not write the value back. Without a store the
  // box starts unchecked and nothing is kept.
  if (settings_)
    chkBothAtOnce->setChecked(
        on(settings_->GetSetting(kApplicationTitle, readingkeys::kGroup, readingkeys::kBothAtOnce, QStringLiteral("0"))));
  connect(chkBothAtOnce, &QCheckBox::toggled, this, [this](bool checked) {
    if (settings_)
      settings_->SaveSetting(kApplicationTitle, readingkeys::kGroup, readingkeys::kBothAtOnce,
                             checked ? QStringLiteral("1") : QStringLiteral("0"));
  });
  layout->addWidget(chkBothAtOnce);
}

core::ReadingOptions ReadingOptionsBox::options() const {
  core::ReadingOptions o;
  o.bothAtOnce = chkBothAtOnce->isChecked();
  return o;
}
