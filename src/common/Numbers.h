#pragma once
// The number conversions every operation uses. The decimal point is always
// ".", whatever the locale: shown numbers are read back by these parsers.

#include <QString>
#include <QStringView>
#include <optional>

namespace common::num {

// Leading-number parse: the decimal number at the start of the text (sign,
// digits, optional "." and digits, optional exponent). Blanks, tabs and line
// feeds are skipped wherever they stand; it stops at the first character
// that cannot continue the number (a comma or a carriage return included).
// Never fails: no number gives 0. Never returns a non-finite value: beyond
// the double range it saturates to +-DBL_MAX, below it gives 0.
double LeadingNumber(QStringView text);

// Strict conversion: apart from blanks around it the text must be wholly a
// decimal number (".5" and "5." included). Anything else is a failure
// (nullopt), and so is a number beyond the double range; one too small for
// it reads as 0.
std::optional<double> StrictNumber(QStringView text);

// Strict conversion into 16 bits: rounded to the nearest integer, ties to
// even; fails outside -32768..32767.
std::optional<qint16> StrictInt16(QStringView text);

// Rounded into 16 / 32 bits: nearest integer, ties to even; a value outside
// the signed range (or not finite) is a failure.
std::optional<qint16> RoundInt16(double value);
std::optional<qint32> RoundInt32(double value);

// The largest integer not greater than the value.
double Floor(double value);

// General number format: at most 15 significant digits, plain positional
// notation (never an exponent), "-" for negatives, no "+", no grouping,
// no trailing zeros or point. -0 gives "0".
QString General(double value);

// Fixed-point with exactly four decimals, a leading zero and "," thousands
// groups: 10000 / 10000 gives "1.0000", 12345.6 gives "12,345.6000".
QString Fixed4Grouped(double value);

// Exactly `decimals` digits after the point (0..15), halves rounded away
// from zero on the number's shortest decimal form, at least one digit
// before the point, "-" for negatives, no grouping: (2.25, 1) -> "2.3",
// (0.5, 2) -> "0.50", (150, 0) -> "150".
QString FixedAwayFromZero(double value, int decimals);

}  // namespace common::num
