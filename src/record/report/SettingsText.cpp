/*
 * Turns a snapshot of raw register texts into the strings and numbers a report prints.
 * describeSettings fills one SettingsText in three parts: the gain, the DP side and the display
 * side, followed by the linear table. On both sides the decimals have to be decoded first, since
 * every count is scaled with them before it is printed. describeAsLeft runs the same path over
 * what the transmitter holds at the end of a session and adds a flag per table entry.
 */
#include "record/report/SettingsText.h"

#include "common/Numbers.h"
#include "link/RangeModels.h"
#include "link/RegisterTable.h"
#include "record/report/Holdings.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// What a register held that could not be decoded: shown as received, so
// the reader sees the fault rather than a made-up number.
QString unreadable(const QString& received) { return QStringLiteral("unreadable (\"%1\")").arg(received.trimmed()); }

// Register `reg` decoded as the register table says; empty when not read
// or not a value.
std::optional<double> decoded(const core::journal::TransmitterSnapshot& s, int reg) {
  // Two cases end up empty here: the register was not read, or its text did not decode. Callers
  // that must tell them apart ask s.value(reg) as well.
  const std::optional<QString> v = s.value(reg);
  return v ? comms::tx::Decode(reg, *v).value : std::nullopt;
}

std::optional<int> pressureUnit(const core::journal::TransmitterSnapshot& s, const Lookups& lookups) {
  const std::optional<double> u = decoded(s, comms::tx::kRegPressureUnit);
  // The decoded value is used as an index into dpUnits, so with 5 units a code of 5 or more gives
  // no unit.
  if (!u || *u >= lookups.dpUnits.size()) return std::nullopt;
  return int(*u);
}

// The decimals depend on the unit as well as on the packed register value, so without a unit there
// are none.
std::optional<int> pressureDecimals(const core::journal::TransmitterSnapshot& s, std::optional<int> unit) {
  const std::optional<double> packed = decoded(s, comms::tx::kRegPressureDecimals);
  if (!unit || !packed) return std::nullopt;
  return comms::tx::PressureDecimals(qint32(*packed), *unit);
}

// One end of the DP range: "-50 Pa", or what was received.
std::optional<QString> dpEnd(const core::journal::TransmitterSnapshot& s, int reg, std::optional<int> d,
                             const QString& unit) {
  const std::optional<QString> received = s.value(reg);
  if (!received) return std::nullopt;
  // The order matters: a text that does not decode is shown even when the decimals are unknown,
  // while a good count without decimals gives nothing, because it could not be scaled.
  const std::optional<double> count = decoded(s, reg);
  if (!count) return unreadable(*received);
  if (!d) return std::nullopt;
  return common::num::General(comms::tx::Scaled(*count, *d)) + QLatin1Char(' ') + unit;
}

// One known end is enough for a text, with a dash for the other, as in "— .. 50 Pa"; only when
// both are missing is the range empty.
std::optional<QString> range(const std::optional<QString>& low, const std::optional<QString>& high) {
  if (!low && !high) return std::nullopt;
  const QString missing = QStringLiteral("\u2014");
  return low.value_or(missing) + QStringLiteral(" .. ") + high.value_or(missing);
}

void describeDp(const core::journal::TransmitterSnapshot& s, const Lookups& lookups, SettingsText& out) {
  const std::optional<int> u = pressureUnit(s, lookups);
  const std::optional<int> d = pressureDecimals(s, u);
  // An empty unit is never printed after a number: without a unit there are no decimals either,
  // and both dpEnd and the range model need those.
  const QString unit = u ? lookups.dpUnits.at(*u) : QString();
  out.dpRange = range(dpEnd(s, comms::tx::kRegDpLow, d, unit), dpEnd(s, comms::tx::kRegDpHigh, d, unit));
  // The raw count is compared with zero before scaling, so the scale type is known even when unit
  // or decimals are not.
  if (const std::optional<double> low = decoded(s, comms::tx::kRegDpLow))
    out.scaleType = *low == 0 ? QStringLiteral("LHZ") : QStringLiteral("CZ");
  const std::optional<double> count = decoded(s, comms::tx::kRegRangeConstants);
  if (count && d) {
    const double r = comms::tx::Scaled(*count, *d);
    // The row only tells whether the range is in the list; the number printed is the transmitter's
    // own scaled value in both cases.
    const std::optional<int> row = comms::tx::IdentifyRangeModel(r);
    if (row)
      out.rangeModel = QStringLiteral("%1 %2").arg(common::num::General(r), unit);
    else
      out.rangeModel = QStringLiteral("none of the list (range %1 %2)").arg(common::num::General(r), unit);
  }
}

void describeDisplay(const core::journal::TransmitterSnapshot& s, const Lookups& lookups, SettingsText& out) {
  const std::optional<double> p = decoded(s, comms::tx::kRegDisplayDecimals);
  if (const auto received = s.value(comms::tx::kRegDisplayDecimals))
    out.decimals = p ? QString::number(int(*p)) : unreadable(*received);
  // Unlike dpEnd, an end that does not decode gives nothing here, so range() shows a dash for it.
  auto end = [&](int reg) -> std::optional<QString> {
    const std::optional<double> count = decoded(s, reg);
    if (!count || !p) return std::nullopt;
    return common::num::General(comms::tx::Scaled(*count, int(*p)));
  };
  out.displayRange = range(end(comms::tx::kRegDisplayLow), end(comms::tx::kRegDisplayHigh));
  if (const auto high = decoded(s, comms::tx::kRegDisplayHigh); high && p)
    out.fullScale = comms::tx::Scaled(*high, int(*p));
  if (const auto received = s.value(comms::tx::kRegDisplayUnit)) {
    const std::optional<double> f = decoded(s, comms::tx::kRegDisplayUnit);
    // A unit code past the end of the list is treated like one that does not decode: the received
    // text is shown.
    out.displayUnits = f && *f < lookups.flowUnits.size() ? lookups.flowUnits.at(int(*f)) : unreadable(*received);
  }
}

}  // namespace

SettingsText describeSettings(const core::journal::TransmitterSnapshot& s, const Lookups& lookups) {
  SettingsText out;
  if (const auto gain = decoded(s, comms::tx::kRegGain)) out.gain = common::num::Fixed4Grouped(*gain);
  describeDp(s, lookups, out);
  describeDisplay(s, lookups, out);
  // For a register that was read but does not decode, the number stays empty while the text shows
  // what was received; for one not read, both stay empty.
  for (int i = 0; i < LinearTable::kSize; ++i) {
    const int reg = LinearTable::registerAt(i);
    const std::optional<QString> received = s.value(reg);
    if (!received) continue;
    out.table[size_t(i)] = decoded(s, reg);
    out.tableText[size_t(i)] =
        out.table[size_t(i)] ? common::num::General(*out.table[size_t(i)]) : unreadable(*received);
  }
  return out;
}

// The snapshot is derived from the whole session's operations by transmitterHolds, and the written
// flags come from that same object, so texts and flags describe one state.
LeftTable describeAsLeft(const store::SessionRecord& session, const Lookups& lookups) {
  const Holdings held = transmitterHolds(session);
  LeftTable left;
  left.text = describeSettings(held.snapshot(), lookups);
  for (int i = 0; i < LinearTable::kSize; ++i) left.written[size_t(i)] = held.unconfirmed(LinearTable::registerAt(i));
  return left;
}

}  // namespace record::report
