/*
 * Makes one exchange with the meter and tests the kept reply for the failure text before cutting a
 * flow from it.
 */
#include "core/MeterReading.h"

#include "core/Station.h"
#include "link/ReferenceReading.h"

namespace core {

std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide) {
  const QString& reply = s.keepReply(s.exchange(s.meter(), comms::meter::kRequest, 1, 1));
  if (reply == comms::kBadCommsReading) return std::nullopt;
  return comms::meter::FlowField(reply, negativeSide);
}

}  // namespace core
