/*
 * Builds the fixed list of range models once and looks a reported range up in it. A row's position
 * is its identity: IdentifyRangeModel returns an index into RangeModels(), so moving a row, or
 * inserting one above others, changes what the indexes mean.
 */
#include "link/RangeModels.h"

namespace comms::tx {

const std::vector<RangeModel>& RangeModels() {
  static const std::vector<RangeModel> models = [] {
    struct Row {
      const char* caption;
      double range;
      const char* presets[3];
    };
    const Row rows[] = {
        {"K1 50 Pa", 50, {"!SE 05 5000", "!SE 04 -5000", "!SE 32 5000,500,5000,5099,2007,3750,148,0,13378,1092,0"}},
        {"K2 150 Pa", 150, {"!SE 05 1500", "!SE 04 -1500", "!SE 32 1500,1500,1500,1530,6023,1125,443,0,9025,1076,0"}},
        {"K3 500 Pa", 500, {"!SE 05 5000", "!SE 04 -5000", "!SE 32 5000,5000,5000,5099,2007,3750,1477,0,9025,1075,0"}},
        {"K4 2500 Pa",
         2500,
         {"!SE 05 2500", "!SE 04 -2500", "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0"}},
        {"K5 10000 Pa",
         10000,
         {"!SE 05 10000", "!SE 04 -10000", "!SE 32 10000,1000,1000,1020,4015,7501,2953,0,288,802,0"}},
        {"K6 19999 Pa",
         19999,
         {"!SE 05 19999", "!SE 04 -19999", "!SE 32 19999,1999,1999,2039,8029,1500,5906,0,288,274,0"}},
        {"Old 100 Pa", 100, {"!SE 05 1000", "!SE 04 -1000", "!SE 32 1000,1000,1000,1020,4015,7501,295,0,9025,1092,0"}},
    };
    const QString cr(QChar(13));
    std::vector<RangeModel> m;
    for (const Row& r : rows) {
      RangeModel model{QString::fromLatin1(r.caption), r.range, {}};
      // The rows keep their commands bare and the CR is added here, so a row typed with its own CR
      // would end in two.
      for (int e = 0; e < 3; ++e) model.presets[size_t(e)] = QString::fromLatin1(r.presets[e]) + cr;
      m.push_back(model);
    }
    return m;
  }();
  return models;
}

// Exact comparison works because the listed ranges are whole numbers, which a double holds
// exactly: 150 gives row 1, 150.5 gives nullopt.
std::optional<int> IdentifyRangeModel(double range) {
  const std::vector<RangeModel>& models = RangeModels();
  for (size_t row = 0; row < models.size(); ++row)
    if (range == models[row].range) return int(row);
  return std::nullopt;
}

}  // namespace comms::tx
