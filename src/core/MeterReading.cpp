#include "core/MeterReading.h"

#include "core/Station.h"
#include "link/ReferenceReading.h"

namespace core {

std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide) {
  s.lastReply = s.exchange(s.meter(), meter::kRequest, 1, 1);
  if (s.lastReply == kBadCommsReading) return std::nullopt;
  return meter::FlowField(s.lastReply, negativeSide);
}

}  // namespace core
