/*
 * Answers each question an operation asks by reading the tab or box that holds the value at the
 * moment of the call, so nothing is cached here. Each pointer in s_ is tested first: without a
 * source a row is -1, a text is empty, a flag is false, and a setter does nothing. Calls are
 * therefore valid before attach() and after detach().
 */
#include "window/Binding.h"

#include "window/dialogs/ReadingOptions.h"
#include "window/tabs/CommTab.h"
#include "window/tabs/MatchTab.h"
#include "window/tabs/SettingsTab.h"
#include "window/tabs/VerifyTab.h"

namespace window {

// An empty std::function would throw when called, so it is tested first. The answer is then false,
// the same as a cancelled box.
bool Binding::show(const core::Message& m) { return s_.messages && s_.messages(m); }

int Binding::modelRow() const { return s_.settings ? s_.settings->modelRow() : -1; }
bool Binding::lhzScale() const { return s_.settings && s_.settings->lhzScale(); }
QString Binding::fullScaleText() const { return s_.settings ? s_.settings->fullScaleText() : QString(); }
int Binding::decimalsRow() const { return s_.settings ? s_.settings->decimalsRow() : -1; }
int Binding::unitRow() const { return s_.settings ? s_.settings->unitRow() : -1; }
int Binding::readingsRow() const { return s_.match ? s_.match->readingsRow() : -1; }
int Binding::toleranceRow() const { return s_.match ? s_.match->toleranceRow() : -1; }
QString Binding::toleranceText() const { return s_.match ? s_.match->toleranceText() : QString(); }
bool Binding::timesThousand() const { return s_.comm && s_.comm->timesThousand(); }
int Binding::permissibleErrorRow() const { return s_.verify ? s_.verify->permissibleErrorRow() : -1; }
QString Binding::permissibleErrorText() const { return s_.verify ? s_.verify->permissibleErrorText() : QString(); }
core::ReadingOptions Binding::readingOptions() const {
  // A copy, so the count from the match tab can replace largestN without changing the box's own
  // options.
  core::ReadingOptions o = s_.readingOptions ? s_.readingOptions->options() : core::ReadingOptions{};
  if (s_.match) o.largestN = s_.match->readingsCount();  // N is the row + 1
  return o;
}

void Binding::setModelRow(int row) {
  if (s_.settings) s_.settings->setModelRow(row);
}
void Binding::setLhzScale(bool lhz) {
  if (s_.settings) s_.settings->setLhzScale(lhz);
}
void Binding::setFullScaleText(const QString& text) {
  if (s_.settings) s_.settings->setFullScaleText(text);
}
void Binding::setUnitRow(int row) {
  if (s_.settings) s_.settings->setUnitRow(row);
}
void Binding::setDecimalsRow(int row) {
  if (s_.settings) s_.settings->setDecimalsRow(row);
}

}  // namespace window
