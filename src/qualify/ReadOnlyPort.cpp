/*
 * Forwards the three read requests and empty text to the wrapped port; anything else is noted,
 * trimmed, in `refused` and answered with false.
 */
#include "qualify/ReadOnlyPort.h"

#include "link/MeterReply.h"
#include "link/TransmitterCommands.h"

namespace qualify {

bool ReadOnlyPort::setOutput(const QString& text) {
  // "!VE nn<CR>", "!M<CR>", "T"
  const bool reads = (text.size() == 7 && text.startsWith(QLatin1String("!VE ")) && text.endsWith(QLatin1Char('\r'))) ||
                     text == comms::tx::MeasureCommand() || text == comms::meter::kRequest;
  if (!reads && !text.isEmpty()) {
    refused << text.trimmed();
    return false;
  }
  return inner_.setOutput(text);
}

}  // namespace qualify
