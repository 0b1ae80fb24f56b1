#include "common/Numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace common::num {

namespace {

// Decimal digits beyond this many significant ones can only decide the last
// bit of a double as a "something non-zero follows" flag, so they are folded
// into one sticky digit. This keeps the conversion exact and its buffer
// small however long the text is.
constexpr std::size_t kMaxSignificantDigits = 800;

// Exponent digits are accumulated up to this magnitude; beyond it every
// value has long since overflowed or underflowed.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// A decimal number taken apart: value = digits * 10^exponent10, with
// `digits` holding no leading zeros (empty for zero).
struct Decimal {
  bool negative = false;
  bool hasMantissaDigit = false;
  std::string digits;
  bool sticky = false;  // a non-zero digit was dropped after `digits`
  std::int64_t exponent10 = 0;
};

class Scanner {
 public:
  Scanner(QStringView text, bool skipLayoutBlanks) : text_(text), skip_(skipLayoutBlanks) {}

  qsizetype pos() const { return pos_; }
  void setPos(qsizetype p) { pos_ = p; }

  // The next character that counts, after any skipped blanks; NUL at end.
  QChar peek() {
    skipBlanks();
    return pos_ < text_.size() ? text_[pos_] : QChar();
  }

  bool atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
  }

  void advance() { ++pos_; }

 private:
  void skipBlanks() {
    if (!skip_) return;
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_].unicode();
      if (c != u' ' && c != u'\t' && c != u'\n') break;
      ++pos_;
    }
  }

  QStringView text_;
  bool skip_;
  qsizetype pos_ = 0;
};

void AddMantissaDigit(Decimal& d, char16_t c, bool inFraction, std::int64_t& fractionDigits,
                      std::int64_t& droppedIntegerDigits) {
  d.hasMantissaDigit = true;
  if (inFraction) ++fractionDigits;
  if (d.digits.empty() && c == u'0') return;  // leading zero: no effect on the value
  if (d.digits.size() < kMaxSignificantDigits) {
    d.digits.push_back(static_cast<char>(c));
    return;
  }
  if (c != u'0') d.sticky = true;
  if (!inFraction)
    ++droppedIntegerDigits;
  else
    --fractionDigits;  // a dropped fraction digit does not scale `digits`
}

// Reads sign, mantissa and exponent from the scanner's position. Stops just
// before the first character that cannot continue the number; an "e" that
// is not followed by exponent digits is left unread.
Decimal ScanNumber(Scanner& s) {
  Decimal d;
  std::int64_t fractionDigits = 0;
  std::int64_t droppedIntegerDigits = 0;

  const QChar signChar = s.peek();
  if (signChar == u'+' || signChar == u'-') {
    d.negative = signChar == u'-';
    s.advance();
  }
  while (IsDigit(s.peek())) {
    AddMantissaDigit(d, s.peek().unicode(), false, fractionDigits, droppedIntegerDigits);
    s.advance();
  }
  if (s.peek() == u'.') {
    s.advance();
    while (IsDigit(s.peek())) {
      AddMantissaDigit(d, s.peek().unicode(), true, fractionDigits, droppedIntegerDigits);
      s.advance();
    }
  }

  std::int64_t exponent = 0;
  if (d.hasMantissaDigit && (s.peek() == u'e' || s.peek() == u'E')) {
    const qsizetype beforeExponent = s.pos();
    s.advance();
    bool negativeExponent = false;
    if (s.peek() == u'+' || s.peek() == u'-') {
      negativeExponent = s.peek() == u'-';
      s.advance();
    }
    if (IsDigit(s.peek())) {
      while (IsDigit(s.peek())) {
        exponent = std::min(kExponentCap, exponent * 10 + (s.peek().unicode() - u'0'));
        s.advance();
      }
      if (negativeExponent) exponent = -exponent;
    } else {
      s.setPos(beforeExponent);
    }
  }

  d.exponent10 = exponent + droppedIntegerDigits - fractionDigits;
  return d;
}

// The nearest double to the decimal; overflow saturates to +-DBL_MAX (and
// sets `overflowed`) and underflow gives 0, so the result is always finite.
double ToDouble(const Decimal& d, bool& overflowed) {
  overflowed = false;
  if (d.digits.empty()) return 0.0;
  // Decimal order of magnitude: the value lies in [10^(order-1), 10^order).
  const std::int64_t order = d.exponent10 + static_cast<std::int64_t>(d.digits.size());
  double magnitude = 0.0;
  if (order > 310) {
    overflowed = true;
  } else if (order < -330) {
    magnitude = 0.0;
  } else {
    std::string text = d.digits;
    std::int64_t exponent = d.exponent10;
    if (d.sticky) {
      text.push_back('1');
      --exponent;
    }
    text.push_back('e');
    text += std::to_string(exponent);
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range)
      overflowed = order > 0;  // otherwise an underflow to 0
    else if (!std::isfinite(magnitude))
      overflowed = true;
    if (result.ec != std::errc()) magnitude = 0.0;
  }
  if (overflowed) magnitude = DBL_MAX;
  if (magnitude == 0.0) return 0.0;  // never a negative zero
  return d.negative ? -magnitude : magnitude;
}

