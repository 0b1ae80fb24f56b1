#pragma once
// The VKR7K4 on its wire: every command is a line ended by CR (LF is
// ignored); the transmitter echoes the line and, except for "!Z", answers
// with one reply line. Pure model: bytes in, reply lines out.
//
//   "!VE nn"        -> the register's value text
//   "!SE nn value"  -> "OK" once stored (one or two blanks before the value),
//                      "ERR" for a value the register cannot hold; "OK"
//                      without storing while it stores nothing
//   "!SU", "!SC"    -> "OK"
//   "!M"            -> "XBITS READING:" and the X bits in 6 characters
//                      (characters 15 to 20 of the line)
//   "!Z"            -> echo only; takes the zero offset away
//   anything else   -> "ERR"

#include <QString>
#include <functional>
#include <optional>
#include <random>

#include "sim/core/Instrument.h"
#include "sim/core/RegisterStore.h"

namespace sim {

class Rig;

// The measuring element's raw response, as a fraction f of the display high
// value: X = 25000 * (gain * f * (1 + bow * (1 - min(1, |f|))) + offset / 100),
// with the gain of f's side, plus the zero offset. The bow lifts the middle
// of the range above the straight line (3 % at f = 0, nothing at full
// scale); the negative side is 1.5 % weaker. A linearisation table matched
// against this response takes it out again.
struct Curve {
  double bow = 0.03;
  double gainPositive = 1.0;
  double gainNegative = 0.985;
  double offset = 0.0;  // % of full scale, added before the zero offset
  // A dead or disconnected pressure cell: these X bits whatever the flow.
  std::optional<int> stuck = std::nullopt;
  bool operator==(const Curve&) const = default;
};

// What makes a differential-pressure cell read differently from one
// approach to the next, each in % of full scale and 0 by default (then the
// X bits are the curve's alone):
// - hysteresis h: while the flow set last rose (Rig::direction) the cell
//   reads h/2 low in magnitude, while it last fell h/2 high, so the falling
//   branch lies h above the rising one; before the flow first moved,
//   neither;
// - repeatability r: an offset with standard deviation r, drawn anew each
//   time the flow begins to rise (Rig::rises), so that the series differ;
// - zero drift: the zero offset creeps by this much a minute (on the rig's
//   clock) from the last zero, setting of the offset or change of the drift.
struct Cell {
  double hysteresis = 0.0;
  double repeatability = 0.0;
  double zeroDrift = 0.0;  // % FS a minute
  bool operator==(const Cell&) const = default;
};

class Transmitter : public InstrumentModel {
 public:
  // Without a rig the flow is 0.
  explicit Transmitter(const Rig* rig = nullptr, quint32 seed = 1);

  QList<Reply> receive(QByteArrayView bytes) override;
  QByteArray lineEnding() const override { return QByteArrayLiteral("\r"); }

  RegisterStore& registers() { return registers_; }
  const RegisterStore& registers() const { return registers_; }

  // The measuring element's characteristic: the X bits at a flow (display
  // units), without noise, with the present zero offset, through the curve
  // and the cell.
  // About 25000 at the display high value, a few percent off straight in
  // between, a little weaker on the negative side; limited to what 6
  // characters can show.
  int xBitsAt(double flow) const;
  const Curve& curve() const { return curve_; }
  void setCurve(const Curve& curve) { curve_ = curve; }
  const Cell& cell() const { return cell_; }
  // A new zero drift carries on from the zero offset as it stands.
  void setCell(const Cell& cell);
  // The offset of the present series (of the latest rise), % of full scale.
  double seriesOffset() const;

  // What the transmitter indicates at a flow: the X bits of xBitsAt through
  // the linearisation table it holds (registers 43..62), linear between
  // (0, 0) and the five points of the side of X's sign, the last segment
  // extended, and Y bits to flow by the display high value. nullopt when a
  // table entry is no whole number or a side's X points do not rise.
  std::optional<double> indicationAt(double flow) const;

  // A fresh transmitter reads a little off zero until it is zeroed. In X
  // bits, what the zero drift has added since it was set included.
  static constexpr double kInitialZeroOffset = 37.0;
  double zeroOffset() const;
  void setZeroOffset(double bits);

  // A fault: writes are echoed and answered "OK" as usual, but the
  // registers keep what they held.
  void setStoreNothing(bool on) { storeNothing_ = on; }
  bool storeNothing() const { return storeNothing_; }

  // Longest command line kept; a longer one is answered "ERR".
  static constexpr int kMaxCommandLength = 256;

  // The first 14 characters of the "!M" reply line.
  static QByteArray measureHeader() { return QByteArrayLiteral("XBITS READING:"); }

  // Called after every accepted register write and every zero.
  void setRegisterObserver(std::function<void(int reg, const QString& value)> f) { onRegister_ = std::move(f); }
  void setZeroObserver(std::function<void()> f) { onZero_ = std::move(f); }

 private:
  Reply answer(const QByteArray& line, bool overflowed);
  QByteArray measureLine();

  double minutesOfDrift() const;

  const Rig* rig_;
  const quint32 seed_;
  std::mt19937 rng_;
  RegisterStore registers_;
  double zeroOffset_ = kInitialZeroOffset;
  double driftFrom_ = 0;  // rig seconds from which the zero drift counts
  Curve curve_;
  Cell cell_;
  bool storeNothing_ = false;
  QByteArray pending_;
  bool overflowed_ = false;
  std::function<void(int, const QString&)> onRegister_;
  std::function<void()> onZero_;
};

}  // namespace sim
