#pragma once
// The VKR9M2 reference meter on its wire: every "T" (no CR) is answered with
// one line, ended by CR and then LF ("Auto Line FEED = YES"). Other bytes
// are ignored.
//
// The line is 20 characters: "FLOW RATE : " (12), the sign in character 13
// (blank or "-"), the magnitude right-aligned in characters 14 to 20 with
// at least one leading blank, with up to 3 decimals (fewer when the number
// needs the room: "  12.345", "  750.00", " 1500.0").
//
// The host reads the line as it arrives after the LF of the previous reply,
// which then stands as character 1: from the second reading on the sign
// stands in character 14 and the magnitude in 15 to 21, the columns the
// host takes for both sides. On the first reading after the port opens
// (no LF in front) the same columns still hold the magnitude whole; only
// the sign of a negative flow falls outside the positive side's field.

#include <QByteArray>
#include <random>

#include "sim/core/Instrument.h"

namespace sim {

class Rig;

class Meter : public InstrumentModel {
 public:
  explicit Meter(const Rig* rig = nullptr, quint32 seed = 2);

  QList<Reply> receive(QByteArrayView bytes) override;
  QByteArray lineEnding() const override { return QByteArrayLiteral("\r\n"); }

  // The reply line (without its ending) for a flow in display units.
  static QByteArray formatLine(double flow);

 private:
  const Rig* rig_;
  std::mt19937 rng_;
};

}  // namespace sim
