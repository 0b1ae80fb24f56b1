#include "support/JournalScript.h"

namespace journalscript {

journal::MatchSetup setupRow0(int readings) {
  journal::MatchSetup m;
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

journal::TransmitterSnapshot snapshot(const std::vector<int>& table) {
  journal::TransmitterSnapshot s;
  s.gain = QStringLiteral("1");
  s.pressureUnit = QStringLiteral("1");
  s.pressureDecimals = QStringLiteral("2");
  s.dpLow = QStringLiteral("0");
  s.dpHigh = QStringLiteral("25000");
  s.displayDecimals = QStringLiteral("0");
  s.displayLow = QStringLiteral("0");
  s.displayHigh = QStringLiteral("1000");
  s.displayUnit = QStringLiteral("12");
  s.rangeConstants = QStringLiteral("0");
  for (std::size_t i = 0; i < table.size() && i < s.table.size(); ++i) s.table[i] = QString::number(table[i]);
  return s;
}

void readSettings(journal::IJournal& j, const journal::TransmitterSnapshot& s, bool fullRead) {
  j.operationStarted(journal::Operation::ReadSettings);
  for (std::size_t i = 0; i < s.table.size(); ++i)
    if (s.table[i]) j.registerRead({static_cast<int>(43 + i), *s.table[i], *s.table[i]});
  j.settingsRead(s, fullRead);
  j.operationEnded(journal::Outcome::Completed, QString());
}

}  // namespace journalscript
