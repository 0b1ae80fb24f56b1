#include "core/MeterReading.h"

#include "core/Station.h"
#include "link/ReferenceReading.h"

namespace core {

std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide) {
  const QString& reply = s.keepReply(s.exchange(s.meter(), meter::kRequest, 1, 1));
  if (reply == kBadCommsReading) return std::nullopt;
  return meter::FlowField(reply, negativeSide);
}

}  // namespace core
