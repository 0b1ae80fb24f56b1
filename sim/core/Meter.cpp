#include "sim/core/Meter.h"

#include <cmath>

#include "sim/core/Rig.h"

namespace sim {

namespace {

constexpr int kMagnitudeDigits = 6;  // characters 15..20, after a blank at 14
constexpr int kMaxDecimals = 3;

QByteArray magnitudeText(double magnitude) {
  for (int decimals = kMaxDecimals; decimals >= 0; --decimals) {
    const QByteArray t = QByteArray::number(magnitude, 'f', decimals);
    if (t.size() <= kMagnitudeDigits) return t;
  }
  return QByteArray(kMagnitudeDigits, '9');  // over range: the meter pins
}

}  // namespace

Meter::Meter(const Rig* rig, quint32 seed) : rig_(rig), rng_(seed) {}

QList<Reply> Meter::receive(QByteArrayView bytes) {
  QList<Reply> replies;
  for (char c : bytes) {
    if (c != 'T') continue;
    const double flow = rig_ ? rig_->sample(rng_) : 0.0;
    replies.append(Reply{{formatLine(flow)}});
  }
  return replies;
}

QByteArray Meter::formatLine(double flow) {
  QByteArray magnitude = magnitudeText(std::abs(flow));
  // A flow that rounds to zero shows no sign.
  const bool negative = flow < 0 && magnitude.toDouble() != 0.0;
  return QByteArrayLiteral("FLOW RATE : ") + (negative ? '-' : ' ') +
         magnitude.rightJustified(kMagnitudeDigits + 1, ' ');
}

}  // namespace sim
