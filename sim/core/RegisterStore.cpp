/*
 * Keeps registers 0 to 99 as text and reads numbers out of them on demand. setValue() checks only
 * the form of a text, not its range or meaning, so intValue() and displayHigh() do their own
 * checks and answer nullopt when a number is unusable. reset() fills the whole range directly, so
 * a register that exists has a text from construction on.
 */
#include "sim/core/RegisterStore.h"

#include <QStringList>
#include <cmath>

namespace sim {

namespace {

// Pressure decimals for units 0..6 (Pa, KPa, mb, mm H2O, "H2O, mm Hg, "Hg),
// four bits each from the bottom: 2500 Pa reads as 2500, 2.500 KPa, 25.00 mb.
constexpr qint64 kPressureDecimals =
    (0LL << 0) | (3LL << 4) | (2LL << 8) | (1LL << 12) | (2LL << 16) | (1LL << 20) | (3LL << 24);

// Allows 1 to 12 digits after the optional minus, which fits a qint64 with room to spare; "" and
// "-" fail. The bound of 127 turns away digits of other scripts, which isDigit() accepts.
bool isIntegerText(const QString& t) {
  int i = 0;
  if (t.startsWith(u'-')) i = 1;
  if (i >= t.size() || t.size() - i > 12) return false;
  for (; i < t.size(); ++i)
    if (!t[i].isDigit() || t[i].unicode() > 127) return false;
  return true;
}

}  // namespace

RegisterStore::RegisterStore() { reset(); }

void RegisterStore::reset() {
  values_.clear();
  for (int r = kFirst; r <= kLast; ++r) values_[r] = QStringLiteral("0");
  values_[3] = QStringLiteral("0");       // pressure unit Pa
  values_[4] = QStringLiteral("0");       // DP low: LHZ scale
  values_[5] = QStringLiteral("2500");    // DP high
  values_[6] = QStringLiteral("1");       // display decimals
  values_[7] = QStringLiteral("0");       // display low
  values_[8] = QStringLiteral("15000");   // display high 1500.0
  values_[10] = QStringLiteral("14");     // ltr/min
  values_[30] = QStringLiteral("10000");  // gain 1
  values_[32] = QStringLiteral("2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0");
  // The packed digits, hex 3121230, are stored as the decimal text 51515952.
  values_[40] = QString::number(kPressureDecimals);
  // Registers 43 to 47 get 5000, 10000, 15000, 20000 and 25000; the runs from 48, 53 and 58 repeat
  // them.
  for (int k = 0; k < 5; ++k) {
    const QString v = QString::number(5000 * (k + 1));
    for (int base : {43, 48, 53, 58}) values_[base + k] = v;
  }
}

QString RegisterStore::value(int reg) const { return values_.value(reg); }

bool RegisterStore::setValue(int reg, const QString& text) {
  if (!exists(reg) || !isValidValue(reg, text)) return false;
  values_[reg] = text;
  return true;
}

bool RegisterStore::isValidValue(int reg, const QString& text) {
  if (reg == 32) {
    // Empty parts are kept by split(), so a doubled or trailing comma is rejected.
    const QStringList parts = text.split(u',');
    if (parts.size() != 11) return false;
    for (const QString& p : parts)
      if (!isIntegerText(p)) return false;
    return true;
  }
  return isIntegerText(text);
}

std::optional<qint64> RegisterStore::intValue(int reg) const {
  if (!exists(reg)) return std::nullopt;
  QString t = values_.value(reg);
  if (reg == 32) t = t.section(u',', 0, 0);
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

std::optional<double> RegisterStore::displayHigh() const {
  const auto count = intValue(8);
  const auto decimals = intValue(6);
  if (!count || !decimals || *decimals < 0 || *decimals > 9) return std::nullopt;
  // The start values give 15000 / 10^1 = 1500.0.
  const double high = double(*count) / std::pow(10.0, double(*decimals));
  if (!(high > 0)) return std::nullopt;
  return high;
}

}  // namespace sim
