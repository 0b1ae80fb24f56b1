#include "core/LookupTables.h"

namespace core {

void LookupTables::fill() {
  const QString quote(QChar(34));
  const QString cubed(QChar(0x00B3));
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

  const QString cr(QChar(13));
  const char* presets[7][3] = {
      {"!SE 05 5000", "!SE 04 -5000", "!SE 32 5000,500,5000,5099,2007,3750,148,0,13378,1092,0"},
      {"!SE 05 1500", "!SE 04 -1500", "!SE 32 1500,1500,1500,1530,6023,1125,443,0,9025,1076,0"},
      {"!SE 05 5000", "!SE 04 -5000", "!SE 32 5000,5000,5000,5099,2007,3750,1477,0,9025,1075,0"},
      {"!SE 05 2500", "!SE 04 -2500", "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0"},
      {"!SE 05 10000", "!SE 04 -10000", "!SE 32 10000,1000,1000,1020,4015,7501,2953,0,288,802,0"},
      {"!SE 05 19999", "!SE 04 -19999", "!SE 32 19999,1999,1999,2039,8029,1500,5906,0,288,274,0"},
      {"!SE 05 1000", "!SE 04 -1000", "!SE 32 1000,1000,1000,1020,4015,7501,295,0,9025,1092,0"},
  };
  for (int r = 0; r < 7; ++r)
    for (int e = 0; e < 3; ++e) modelPresets[r][e] = QString::fromLatin1(presets[r][e]) + cr;

  dpUnits = {
      QStringLiteral("Pa"),          QStringLiteral("KPa"),   QStringLiteral("mb"),         QStringLiteral("mm H20"),
      quote + QStringLiteral("H20"), QStringLiteral("mm Hg"), quote + QStringLiteral("Hg"),
  };
}

}  // namespace core
