/*
 * Builds a fixed match setup and a transmitter snapshot, and plays a settings read into a journal
 * in the order start, registers, settings, end.
 */
#include "support/JournalScript.h"

namespace journalscript {

using comms::tx::LinearTable;

core::journal::MatchSetup setupRow0(int readings) {
  core::journal::MatchSetup m;
  m.row = 0;
  // 20 % of the full scale 1000 is 200, and the tolerance of 1.0 % is 10 on either side: 190 to
  // 210.
  m.percent = 20;
  m.lowerLimit = 190;
  m.upperLimit = 210;
  m.readings = readings;
  m.tolerance = QStringLiteral("1.0%");
  m.fullScale = 1000;
  m.units = QStringLiteral("ltr/min");
  return m;
}

core::journal::TransmitterSnapshot snapshot(const std::vector<int>& table) {
  core::journal::TransmitterSnapshot s;
  s.set(comms::tx::kRegGain, QStringLiteral("1"));
  s.set(comms::tx::kRegPressureUnit, QStringLiteral("1"));
  s.set(comms::tx::kRegPressureDecimals, QStringLiteral("2"));
  s.set(comms::tx::kRegDpLow, QStringLiteral("0"));
  s.set(comms::tx::kRegDpHigh, QStringLiteral("25000"));
  s.set(comms::tx::kRegDisplayDecimals, QStringLiteral("0"));
  s.set(comms::tx::kRegDisplayLow, QStringLiteral("0"));
  s.set(comms::tx::kRegDisplayHigh, QStringLiteral("1000"));
  s.set(comms::tx::kRegDisplayUnit, QStringLiteral("12"));
  s.set(comms::tx::kRegRangeConstants, QStringLiteral("0"));
  // A short table leaves the remaining registers unset, and entries beyond kSize are dropped.
  for (std::size_t i = 0; i < table.size() && i < std::size_t(LinearTable::kSize); ++i)
    s.set(LinearTable::registerAt(int(i)), QString::number(table[i]));
  return s;
}

void readSettings(core::journal::IJournal& j, const core::journal::TransmitterSnapshot& s, bool fullRead) {
  j.operationStarted(core::journal::Operation::ReadSettings);
  // Only the linear table's registers are reported one by one, and only those the snapshot holds;
  // the configuration registers reach the journal through settingsRead alone.
  for (int i = 0; i < LinearTable::kSize; ++i)
    if (const auto v = s.value(LinearTable::registerAt(i))) j.registerRead({LinearTable::registerAt(i), *v, *v});
  j.settingsRead(s, fullRead);
  j.operationEnded(core::journal::Outcome::Completed, QString());
}

}  // namespace journalscript
