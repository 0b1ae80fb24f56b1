#pragma once
// The transmitter's registers 00..99, each holding the text it was last
// written with. Starts as a K4 2500 Pa transmitter on the LHZ scale,
// 0..1500.0 ltr/min, gain 1, with the default linearisation table.

#include <QMap>
#include <QString>
#include <optional>

namespace sim {

class RegisterStore {
 public:
  static constexpr int kFirst = 0;
  static constexpr int kLast = 99;

  RegisterStore();

  // Back to the start configuration.
  void reset();

  static bool exists(int reg) { return reg >= kFirst && reg <= kLast; }

  // The value text; "" for a register outside 00..99.
  QString value(int reg) const;

  // Stores the value if it is well formed for the register (see
  // isValidValue); returns false and keeps the old value otherwise.
  bool setValue(int reg, const QString& text);

  // Register 32 takes eleven integers separated by commas, without blanks;
  // every other register one integer: an optional "-" and decimal digits.
  static bool isValidValue(int reg, const QString& text);

  // The register's value as an integer (register 32: its first number);
  // nullopt when it does not read as one.
  std::optional<qint64> intValue(int reg) const;

  // The display high value (register 08 scaled by the decimals of 06), the
  // full-scale flow in display units; nullopt when it is not positive.
  std::optional<double> displayHigh() const;

  QMap<int, QString> all() const { return values_; }

 private:
  QMap<int, QString> values_;
};

}  // namespace sim
