#include "core/Registers.h"

#include <QStringList>
#include <cmath>

#include "common/Numbers.h"
#include "link/TransmitterCommands.h"

namespace core {

std::optional<QString>* SnapshotSlot(journal::TransmitterSnapshot& s, int reg) {
  return const_cast<std::optional<QString>*>(SnapshotSlot(static_cast<const journal::TransmitterSnapshot&>(s), reg));
}

const std::optional<QString>* SnapshotSlot(const journal::TransmitterSnapshot& s, int reg) {
  if (reg >= tx::kRegTableFirst && reg < tx::kRegTableFirst + tx::kTableSize)
    return &s.table[size_t(reg - tx::kRegTableFirst)];
  switch (reg) {
    case tx::kRegGain:
      return &s.gain;
    case tx::kRegPressureUnit:
      return &s.pressureUnit;
    case tx::kRegPressureDecimals:
      return &s.pressureDecimals;
    case tx::kRegDpLow:
      return &s.dpLow;
    case tx::kRegDpHigh:
      return &s.dpHigh;
    case tx::kRegDisplayDecimals:
      return &s.displayDecimals;
    case tx::kRegDisplayLow:
      return &s.displayLow;
    case tx::kRegDisplayHigh:
      return &s.displayHigh;
    case tx::kRegDisplayUnit:
      return &s.displayUnit;
    case tx::kRegRangeConstants:
      return &s.rangeConstants;
    default:
      return nullptr;
  }
}

const QList<int>& SnapshotRegisters() {
  static const QList<int> regs = [] {
    QList<int> r{tx::kRegGain,       tx::kRegPressureUnit, tx::kRegPressureDecimals,
                 tx::kRegDpLow,      tx::kRegDpHigh,       tx::kRegDisplayDecimals,
                 tx::kRegDisplayLow, tx::kRegDisplayHigh,  tx::kRegDisplayUnit};
    for (int i = 0; i < tx::kTableSize; ++i) r << tx::kRegTableFirst + i;
    r << tx::kRegRangeConstants;
    return r;
  }();
  return regs;
}

journal::TransmitterSnapshot SnapshotOf(const journal::TransmitterSnapshot& from, const QList<int>& regs) {
  journal::TransmitterSnapshot out;
  for (int reg : regs)
    if (const auto* value = SnapshotSlot(from, reg))
      if (auto* slot = SnapshotSlot(out, reg)) *slot = *value;
  return out;
}

namespace {

// The numbers of a value text, or nullopt when any part is no number.
std::optional<QList<double>> Numbers(int reg, const QString& text) {
  const QStringList parts = reg == tx::kRegRangeConstants ? text.split(QLatin1Char(',')) : QStringList{text};
  QList<double> out;
  for (const QString& part : parts) {
    const std::optional<double> v = num::StrictNumber(part);
    if (!v) return std::nullopt;
    out << *v;
  }
  return out;
}

}  // namespace

bool SameValue(int reg, const QString& sent, const QString& held) {
  const auto a = Numbers(reg, sent);
  const auto b = Numbers(reg, held);
  return a && b && *a == *b;
}

std::optional<QString> WritableValue(int reg, const QString& recorded) {
  const auto numbers = Numbers(reg, recorded);
  if (!numbers) return std::nullopt;
  QStringList parts;
  for (double v : *numbers) {
    // Every register this program writes holds whole numbers.
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) return std::nullopt;
    parts << num::General(v);
  }
  return parts.join(QLatin1Char(','));
}

}  // namespace core