// Correctly rounded significant digits and decimal exponent of a finite,
// non-zero value: value ~= 0.d1d2d3... * 10^pointPos. With `precision` < 0
// the digits are the shortest that read back as the same double.
struct Digits {
  std::string digits;
  int pointPos = 0;  // digits before the decimal point (may be <= 0)
};

Digits DecimalDigits(double magnitude, int precision) {
  char buf[64];
  const auto result = precision < 0
                          ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific)
                          : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e = text.find('e');
  Digits out;
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  out.pointPos = exponent + 1;
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

// Positional text of a non-negative decimal, rounded to `decimals` places
// with halves away from zero. Returns integer and fraction parts.
void RoundPositional(const Digits& d, int decimals, std::string& integerPart, std::string& fractionPart) {
  const int len = static_cast<int>(d.digits.size());
  // The shown digits, from the leading integer digit down to `decimals`
  // places, padded with zeros where the decimal has none.
  std::string all;
  const int integerDigits = std::max(d.pointPos, 1);
  all.reserve(static_cast<std::size_t>(integerDigits + decimals + 1));
  // Position p counts from the first significant digit (p = 0) onward;
  // the units digit sits at p = pointPos - 1.
  const int firstPos = d.pointPos - integerDigits;  // leftmost shown digit
  const int lastPos = d.pointPos + decimals - 1;    // rightmost shown digit
  for (int p = firstPos; p <= lastPos; ++p)
    all.push_back(p >= 0 && p < len ? d.digits[static_cast<std::size_t>(p)] : '0');
  const int nextPos = lastPos + 1;
  const bool roundUp = nextPos >= 0 && nextPos < len && d.digits[static_cast<std::size_t>(nextPos)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<std::size_t>(i)] == '9') {
      all[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0)
      ++all[static_cast<std::size_t>(i)];
    else
      all.insert(all.begin(), '1');
  }
  const std::size_t split = all.size() - static_cast<std::size_t>(decimals);
  integerPart = all.substr(0, split);
  fractionPart = all.substr(split);
  const std::size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);
}

struct Fixed {
  bool negative = false;
  std::string integerPart;
  std::string fractionPart;
};

Fixed FixedAway(double value, int decimals) {
  Fixed f;
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(value) || value == 0.0) {
    f.integerPart = "0";
    f.fractionPart.assign(static_cast<std::size_t>(decimals), '0');
    return f;
  }
  RoundPositional(DecimalDigits(std::fabs(value), -1), decimals, f.integerPart, f.fractionPart);
  const bool allZero = f.integerPart == "0" && f.fractionPart.find_first_not_of('0') == std::string::npos;
  f.negative = value < 0 && !allZero;  // no "-0.0"
  return f;
}

QString Join(const Fixed& f, const std::string& integerPart) {
  std::string out;
  if (f.negative) out.push_back('-');
  out += integerPart;
  if (!f.fractionPart.empty()) {
    out.push_back('.');
    out += f.fractionPart;
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

template <typename Int>
std::optional<Int> RoundTiesEven(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Done by hand rather than with rint() so that the floating-point
  // rounding mode cannot change the result; value - floor is exact.
  const double lower = std::floor(value);
  const double fraction = value - lower;
  double rounded = lower;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) rounded = lower + 1.0;
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

}  // namespace

double LeadingNumber(QStringView text) {
  Scanner s(text, true);
  bool overflowed = false;
  return ToDouble(ScanNumber(s), overflowed);
}

std::optional<double> StrictNumber(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  const QStringView body = text.sliced(begin, end - begin);
  Scanner s(body, false);
  const Decimal d = ScanNumber(s);
  if (!d.hasMantissaDigit || !s.atEnd()) return std::nullopt;
  // Saturation suits the lenient parse only: a strict reading of a number
  // beyond the double range is a failure.
  bool overflowed = false;
  const double value = ToDouble(d, overflowed);
  if (overflowed) return std::nullopt;
  return value;
}

std::optional<qint16> StrictInt16(QStringView text) {
  const std::optional<double> value = StrictNumber(text);
  if (!value) return std::nullopt;
  return RoundInt16(*value);
}

std::optional<qint16> RoundInt16(double value) { return RoundTiesEven<qint16>(value); }

std::optional<qint32> RoundInt32(double value) { return RoundTiesEven<qint32>(value); }

double Floor(double value) { return std::floor(value); }

QString General(double value) {
  if (!std::isfinite(value) || value == 0.0) return QStringLiteral("0");
  // 15 significant digits of the exact binary value, ties to even, as
  // printf's "%.14e" gives them; then written out positionally.
  const Digits d = DecimalDigits(std::fabs(value), 14);
  const int len = static_cast<int>(d.digits.size());
  std::string out;
  if (value < 0) out.push_back('-');
  if (d.pointPos <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.pointPos), '0');
    out += d.digits;
  } else if (d.pointPos >= len) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.pointPos - len), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.pointPos));
    out.push_back('.');
    out.append(d.digits, static_cast<std::size_t>(d.pointPos), std::string::npos);
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString Fixed4Grouped(double value) {
  const Fixed f = FixedAway(value, 4);
  std::string grouped;
  const std::size_t n = f.integerPart.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(f.integerPart[i]);
  }
  return Join(f, grouped);
}

QString FixedAwayFromZero(double value, int decimals) {
  const Fixed f = FixedAway(value, decimals);
  return Join(f, f.integerPart);
}

}  // namespace common::num
