#include "record/Snapshots.h"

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

}  // namespace record
