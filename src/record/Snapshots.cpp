/*
 * Combines what reads and answered writes tell of the transmitter's registers, held as optional
 * texts where an empty one means not known. mergedSnapshot lays one snapshot over another, and
 * writtenTable builds a snapshot with nothing but table entries from a list of commands.
 */
#include "record/Snapshots.h"

#include <QRegularExpression>
#include <algorithm>

namespace record {

journal::TransmitterSnapshot mergedSnapshot(const journal::TransmitterSnapshot& older,
                                            const journal::TransmitterSnapshot& newer) {
  journal::TransmitterSnapshot s = older;
  auto take = [](std::optional<QString>& into, const std::optional<QString>& from) {
    if (from) into = from;
  };
  take(s.gain, newer.gain);
  take(s.pressureUnit, newer.pressureUnit);
  take(s.pressureDecimals, newer.pressureDecimals);
  take(s.dpLow, newer.dpLow);
  take(s.dpHigh, newer.dpHigh);
  take(s.displayDecimals, newer.displayDecimals);
  take(s.displayLow, newer.displayLow);
  take(s.displayHigh, newer.displayHigh);
  take(s.displayUnit, newer.displayUnit);
  take(s.rangeConstants, newer.rangeConstants);
  for (std::size_t i = 0; i < s.table.size(); ++i) take(s.table[i], newer.table[i]);
  return s;
}

bool anyEntry(const journal::TransmitterSnapshot& s) {
  return std::any_of(s.table.begin(), s.table.end(), [](const auto& e) { return e.has_value(); });
}

std::optional<journal::TransmitterSnapshot> writtenTable(const std::vector<journal::CommandSent>& commands) {
  // Anchored at both ends, so a command with a fraction or trailing text does not count as a table
  // write.
  static const QRegularExpression write(QStringLiteral("^!SE\\s+(\\d+)\\s+(-?\\d+)$"));
  journal::TransmitterSnapshot s;
  for (const auto& c : commands) {
    const auto m = write.match(c.command);
    const int reg = m.hasMatch() ? m.captured(1).toInt() : 0;
    // Registers 43 to 62 become entries 0 to 19: "!SE 48 -250" puts "-250" into table[5]. A later
    // write to the same register replaces the earlier one, and a command that does not match has
    // register 0 and falls out.
    if (c.answered && reg >= 43 && reg <= 62) s.table[reg - 43] = m.captured(2);
  }
  return anyEntry(s) ? std::optional(s) : std::nullopt;
}

}  // namespace record
