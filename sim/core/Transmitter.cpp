/*
 * Collects received bytes into command lines and answers each from the registers, the rig's flow
 * and the modelled cell. receive() keeps an unfinished line between calls, answer() picks the
 * reply, and "!M" leads through measureLine() to xBitsAt(). indicationAt() starts from the same X
 * bits and takes them through the table. Zero drift is worked out from the rig's clock whenever
 * the offset is asked for.
 */
#include "sim/core/Transmitter.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "sim/core/Rig.h"

namespace sim {

namespace {

constexpr double kFullScaleBits = 25000.0;
// Used while the display high register holds no positive value, so that
// "!M" still answers.
constexpr double kFallbackFullScale = 1500.0;
constexpr int kMinBits = -99999;
constexpr int kMaxBits = 999999;

QByteArray ok() { return QByteArrayLiteral("OK"); }
QByteArray err() { return QByteArrayLiteral("ERR"); }

}  // namespace

Transmitter::Transmitter(const Rig* rig, quint32 seed) : rig_(rig), seed_(seed), rng_(seed) {
  if (rig_) driftFrom_ = rig_->seconds();
}

double Transmitter::minutesOfDrift() const {
  if (!rig_ || cell_.zeroDrift == 0.0) return 0.0;
  return std::max(0.0, rig_->seconds() - driftFrom_) / 60.0;
}

// A drift of 0.02 % a minute adds 25000 * 0.02 / 100 = 5 bits a minute, so an offset of 37 stands
// at 62 after five minutes.
double Transmitter::zeroOffset() const {
  return zeroOffset_ + kFullScaleBits * cell_.zeroDrift / 100.0 * minutesOfDrift();
}

void Transmitter::setZeroOffset(double bits) {
  zeroOffset_ = bits;
  if (rig_) driftFrom_ = rig_->seconds();
}

void Transmitter::setCell(const Cell& cell) {
  // Has to come before the new cell is stored: it fixes the creep so far at the old rate and
  // restarts the count. Otherwise the new rate would apply to time already past.
  setZeroOffset(zeroOffset());
  cell_ = cell;
}

double Transmitter::seriesOffset() const {
  const int rise = rig_ ? rig_->rises() : 0;
  if (cell_.repeatability == 0.0 || rise == 0) return 0.0;
  // A generator of its own for each rise, so that the offset of a series
  // depends on the seed and the series' number alone.
  std::mt19937 g(seed_ * 2654435761u + quint32(rise));
  std::normal_distribution<double> d(0.0, cell_.repeatability);
  return d(g);
}

QList<Reply> Transmitter::receive(QByteArrayView bytes) {
  QList<Reply> replies;
  for (char c : bytes) {
    if (c == '\n') continue;
    if (c == '\r') {
      replies.append(answer(pending_, overflowed_));
      pending_.clear();
      overflowed_ = false;
      continue;
    }
    // Characters past the limit are dropped but remembered in the flag, so that a cut line is
    // never taken for a valid command.
    if (pending_.size() < kMaxCommandLength)
      pending_.append(c);
    else
      overflowed_ = true;
  }
  return replies;
}

Reply Transmitter::answer(const QByteArray& line, bool overflowed) {
  Reply r;
  r.lines.append(line);  // the echo, as received
  if (overflowed) {
    r.lines.append(err());
    return r;
  }
  if (line == "!Z") {
    setZeroOffset(0.0);
    if (onZero_) onZero_();
    return r;
  }
  if (line == "!M") {
    r.lines.append(measureLine());
    return r;
  }
  if (line == "!SU" || line == "!SC") {
    r.lines.append(ok());
    return r;
  }

  static const QRegularExpression read(QStringLiteral("^!VE ([0-9]{2})$"));
  static const QRegularExpression write(QStringLiteral("^!SE ([0-9]{2})  ?(.*)$"));
  const QString text = QString::fromLatin1(line);
  if (const auto m = read.match(text); m.hasMatch()) {
    r.lines.append(registers_.value(m.captured(1).toInt()).toLatin1());
    return r;
  }
  if (const auto m = write.match(text); m.hasMatch()) {
    const int reg = m.captured(1).toInt();
    const QString value = m.captured(2).trimmed();
    if (storeNothing_ && RegisterStore::exists(reg) && RegisterStore::isValidValue(reg, value)) {
      r.lines.append(ok());
    } else if (registers_.setValue(reg, value)) {
      if (onRegister_) onRegister_(reg, value);
      r.lines.append(ok());
    } else {
      r.lines.append(err());
    }
    return r;
  }
  r.lines.append(err());
  return r;
}

int Transmitter::xBitsAt(double flow) const {
  if (curve_.stuck) return *curve_.stuck;
  const double fullScale = registers_.displayHigh().value_or(kFallbackFullScale);
  const double f = flow / fullScale;
  const double gain = f >= 0 ? curve_.gainPositive : curve_.gainNegative;
  double cellOffset = seriesOffset();
  // With side and direction both 1 and a hysteresis of 0.2, this takes off 0.1 % of full scale, or
  // 25 bits.
  if (rig_ && cell_.hysteresis != 0.0) cellOffset -= rig_->side() * rig_->direction() * cell_.hysteresis / 2.0;
  // At f = 0.6 with the default curve: 25000 * 0.6 * (1 + 0.03 * 0.4) = 15180, and an offset of 37
  // makes it 15217.
  const double bits = kFullScaleBits * (gain * f * (1.0 + curve_.bow * (1.0 - std::min(1.0, std::abs(f)))) +
                                        (curve_.offset + cellOffset) / 100.0);
  const double withZero = std::round(bits + zeroOffset());
  return int(std::clamp(withZero, double(kMinBits), double(kMaxBits)));
}

std::optional<double> Transmitter::indicationAt(double flow) const {
  const double x = xBitsAt(flow);
  const int base = x < 0 ? 53 : 43;  // X of the side; its Y five registers on
  double px = 0, py = 0, lastX = 0, lastY = 0;
  std::optional<double> y;
  for (int k = 0; k < 5; ++k) {
    const std::optional<qint64> kx = registers_.intValue(base + k);
    const std::optional<qint64> ky = registers_.intValue(base + 5 + k);
    // X has to rise strictly from 0, which also keeps the divisors below from being zero. The loop
    // runs through all five points even once y is found, so a bad later entry still gives nullopt.
    if (!kx || !ky || double(*kx) <= px) return std::nullopt;
    lastX = px, lastY = py;
    px = double(*kx), py = double(*ky);
    // Between (10000, 10000) and (15000, 14800), an x of 12000 gives 10000 + 4800 * 2000 / 5000 =
    // 11920.
    if (!y && std::abs(x) <= px) y = lastY + (py - lastY) * (std::abs(x) - lastX) / (px - lastX);
  }
  if (!y) y = lastY + (py - lastY) * (std::abs(x) - lastX) / (px - lastX);
  const double fullScale = registers_.displayHigh().value_or(kFallbackFullScale);
  return (x < 0 ? -*y : *y) / kFullScaleBits * fullScale;
}

QByteArray Transmitter::measureLine() {
  const double flow = rig_ ? rig_->sample(rng_) : 0.0;
  return measureHeader() + QByteArray::number(xBitsAt(flow)).rightJustified(6, ' ');
}

}  // namespace sim
