/*
 * Turns the raw register texts of a transmitter snapshot into the strings and numbers a reader is
 * shown. describeSettings fills one SettingsText from one snapshot; the pressure and the display
 * side each work out their decimals first, because a count has no size without them. A register
 * that was not read adds nothing to the result, while several that were read but do not decode are
 * shown as received. describeAsLeft starts from the session's asLeft snapshot and lays the written
 * values that pointRows found over its table.
 */
#include "record/SettingsText.h"

#include "common/Numbers.h"
#include "link/TransmitterCommands.h"
#include "record/Points.h"

namespace record {

namespace {

// What a register held that could not be decoded: shown as received, so
// the reader sees the fault rather than a made-up number.
QString unreadable(const QString& received) { return QStringLiteral("unreadable (\"%1\")").arg(received.trimmed()); }

// The index is checked against the size of dpUnits here, so the caller can use at() with it. A
// register not read, not decodable or out of range all give nullopt.
std::optional<int> pressureUnit(const journal::TransmitterSnapshot& s, const Lookups& lookups) {
  if (!s.pressureUnit) return std::nullopt;
  const std::optional<qint16> u = tx::DecodeIndex(*s.pressureUnit);
  if (!u || *u < 0 || *u >= lookups.dpUnits.size()) return std::nullopt;
  return *u;
}

// The packed register value yields decimals only together with a unit index, so an unknown unit
// means unknown decimals even when the register was read.
std::optional<int> pressureDecimals(const journal::TransmitterSnapshot& s, std::optional<int> unit) {
  if (!unit || !s.pressureDecimals) return std::nullopt;
  const std::optional<qint32> packed = tx::DecodePackedDecimals(*s.pressureDecimals);
  if (!packed) return std::nullopt;
  return tx::PressureDecimals(*packed, *unit);
}

// Only 0 to 15 is accepted as a number of decimals; anything else counts as undecodable.
std::optional<int> displayDecimals(const journal::TransmitterSnapshot& s) {
  if (!s.displayDecimals) return std::nullopt;
  const std::optional<qint16> p = tx::DecodeDisplayDecimals(*s.displayDecimals);
  if (!p || *p < 0 || *p > 15) return std::nullopt;
  return *p;
}

// One end of the DP range: "-50 Pa", or what was received.
std::optional<QString> dpEnd(const std::optional<QString>& reg, std::optional<int> d, const QString& unit) {
  if (!reg) return std::nullopt;
  const std::optional<double> count = tx::DecodeDpCount(*reg);
  // Checked before the decimals: a count that does not decode is reported even when they are
  // unknown. A good count without decimals gives nothing, since its decimal point could not be
  // placed.
  if (!count) return unreadable(*reg);
  if (!d) return std::nullopt;
  return num::General(tx::Scaled(*count, *d)) + QLatin1Char(' ') + unit;
}

// One known end is enough for a range; the other is then shown as a dash. Only when both are
// absent is there no text.
std::optional<QString> range(const std::optional<QString>& low, const std::optional<QString>& high) {
  if (!low && !high) return std::nullopt;
  const QString missing = QStringLiteral("\u2014");
  return low.value_or(missing) + QStringLiteral(" .. ") + high.value_or(missing);
}

void describeDp(const journal::TransmitterSnapshot& s, const Lookups& lookups, SettingsText& out) {
  const std::optional<int> u = pressureUnit(s, lookups);
  const std::optional<int> d = pressureDecimals(s, u);
  const QString unit = u ? lookups.dpUnits.at(*u) : QString();
  out.dpRange = range(dpEnd(s.dpLow, d, unit), dpEnd(s.dpHigh, d, unit));
  if (s.dpLow) {
    // The raw count is compared, not the scaled value, so the scale type is known even when unit
    // or decimals are not.
    if (const std::optional<double> low = tx::DecodeDpCount(*s.dpLow))
      out.scaleType = *low == 0 ? QStringLiteral("LHZ") : QStringLiteral("CZ");
  }
  if (s.rangeConstants && d) {
    const double r = tx::Scaled(tx::DecodeRangeCount(*s.rangeConstants), *d);
    // Decimals exist only with a valid unit, so the unit text is set here. A row beyond the end of
    // modelNames falls back to the range itself as the name.
    const std::optional<int> row = tx::IdentifyRangeModel(r);
    if (row && *row < lookups.modelNames.size())
      out.rangeModel = lookups.modelNames.at(*row);
    else if (row)
      out.rangeModel = QStringLiteral("%1 %2").arg(num::General(r), unit);
    else
      out.rangeModel = QStringLiteral("none of the list (range %1 %2)").arg(num::General(r), unit);
  }
}

void describeDisplay(const journal::TransmitterSnapshot& s, const Lookups& lookups, SettingsText& out) {
  const std::optional<int> p = displayDecimals(s);
  if (s.displayDecimals) out.decimals = p ? QString::number(*p) : unreadable(*s.displayDecimals);
  auto end = [&](const std::optional<QString>& reg) -> std::optional<QString> {
    // Without valid decimals both ends stay empty, and so does the whole display range.
    if (!reg || !p) return std::nullopt;
    return num::General(tx::Scaled(tx::DecodeDisplayCount(*reg), *p));
  };
  out.displayRange = range(end(s.displayLow), end(s.displayHigh));
  if (s.displayHigh && p) out.fullScale = tx::Scaled(tx::DecodeDisplayCount(*s.displayHigh), *p);
  if (s.displayUnit) {
    const std::optional<qint16> f = tx::DecodeIndex(*s.displayUnit);
    out.displayUnits =
        f && *f >= 0 && *f < lookups.flowUnits.size() ? lookups.flowUnits.at(*f) : unreadable(*s.displayUnit);
  }
}

}  // namespace

SettingsText describeSettings(const journal::TransmitterSnapshot& s, const Lookups& lookups) {
  SettingsText out;
  if (s.gain) out.gain = num::Fixed4Grouped(tx::DecodeGain(*s.gain));
  describeDp(s, lookups, out);
  describeDisplay(s, lookups, out);
  for (int i = 0; i < tx::kTableSize; ++i) {
    const std::optional<QString>& reg = s.table[size_t(i)];
    if (!reg) continue;
    // The three tables share one index. An entry that does not decode keeps an empty number beside
    // its "unreadable" text.
    out.table[size_t(i)] = tx::DecodeTableValue(*reg);
    out.tableText[size_t(i)] = out.table[size_t(i)] ? num::General(*out.table[size_t(i)]) : unreadable(*reg);
  }
  return out;
}

LeftTable describeAsLeft(const SessionRecord& session, const Lookups& lookups) {
  LeftTable left;
  if (session.asLeft) left.text = describeSettings(*session.asLeft, lookups);
  for (const PointRow& p : pointRows(session)) {
    // The flag is for the pair: it is set when X or Y was written. If only Y was, X still comes
    // through here and is dropped by the comparison below.
    if (!p.leftWritten) continue;
    for (auto [index, value] : {std::pair{p.xIndex, p.leftX}, std::pair{p.yIndex, p.leftY}}) {
      const auto i = size_t(index);
      if (!value || left.text.table[i] == value) continue;  // as read: nothing to mark
      left.text.table[i] = value;
      left.text.tableText[i] = num::General(*value);
      left.written[i] = true;
    }
  }
  return left;
}

}  // namespace record
