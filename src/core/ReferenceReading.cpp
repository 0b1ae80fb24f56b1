#include "core/ReferenceReading.h"

#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/MeterReply.h"
#include "link/TransmitterCommands.h"

namespace core {

std::optional<QString> TakeReferenceReading(Station& s, bool negativeSide) {
  return ReferenceField(s, s.exchange(s.meter(), comms::meter::kRequest, 1, 1), negativeSide);
}

std::optional<QString> ReferenceField(Station& s, const QString& reply, bool negativeSide) {
  if (s.knowledge().keepReply(reply) == comms::kBadCommsReading) return std::nullopt;
  // A port that came back to another meter is told as such, before its
  // field is judged.
  if (!MeterAnswersAsBefore(s, reply)) {
    s.replyRefused(journal::Outcome::NotTheSame);
    s.knowledge().keepReply(comms::kBadCommsReading);
    return std::nullopt;
  }
  const QString field = comms::meter::FlowField(reply, negativeSide);
  if (comms::meter::IsCleanFlowField(field)) return field;
  // Noise on the line is never a flow: nothing of it is averaged or written.
  s.tell(QStringLiteral("The VKR9M2 sent \"%1\" for its flow, which is not a number as the meter prints one.\n"
                        "The readings stopped here; nothing was written to the transmitter.\n")
             .arg(comms::tx::ReadableReply(field)) +
             Station::junkDiscardedText(),
         QStringLiteral("BAD 9M2 READING!"));
  s.replyWasJunk(s.meter());
  s.knowledge().keepReply(comms::kBadCommsReading);
  return std::nullopt;
}

}  // namespace core
