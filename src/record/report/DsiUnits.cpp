/*
 * Translates a unit as the transmitter's display writes it into the D-SI notation a DCC uses. The
 * lookup scans a constant table of text pairs and returns the second half of the pair that
 * matches. Only the name is translated; no number is scaled, so a value must already be in the
 * unit it is labelled with.
 */
#include "record/report/DsiUnits.h"

#include <utility>

namespace record::report {

namespace {

// One line a unit of the transmitter's list of display units (register 10),
// in the list's order.
const std::pair<const char16_t*, const char16_t*> kUnits[] = {
    {u"Pa", u"\\pascal"},
    {u"KPa", u"\\kilo\\pascal"},
    {u"mb", u"\\milli\\bar"},
    {u"mm H2O", u"|mmH2O"},
    {u"\"H2O", u"|inH2O"},
    {u"mm Hg", u"\\mmhg"},
    {u"\"Hg", u"|inHg"},
    {u"PSI", u"|psi"},
    {u"m/sec", u"\\metre\\per\\second"},
    {u"mph", u"|mile\\per\\hour"},
    {u"ft/sec", u"|foot\\per\\second"},
    {u"ft/min", u"|foot\\per\\minute"},
    {u"kmh", u"\\kilo\\metre\\per\\hour"},
    {u"ltr/sec", u"\\litre\\per\\second"},
    {u"ltr/min", u"\\litre\\per\\minute"},
    {u"ltr/hour", u"\\litre\\per\\hour"},
    {u"ft\u00b3/sec", u"|foot\\tothe{3}\\per\\second"},
    {u"ft\u00b3/min", u"|foot\\tothe{3}\\per\\minute"},
    {u"ft\u00b3/hour", u"|foot\\tothe{3}\\per\\hour"},
    {u"m\u00b3/sec", u"\\metre\\tothe{3}\\per\\second"},
    {u"m\u00b3/min", u"\\metre\\tothe{3}\\per\\minute"},
    {u"m\u00b3/hour", u"\\metre\\tothe{3}\\per\\hour"},
    {u"lb/sec", u"|pound\\per\\second"},
    {u"lb/min", u"|pound\\per\\minute"},
    {u"lb/hour", u"|pound\\per\\hour"},
    {u"kg/sec", u"\\kilogram\\per\\second"},
    {u"kg/min", u"\\kilogram\\per\\minute"},
    {u"kg/hour", u"\\kilogram\\per\\hour"},
    {u"mA", u"\\milli\\ampere"},
    {u"%", u"\\percent"},
    {u"___", u"\\one"},  // the display shows no unit
    {u"cc/sec", u"\\centi\\metre\\tothe{3}\\per\\second"},
    {u"cc/min", u"\\centi\\metre\\tothe{3}\\per\\minute"},
    {u"cc/hour", u"\\centi\\metre\\tothe{3}\\per\\hour"},
};

}  // namespace

// The match is exact, case and spaces included: "KPa" gives \kilo\pascal, but "kPa" gives nothing.
// "___" is an entry of its own and gives \one, so a display without a unit still has a result.
std::optional<QString> dsiUnit(const QString& displayUnit) {
  // The shown names are all different, so the table's order can't change the result.
  for (const auto& [shown, dsi] : kUnits)
    if (displayUnit == QStringView(shown)) return QString::fromUtf16(dsi);
  // An unlisted name has no fallback unit; the caller must handle the empty result.
  return std::nullopt;
}

}  // namespace record::report
