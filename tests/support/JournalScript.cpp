#include "support/JournalScript.h"

namespace journalscript {

core::journal::MatchSetup setupRow0(int readings) {
  core::journal::MatchSetup m;
  m.row = 0;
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
  s.set(tx::kRegGain, QStringLiteral("1"));
  s.set(tx::kRegPressureUnit, QStringLiteral("1"));
  s.set(tx::kRegPressureDecimals, QStringLiteral("2"));
  s.set(tx::kRegDpLow, QStringLiteral("0"));
  s.set(tx::kRegDpHigh, QStringLiteral("25000"));
  s.set(tx::kRegDisplayDecimals, QStringLiteral("0"));
  s.set(tx::kRegDisplayLow, QStringLiteral("0"));
  s.set(tx::kRegDisplayHigh, QStringLiteral("1000"));
  s.set(tx::kRegDisplayUnit, QStringLiteral("12"));
  s.set(tx::kRegRangeConstants, QStringLiteral("0"));
  for (std::size_t i = 0; i < table.size() && i < std::size_t(tx::kTableSize); ++i)
    s.set(tx::TableRegister(int(i)), QString::number(table[i]));
  return s;
}

void readSettings(core::journal::IJournal& j, const core::journal::TransmitterSnapshot& s, bool fullRead) {
  j.operationStarted(core::journal::Operation::ReadSettings);
  for (int i = 0; i < tx::kTableSize; ++i)
    if (const auto v = s.value(tx::TableRegister(i))) j.registerRead({tx::TableRegister(i), *v, *v});
  j.settingsRead(s, fullRead);
  j.operationEnded(core::journal::Outcome::Completed, QString());
}

}  // namespace journalscript
