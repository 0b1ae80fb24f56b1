#pragma once
// A port in front of the lab's own transmitter and meter that lets out only
// what reads: "!VE" (a register), "!M" (the X bits) and "T" (the meter's
// reading). Anything else is refused before it reaches the wire and kept,
// so a read-only check can show that nothing was written.

#include <QStringList>

#include "link/ForwardingPort.h"

namespace qualify {

class ReadOnlyPort final : public comms::ForwardingPort {
  Q_OBJECT
 public:
  explicit ReadOnlyPort(comms::ISerialPort& inner, QObject* parent = nullptr) : comms::ForwardingPort(inner, parent) {}
  bool setOutput(const QString& text) override;
  // What was refused, in order.
  QStringList refused;
};

}  // namespace qualify
