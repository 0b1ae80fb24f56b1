/*
 * Turns the transmitter's unit codes into display names, where a name's position in its table is
 * its code, so entries must not be reordered, and a code outside the table gives an empty string.
 */
#include "sim/rig/FlowUnits.h"

#include <array>

namespace sim {

QString flowUnitName(int index) {
  // Built once, on the first call. Code 8 gives m/sec; code 30 gives underscores, which is an
  // entry like the others and not the empty result.
  static const std::array<QString, 34> names = {
      QStringLiteral("Pa"),          QStringLiteral("KPa"),        QStringLiteral("mb"),
      QStringLiteral("mm H2O"),      QStringLiteral("\"H2O"),      QStringLiteral("mm Hg"),
      QStringLiteral("\"Hg"),        QStringLiteral("PSI"),        QStringLiteral("m/sec"),
      QStringLiteral("mph"),         QStringLiteral("ft/sec"),     QStringLiteral("ft/min"),
      QStringLiteral("kmh"),         QStringLiteral("ltr/sec"),    QStringLiteral("ltr/min"),
      QStringLiteral("ltr/hour"),    QString::fromUtf8("ft³/sec"), QString::fromUtf8("ft³/min"),
      QString::fromUtf8("ft³/hour"), QString::fromUtf8("m³/sec"),  QString::fromUtf8("m³/min"),
      QString::fromUtf8("m³/hour"),  QStringLiteral("lb/sec"),     QStringLiteral("lb/min"),
      QStringLiteral("lb/hour"),     QStringLiteral("kg/sec"),     QStringLiteral("kg/min"),
      QStringLiteral("kg/hour"),     QStringLiteral("mA"),         QStringLiteral("%"),
      QStringLiteral("___"),         QStringLiteral("cc/sec"),     QStringLiteral("cc/min"),
      QStringLiteral("cc/hour")};
  // The sign is tested before the cast, since a negative index would turn into a huge size_t.
  return index >= 0 && index < int(names.size()) ? names[size_t(index)] : QString();
}

QString pressureUnitName(int index) {
  static const std::array<QString, 7> names = {
      QStringLiteral("Pa"),    QStringLiteral("KPa"),   QStringLiteral("mb"),  QStringLiteral("mm H20"),
      QStringLiteral("\"H20"), QStringLiteral("mm Hg"), QStringLiteral("\"Hg")};
  return index >= 0 && index < int(names.size()) ? names[size_t(index)] : QString();
}

}  // namespace sim
