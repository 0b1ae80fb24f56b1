// ZERO 7K4: one command; only its echo comes back.

#include "core/Operations.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/TransmitterCommands.h"

namespace core {

void Zero(Station& s) {
  Station::Run run(s, journal::Operation::Zero);
  if (!run || !SameTransmitter(s, run)) return;
  // The echo is judged here and not kept in lastReply, which still holds
  // the previous operation's reply.
  const QString echo = s.send(comms::tx::ZeroCommand(), 1, 1);
  if (echo == comms::kBadCommsReading) {
    run.exchangeFailed();
    return;
  }
  if (echo == comms::tx::kZeroEcho) {
    s.tell(QStringLiteral("OK, Your VKR7K4 has been zero'ed"), QStringLiteral("DEVICE ZEROED"));
  } else {
    run.setOutcome(journal::Outcome::BadReply);
  }
}

}  // namespace core
