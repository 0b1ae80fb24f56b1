/*
 * Fills the two lists that turn a unit number held in a register into the text shown for it; the
 * position of an entry is that number, so the order is fixed.
 */
#include "core/LookupTables.h"

namespace core {

void LookupTables::fill() {
  // Character 34 is the double quote, standing for inches, and 0x00B3 is the superscript three.
  const QString quote(QChar(34));
  const QString cubed(QChar(0x00B3));
  // Index 4 is inches of water, 7 is PSI and 16 is cubic feet per second. An entry inserted in the
  // middle would rename every unit after it; one left out would leave an empty text at the end.
  flowUnits = {
      QStringLiteral("Pa"),
      QStringLiteral("KPa"),
      QStringLiteral("mb"),
      QStringLiteral("mm H2O"),
      quote + QStringLiteral("H2O"),
      QStringLiteral("mm Hg"),
      quote + QStringLiteral("Hg"),
      QStringLiteral("PSI"),
      QStringLiteral("m/sec"),
      QStringLiteral("mph"),
      QStringLiteral("ft/sec"),
      QStringLiteral("ft/min"),
      QStringLiteral("kmh"),
      QStringLiteral("ltr/sec"),
      QStringLiteral("ltr/min"),
      QStringLiteral("ltr/hour"),
      QStringLiteral("ft") + cubed + QStringLiteral("/sec"),
      QStringLiteral("ft") + cubed + QStringLiteral("/min"),
      QStringLiteral("ft") + cubed + QStringLiteral("/hour"),
      QStringLiteral("m") + cubed + QStringLiteral("/sec"),
      QStringLiteral("m") + cubed + QStringLiteral("/min"),
      QStringLiteral("m") + cubed + QStringLiteral("/hour"),
      QStringLiteral("lb/sec"),
      QStringLiteral("lb/min"),
      QStringLiteral("lb/hour"),
      QStringLiteral("kg/sec"),
      QStringLiteral("kg/min"),
      QStringLiteral("kg/hour"),
      QStringLiteral("mA"),
      QStringLiteral("%"),
      QStringLiteral("___"),
      QStringLiteral("cc/sec"),
      QStringLiteral("cc/min"),
      QStringLiteral("cc/hour"),
  };

  dpUnits = {
      QStringLiteral("Pa"),          QStringLiteral("KPa"),   QStringLiteral("mb"),         QStringLiteral("mm H20"),
      quote + QStringLiteral("H20"), QStringLiteral("mm Hg"), quote + QStringLiteral("Hg"),
  };
}

}  // namespace core
