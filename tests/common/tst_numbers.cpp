// Number conversions: the parsers read back what the formats write, so both
// directions are checked against the figures operators see on the labels
// and against independent references (Qt's C-locale conversions).

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "common/Numbers.h"

namespace {

// Seventeen significant digits are enough to tell any two doubles apart, so a failure message
// shows a last-bit difference that a shorter text would hide behind two equal numbers.
QByteArray Show(double v) { return QByteArray::number(v, 'g', 17); }

// Exact comparison (QCOMPARE on doubles is fuzzy), and -0 is not 0 here.
#define COMPARE_EXACT(actual, expected)                                         \
  do {                                                                          \
    const double a_ = (actual);                                                 \
    const double e_ = (expected);                                               \
    QVERIFY2(a_ == e_ && std::signbit(a_) == std::signbit(e_),                  \
             QByteArray("got " + Show(a_) + ", want " + Show(e_)).constData()); \
  } while (0)

// The value the general format should keep: the double rounded to 15
// significant digits the way printf does it (exact ties to even).
double RoundedTo15(double x) {
  // The longest text has a sign, one digit, the separator, 14 digits and an exponent such as
  // e-308, about 22 characters, so 64 leaves ample room.
  char buf[64];
  // One digit before the point and 14 behind it make 15 significant digits. 716.0099999999999
  // becomes 7.16010000000000e+02, which reads back as the double nearest 716.01.
  std::snprintf(buf, sizeof buf, "%.14e", x);
  QByteArray text(buf);
  text.replace(',', '.');  // in case the C locale uses a decimal comma
  return QString::fromLatin1(text).toDouble();
}

// Builds the long digit, blank and zero runs for the tests. With n = 0 the result is empty.
QString Repeat(char c, int n) { return QString(n, QLatin1Char(c)); }

// Infinity and NaN are fed to the rounding and formatting functions, which must refuse them or
// show zero.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like another with
// _data behind it supplies that test's rows, and the test function is then called once per row, so
// both names must be changed together.
class TstNumbers : public QObject {
  Q_OBJECT

 private slots:
  void leadingNumber_data();
  void leadingNumber();
  void leadingNumberLongTexts_data();
  void leadingNumberLongTexts();

  void strictNumber_data();
  void strictNumber();
  void strictInt16_data();
  void strictInt16();

  void roundInt16_data();
  void roundInt16();
  void roundInt32_data();
  void roundInt32();
  void floor_data();
  void floor();

  void general_data();
  void general();
  void generalRoundTrip();

  void fixed4Grouped_data();
  void fixed4Grouped();
  void fixedAwayFromZero_data();
  void fixedAwayFromZero();
  void fixedAwayFromZeroDecimalProperty();

  void independentOfLocale();
  void strictAgreesWithQtOnNumberAlphabet();
  void randomTextsNeverBreakParsers();
};

// ---------------------------------------------------------------- leading

void TstNumbers::leadingNumber_data() {
  // Column names and types must match what the test function asks for with QFETCH. A string
  // literal streamed into a row is stored as a QString, so it fits this column.
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("expected");

  // Plain forms, as transmitter replies carry them.
  QTest::newRow("integer") << "5000" << 5000.0;
  QTest::newRow("fraction") << "12.5" << 12.5;
  QTest::newRow("negative") << "-5000" << -5000.0;
  QTest::newRow("plus sign") << "+7" << 7.0;
  QTest::newRow("leading point") << ".5" << 0.5;
  QTest::newRow("signed leading point") << "-.25" << -0.25;
  QTest::newRow("trailing point") << "5." << 5.0;
  QTest::newRow("padded flow field") << "  123.40" << 123.4;
  QTest::newRow("trailing CR LF") << "1505\r\n" << 1505.0;

  // Blanks, tabs and line feeds are skipped wherever they stand.
  QTest::newRow("blanks after sign") << "-  12.34" << -12.34;
  // A skipped blank does not end the number, so the digits on both sides join: 1 and 2 read as 12.
  // Strict conversion refuses the same text.
  QTest::newRow("blank inside digits") << "1 2" << 12.0;
  QTest::newRow("tab and line feed") << "\t-1\n2.5" << -12.5;
  QTest::newRow("blank around point") << "3 . 5" << 3.5;
  QTest::newRow("blanks in exponent") << "1 e - 2" << 0.01;
  // The carriage return is the exception among the control characters tried here. In front of a
  // number it leaves nothing to read, and behind one it ends the number, which is all that a reply
  // ending in CR LF needs.
  QTest::newRow("CR is not skipped") << "\r5" << 0.0;
  QTest::newRow("CR stops the number") << "1\r2" << 1.0;
  QTest::newRow("no-break space stops") << QString("1") + QChar(0xA0) + "2" << 1.0;

  // Where the number stops.
  QTest::newRow("comma stops") << "12,5" << 12.0;
  QTest::newRow("thousands comma stops") << "1,234.5" << 1.0;
  QTest::newRow("second point stops") << "1.2.3" << 1.2;
  QTest::newRow("sign after digits stops") << "5-3" << 5.0;
  QTest::newRow("double sign") << "--5" << 0.0;
  QTest::newRow("unit after number") << "150 Pa" << 150.0;
  QTest::newRow("letters first") << "abc12" << 0.0;
  // Both prefix rows expect 0 but by different routes: here the leading 0 is read and the x stops
  // the number, while the & of the next row stops it before a digit is seen.
  QTest::newRow("0x hexadecimal prefix") << "0x1A" << 0.0;
  QTest::newRow("&H hexadecimal prefix") << "&H10" << 0.0;
  QTest::newRow("D is no exponent") << "1d2" << 1.0;
  QTest::newRow("full-width digits") << QString(QChar(0xFF11)) + QChar(0xFF12) << 0.0;
  QTest::newRow("arabic-indic digits") << QString(QChar(0x0661)) << 0.0;
  QTest::newRow("NUL stops") << QString("7") + QChar(0) + "8" << 7.0;

  // No number at all gives 0.
  QTest::newRow("empty") << "" << 0.0;
  QTest::newRow("blanks only") << " \t\n " << 0.0;
  QTest::newRow("lone minus") << "-" << 0.0;
  QTest::newRow("lone plus") << "+" << 0.0;
  QTest::newRow("lone point") << "." << 0.0;
  QTest::newRow("sign and point") << "-." << 0.0;
  QTest::newRow("exponent without mantissa") << "e5" << 0.0;
  QTest::newRow("point exponent") << ".e5" << 0.0;
  QTest::newRow("inf text") << "inf" << 0.0;
  QTest::newRow("nan text") << "nan" << 0.0;
  // COMPARE_EXACT looks at the sign bit as well, so this row demands a plain 0. A result of -0
  // would compare equal with == and still fail.
  QTest::newRow("minus zero is zero") << "-0" << 0.0;
  QTest::newRow("minus zero fraction") << "-0.000" << 0.0;

  // Exponents.
  QTest::newRow("exponent") << "1e3" << 1000.0;
  QTest::newRow("capital exponent") << "1E-2" << 0.01;
  QTest::newRow("signed exponent") << "2.5e+2" << 250.0;
  // An e belongs to the number only if a digit follows it, directly or after a sign. Otherwise the
  // mantissa read so far stands, so "1e+" gives 1 and not 0.
  QTest::newRow("bare e is left") << "1e" << 1.0;
  QTest::newRow("e and sign is left") << "1e+" << 1.0;
  QTest::newRow("e and letter is left") << "7ex" << 7.0;
  QTest::newRow("exponent then comma") << "1e2,5" << 100.0;

  // Out of range saturates instead of giving infinity.
  QTest::newRow("overflow") << "1e400" << DBL_MAX;
  QTest::newRow("negative overflow") << "-1e400" << -DBL_MAX;
  QTest::newRow("just above max") << "1.8e308" << DBL_MAX;
  // This text lies slightly above DBL_MAX, but by less than half the step between neighbouring
  // doubles there, so ordinary rounding gives DBL_MAX. The row before it is far enough above the
  // range to need saturation.
  QTest::newRow("max rounds down") << "1.7976931348623158e308" << DBL_MAX;
  QTest::newRow("huge exponent") << "1e99999999999999999999999" << DBL_MAX;
  QTest::newRow("huge negative exponent") << "1e-99999999999999999999999" << 0.0;
  // A zero mantissa stays zero however large the exponent is. Saturating on the exponent alone
  // would give DBL_MAX here.
  QTest::newRow("zero with huge exponent") << "0e99999" << 0.0;
  QTest::newRow("underflow") << "1e-400" << 0.0;
  QTest::newRow("negative underflow") << "-1e-400" << 0.0;
  // The smallest positive double must survive, which separates gradual underflow from dropping all
  // tiny values to 0.
  QTest::newRow("smallest subnormal") << "5e-324" << 5e-324;
  // With 15 digits DBL_MAX is shown as 179769313486232 and zeros, which is above DBL_MAX itself.
  // Saturation brings it back to the value it came from.
  QTest::newRow("general format of max") << common::num::General(DBL_MAX) << DBL_MAX;
}

void TstNumbers::leadingNumber() {
  QFETCH(QString, text);
  QFETCH(double, expected);
  COMPARE_EXACT(common::num::LeadingNumber(text), expected);
}

void TstNumbers::leadingNumberLongTexts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("expected");

  // 2^53 + 1 lies exactly halfway between two doubles: ties go to even,
  // but a non-zero digit however far behind must tip it upward.
  const QString half = QStringLiteral("9007199254740993");
  // The neighbours of 9007199254740993 are ...992 and ...994, and the tie goes to ...992 because
  // its last mantissa bit is 0. Zeros behind the point must not disturb that.
  QTest::newRow("halfway, zeros behind") << half + "." + Repeat('0', 5000) << 9007199254740992.0;
  QTest::newRow("halfway, a 1 far behind") << half + "." + Repeat('0', 5000) + "1" << 9007199254740994.0;
  // The exponent moves the point back by 3001 places, so the value is again just above the tie.
  // This time the deciding digit stands in the integer part, and a parser that dropped digits past
  // some length would land on ...992.
  QTest::newRow("halfway, integer digits behind") << half + Repeat('0', 3000) + "1" + "e-3001" << 9007199254740994.0;

  // The digits alone lie far beyond the double range, but the exponent leaves ten of them before
  // the point. Digits and exponent have to be combined before the range is judged.
  QTest::newRow("many ones scaled back") << Repeat('1', 100000) + "e-99990" << 1111111111.1111112;
  QTest::newRow("long integer overflows") << "1" + Repeat('0', 400) << DBL_MAX;
  QTest::newRow("long fraction underflows") << "0." + Repeat('0', 400) + "1" << 0.0;
  // The 5 is the 321st digit behind the point, so the value is 5e-321. It is below the normal
  // range but still above zero.
  QTest::newRow("long fraction subnormal") << "0." + Repeat('0', 320) + "5" << 5e-321;
  QTest::newRow("leading zeros") << Repeat('0', 100000) + "42" << 42.0;
  // An exponent with 100000 digits fits no built-in integer type. Its size has to be capped while
  // reading, as a wrapped counter could turn an overflow into an ordinary number or into 0.
  QTest::newRow("long exponent digits") << "1e" + Repeat('9', 100000) << DBL_MAX;
  QTest::newRow("long negative exponent") << "1e-" + Repeat('9', 100000) << 0.0;
  QTest::newRow("long blank run") << "-" + Repeat(' ', 100000) + "5" << -5.0;
  QTest::newRow("many points") << "1" + Repeat('.', 100000) << 1.0;
}

void TstNumbers::leadingNumberLongTexts() {
  QFETCH(QString, text);
  QFETCH(double, expected);
  COMPARE_EXACT(common::num::LeadingNumber(text), expected);
}

// ----------------------------------------------------------------- strict

void TstNumbers::strictNumber_data() {
  QTest::addColumn<QString>("text");
  // Rows with ok set to false carry a 0 only to fill the last column. The test compares the value
  // just for accepted texts.
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("expected");

  QTest::newRow("integer") << "5000" << true << 5000.0;
  QTest::newRow("negative") << "-2500" << true << -2500.0;
  QTest::newRow("plus") << "+3" << true << 3.0;
  QTest::newRow("fraction") << "716.01" << true << 716.01;
  QTest::newRow("leading point") << ".5" << true << 0.5;
  QTest::newRow("trailing point") << "5." << true << 5.0;
  QTest::newRow("blanks around") << "   12.5  " << true << 12.5;
  QTest::newRow("exponent") << "1e3" << true << 1000.0;
  QTest::newRow("signed exponent") << "-2.5E-1" << true << -0.25;
  QTest::newRow("max") << "1.7976931348623157e308" << true << DBL_MAX;
  // Range errors are treated unevenly: a value too small for a double is accepted as 0, whereas
  // one too large is refused, where LeadingNumber would saturate.
  QTest::newRow("underflow is zero") << "1e-400" << true << 0.0;
  QTest::newRow("minus zero is zero") << "-0" << true << 0.0;
  QTest::newRow("long digits") << Repeat('1', 5000) + "e-4990" << true << 1111111111.1111112;

  QTest::newRow("empty") << "" << false << 0.0;
  QTest::newRow("blanks only") << "   " << false << 0.0;
  QTest::newRow("lone sign") << "-" << false << 0.0;
  QTest::newRow("lone point") << "." << false << 0.0;
  QTest::newRow("sign and point") << "+." << false << 0.0;
  QTest::newRow("bare exponent") << "e5" << false << 0.0;
  QTest::newRow("exponent without digits") << "1e" << false << 0.0;
  QTest::newRow("exponent sign only") << "1e+" << false << 0.0;
  QTest::newRow("decimal comma") << "12,5" << false << 0.0;
  QTest::newRow("grouping comma") << "1,234" << false << 0.0;
  QTest::newRow("inner blank") << "1 2" << false << 0.0;
  QTest::newRow("blank after sign") << "- 5" << false << 0.0;
  QTest::newRow("trailing text") << "12a" << false << 0.0;
  QTest::newRow("unit") << "150 Pa" << false << 0.0;
  QTest::newRow("two points") << "1.2.3" << false << 0.0;
  QTest::newRow("two signs") << "+-1" << false << 0.0;
  // Only blanks may surround the number. Tabs, line ends and no-break spaces make the text
  // invalid, although LeadingNumber skips tabs and line feeds.
  QTest::newRow("tab around") << "\t12" << false << 0.0;
  QTest::newRow("CR behind") << "12\r" << false << 0.0;
  QTest::newRow("NUL behind") << QString("12") + QChar(0) << false << 0.0;
  QTest::newRow("no-break space") << QString(QChar(0xA0)) + "5" << false << 0.0;
  QTest::newRow("full-width digit") << QString(QChar(0xFF15)) << false << 0.0;
  QTest::newRow("hex") << "0x10" << false << 0.0;
  QTest::newRow("inf") << "inf" << false << 0.0;
  QTest::newRow("nan") << "nan" << false << 0.0;
  QTest::newRow("overflow") << "1e400" << false << 0.0;
  QTest::newRow("negative overflow") << "-1e309" << false << 0.0;
  QTest::newRow("just above max") << "1.8e308" << false << 0.0;
  QTest::newRow("long integer overflow") << "9" + Repeat('9', 400) << false << 0.0;
  // The largest double shown with 15 digits lies beyond the range.
  QTest::newRow("general format of max") << common::num::General(DBL_MAX) << false << 0.0;
}

void TstNumbers::strictNumber() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(double, expected);
  const std::optional<double> value = common::num::StrictNumber(text);
  QCOMPARE(value.has_value(), ok);
  // QCOMPARE leaves the function when has_value() differs from ok, so the optional holds a value
  // whenever this line reads it. The do-while form of COMPARE_EXACT lets it stand as the single
  // statement behind the if.
  if (ok) COMPARE_EXACT(*value, expected);
}

void TstNumbers::strictInt16_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("expected");

  QTest::newRow("plain") << "1" << true << 1;
  QTest::newRow("blanks") << " 7 " << true << 7;
  QTest::newRow("exponent") << "1e4" << true << 10000;
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give 3
  // for this row.
  QTest::newRow("tie down to even") << "2.5" << true << 2;
  QTest::newRow("tie up to even") << "3.5" << true << 4;
  QTest::newRow("negative tie") << "-2.5" << true << -2;
  QTest::newRow("half to zero") << "0.5" << true << 0;
  QTest::newRow("negative half to zero") << "-0.5" << true << 0;
  QTest::newRow("below half") << "2.4999" << true << 2;
  QTest::newRow("upper limit") << "32767" << true << 32767;
  QTest::newRow("lower limit") << "-32768" << true << -32768;
  QTest::newRow("rounds to upper limit") << "32767.4" << true << 32767;
  // The range applies to the rounded value, not to the text. -32768.5 lies below the limit but its
  // even neighbour is -32768, which fits.
  QTest::newRow("lower tie stays even") << "-32768.5" << true << -32768;

  // The mirror case fails: the even neighbour of 32767.5 is 32768, one above the largest qint16.
  // Texts up to but not including 32767.5 are accepted.
  QTest::newRow("upper tie goes over") << "32767.5" << false << 0;
  QTest::newRow("above range") << "32768" << false << 0;
  QTest::newRow("below range") << "-32769" << false << 0;
  QTest::newRow("below after rounding") << "-32768.6" << false << 0;
  QTest::newRow("huge") << "1e300" << false << 0;
  QTest::newRow("overflow") << "1e400" << false << 0;
  QTest::newRow("text") << "abc" << false << 0;
  QTest::newRow("empty") << "" << false << 0;
  QTest::newRow("comma") << "1,5" << false << 0;
}

void TstNumbers::strictInt16() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(int, expected);
  const std::optional<qint16> value = common::num::StrictInt16(text);
  QCOMPARE(value.has_value(), ok);
  if (ok) QCOMPARE(int(*value), expected);
}

// --------------------------------------------------------------- rounding

void TstNumbers::roundInt16_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("expected");

  // The subtraction comes before the rounding: 2.5 - 1 is 1.5, which goes to the even 2. Rounding
  // 2.5 first and then subtracting would give 1.
  QTest::newRow("stored port 2.5 minus 1") << 2.5 - 1 << true << 2;
  QTest::newRow("2.5") << 2.5 << true << 2;
  QTest::newRow("-1.5") << -1.5 << true << -2;
  QTest::newRow("-0.5") << -0.5 << true << 0;
  // This is the largest double below one half. Adding 0.5 to it gives exactly 1 in double
  // arithmetic, so rounding by floor(x + 0.5) would wrongly return 1.
  QTest::newRow("just below half") << 0.49999999999999994 << true << 0;
  QTest::newRow("just above half") << 0.5000000000000001 << true << 1;
  QTest::newRow("negative just below half") << -2.4999999999999996 << true << -2;
  QTest::newRow("upper limit") << 32767.0 << true << 32767;
  QTest::newRow("upper near tie") << 32767.499999999996 << true << 32767;
  QTest::newRow("lower tie") << -32768.5 << true << -32768;
  QTest::newRow("upper tie") << 32767.5 << false << 0;
  // The nearest double is a little below -32768.5, so it is no longer a tie. It rounds to -32769
  // and leaves the range.
  QTest::newRow("below range") << -32768.50000000001 << false << 0;
  QTest::newRow("huge") << 1e300 << false << 0;
  QTest::newRow("infinity") << kInf << false << 0;
  QTest::newRow("minus infinity") << -kInf << false << 0;
  // Comparisons with NaN are false, so a check that merely asks whether the value is below the
  // minimum or above the maximum would let it through to the integer cast.
  QTest::newRow("nan") << kNan << false << 0;
}

void TstNumbers::roundInt16() {
  QFETCH(double, value);
  QFETCH(bool, ok);
  QFETCH(int, expected);
  const std::optional<qint16> r = common::num::RoundInt16(value);
  QCOMPARE(r.has_value(), ok);
  if (ok) QCOMPARE(int(*r), expected);
}

void TstNumbers::roundInt32_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("ok");
  // The column type must match exactly, which is why the rows cast their numbers to qint64. An int
  // literal streamed into this column would not match it.
  QTest::addColumn<qint64>("expected");

  QTest::newRow("tie to even") << 6.5 << true << qint64(6);
  QTest::newRow("negative tie") << -7.5 << true << qint64(-8);
  QTest::newRow("packed decimals") << 1118481.0 << true << qint64(1118481);
  QTest::newRow("upper limit") << 2147483647.0 << true << qint64(2147483647);
  QTest::newRow("below upper tie") << 2147483647.4999998 << true << qint64(2147483647);
  // As with 16 bits, the lower tie falls on the even limit and is accepted, while the upper tie
  // 2147483647.5 goes to 2147483648 and is refused.
  QTest::newRow("lower tie") << -2147483648.5 << true << qint64(-2147483648LL);
  QTest::newRow("upper tie") << 2147483647.5 << false << qint64(0);
  QTest::newRow("above range") << 2147483648.0 << false << qint64(0);
  QTest::newRow("below range") << -2147483649.0 << false << qint64(0);
  // From 2^52 upward doubles have no fractional part, so rounding leaves this value as it is and
  // the range check alone must refuse it.
  QTest::newRow("beyond 2^52") << 4503599627370497.0 << false << qint64(0);
  QTest::newRow("nan") << kNan << false << qint64(0);
}

void TstNumbers::roundInt32() {
  QFETCH(double, value);
  QFETCH(bool, ok);
  QFETCH(qint64, expected);
  const std::optional<qint32> r = common::num::RoundInt32(value);
  QCOMPARE(r.has_value(), ok);
  if (ok) QCOMPARE(qint64(*r), expected);
}

void TstNumbers::floor_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("expected");

  // Floor goes toward minus infinity. Cutting off the fraction would give -12507 here and agree
  // only for positive values.
  QTest::newRow("negative half") << -12507.5 << -12508.0;
  QTest::newRow("positive half") << 12507.5 << 12507.0;
  QTest::newRow("Y bits of 500.3") << 500.3 / 1000 * 25000 << 12507.0;
  QTest::newRow("Y bits of -500.3") << -500.3 / 1000 * 25000 << -12508.0;
  QTest::newRow("Y bits of 123.4") << 123.4 / 1000 * 25000 << 3085.0;
  // On paper the product is -3085, but in doubles its magnitude ends up just above 3085. The
  // positive value therefore floors to 3085 and the negative one to -3086. Reordering the division
  // and multiplication could change this result.
  QTest::newRow("Y bits of -123.4") << -123.4 / 1000 * 25000 << -3086.0;
  QTest::newRow("whole negative") << -5000.0 << -5000.0;
}

void TstNumbers::floor() {
  QFETCH(double, value);
  QFETCH(double, expected);
  COMPARE_EXACT(common::num::Floor(value), expected);
}

// ---------------------------------------------------------------- general

void TstNumbers::general_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("expected");

  QTest::newRow("50") << 50.0 << "50";
  QTest::newRow("-50") << -50.0 << "-50";
  QTest::newRow("12.5") << 12.5 << "12.5";
  QTest::newRow("0.001") << 0.001 << "0.001";
  QTest::newRow("zero") << 0.0 << "0";
  // The sign of a negative zero is dropped, so a label does not show "-0".
  QTest::newRow("negative zero") << -0.0 << "0";
  QTest::newRow("no grouping") << -1234.5 << "-1234.5";
  QTest::newRow("display count 15000 p 1") << 15000 / 10.0 << "1500";
  QTest::newRow("display count 125 p 1") << 125 / 10.0 << "12.5";
  QTest::newRow("DP count -5000 d 2") << -5000 / 100.0 << "-50";

  // Flow limits: 15 significant digits hide the binary noise.
  QTest::newRow("716.0099999999999") << 716.0099999999999 << "716.01";
  // The terms are 740.7 and 24.69, whose difference is 716.01 on paper. The double result may miss
  // that in its last digits, and rounding to 15 digits removes the difference.
  QTest::newRow("limit 60% of 1234.5 at 2%") << (60 / 100.0) * 1234.5 - 1234.5 * (2.0 / 100) << "716.01";
  QTest::newRow("765.39") << 765.39 << "765.39";
  QTest::newRow("upper 60% of 1234.5 at 2%") << (60 / 100.0) * 1234.5 + 1234.5 * (2.0 / 100) << "765.39";
  QTest::newRow("lower 20% of 750 at 0.1%") << (20 / 100.0) * 750 - 750 * (0.1 / 100) << "149.25";
  QTest::newRow("upper 20% of 750 at 0.1%") << (20 / 100.0) * 750 + 750 * (0.1 / 100) << "150.75";
  QTest::newRow("negative limit -100% of 1000 at 0.5%") << -((100 / 100.0) * 1000 + 1000 * (0.5 / 100)) << "-1005";
  QTest::newRow("123.39999999999999") << 123.39999999999999 << "123.4";
  QTest::newRow("average of three readings") << (123.3 + 123.4 + 123.5) / 3 << "123.4";
  QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
  QTest::newRow("one third") << 1.0 / 3 << "0.333333333333333";
  QTest::newRow("two thirds") << 2.0 / 3 << "0.666666666666667";
  // Rounding to 15 digits carries through all the nines and yields 1 followed by 15 zeros. The
  // text becomes one digit longer than the digits kept.
  QTest::newRow("rounds up to a new digit") << 999999999999999.9 << "1000000000000000";
  // The sixteenth digit is rounded away and a 0 fills its place: 123456789012345|6 becomes
  // 123456789012346 and a 0.
  QTest::newRow("16 digits") << 1234567890123456.0 << "1234567890123460";

  // Never an exponent.
  QTest::newRow("1e20") << 1e20 << "100000000000000000000";
  QTest::newRow("1e15") << 1e15 << "1000000000000000";
  QTest::newRow("1e-7") << 1e-7 << "0.0000001";
  QTest::newRow("-1.5e-10") << -1.5e-10 << "-0.00000000015";
  QTest::newRow("max") << DBL_MAX << "179769313486232" + Repeat('0', 294);
  // The value is about 4.94065645841247e-324, so 323 zeros stand between the point and the first
  // of the 15 digits kept.
  QTest::newRow("smallest subnormal") << 5e-324 << "0." + Repeat('0', 323) + "494065645841247";

  // Cannot come from the parsers; must still give a number text.
  QTest::newRow("infinity") << kInf << "0";
  QTest::newRow("nan") << kNan << "0";
}

void TstNumbers::general() {
  QFETCH(double, value);
  QFETCH(QString, expected);
  QCOMPARE(common::num::General(value), expected);
}

// What the window shows is read back: the shown text must give the value
// rounded to 15 digits, through both parsers, over the whole double range.
void TstNumbers::generalRoundTrip() {
  // A fixed seed makes each run test the same values, so a failure can be repeated.
  QRandomGenerator rng(20240517);
  for (int i = 0; i < 4000; ++i) {
    double x = 0;
    if (i % 2 == 0) {
      // Random bit patterns spread over the whole range of exponents, including subnormals, which
      // a uniform draw would hardly reach. Infinities and NaNs also occur and are passed over.
      const quint64 bits = rng.generate64();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x)) continue;
    } else {
      // Values of the size labels and captions carry.
      x = (rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(-6, 10));
    }
    const QString text = common::num::General(x);
    QVERIFY2(!text.contains(u'e') && !text.contains(u'E') && !text.contains(u','), qPrintable(text));
    const double want = RoundedTo15(x);
    const double lead = common::num::LeadingNumber(text);
    // Above this bound, rounding to 15 digits can give 1.79769313486232e308, which no double can
    // hold. The wanted value would then be infinite and StrictNumber would refuse the text, so
    // only the saturated reading is checked.
    if (std::fabs(x) > 1.79769313486231e308) {
      // Shown with 15 digits it lies beyond the range: reads as the
      // largest double, never as infinity.
      QCOMPARE(std::fabs(lead), DBL_MAX);
      continue;
    }
    QVERIFY2(lead == want, qPrintable(text + " from " + QString::number(x, 'g', 17)));
    const std::optional<double> strict = common::num::StrictNumber(text);
    QVERIFY2(strict && *strict == want, qPrintable(text));
    // No bare point and no padding zeros: 50 is shown as "50", not "50." or "50.0". The final zero
    // counts only when there is a point, since in "1500" it is part of the value.
    QVERIFY2(!text.endsWith(u'.') && !(text.contains(u'.') && text.endsWith(u'0')), qPrintable(text));
  }
}

// ----------------------------------------------------------------- fixed

void TstNumbers::fixed4Grouped_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("expected");

  QTest::newRow("gain 10000") << 10000 / 10000.0 << "1.0000";
  QTest::newRow("gain 9876") << 9876 / 10000.0 << "0.9876";
  QTest::newRow("no number") << 0 / 10000.0 << "0.0000";
  QTest::newRow("grouped") << 12345.6 << "12,345.6000";
  QTest::newRow("negative grouped") << -1234.5 << "-1,234.5000";
  QTest::newRow("three digits") << 100.0 << "100.0000";
  QTest::newRow("one group") << 1000.0 << "1,000.0000";
  QTest::newRow("two groups") << 1234567.891 << "1,234,567.8910";
  // The sign is decided after rounding. -0.00001 has nothing left in four decimals and loses its
  // minus, while -0.00005 rounds to -0.0001 and keeps it.
  QTest::newRow("tiny negative") << -0.00001 << "0.0000";
  QTest::newRow("negative zero") << -0.0 << "0.0000";
  QTest::newRow("half up") << 0.00005 << "0.0001";
  QTest::newRow("negative half away") << -0.00005 << "-0.0001";
  // The carry turns three integer digits into four, so the grouping commas must be placed after
  // rounding. Grouping first would give "1000.0000".
  QTest::newRow("carry into a group") << 999.99995 << "1,000.0000";
  QTest::newRow("gain limit") << 32767 / 10000.0 << "3.2767";
  QTest::newRow("negative gain limit") << -32768 / 10000.0 << "-3.2768";
  QTest::newRow("large") << 1e20 << "100,000,000,000,000,000,000.0000";
}

void TstNumbers::fixed4Grouped() {
  QFETCH(double, value);
  QFETCH(QString, expected);
  QCOMPARE(common::num::Fixed4Grouped(value), expected);
}

void TstNumbers::fixedAwayFromZero_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<QString>("expected");

  // Full-scale flows as the preset forms them.
  QTest::newRow("150.5 p1") << 150.5 << 1 << "150.5";
  QTest::newRow("150 p2") << 150.0 << 2 << "150.00";
  QTest::newRow("2000 p0") << 2000.0 << 0 << "2000";
  QTest::newRow("0.5 p2") << 0.5 << 2 << "0.50";
  // 2.25 is exact in binary, so this is a true tie. Rounding it to even would give 2.2.
  QTest::newRow("2.25 p1") << 2.25 << 1 << "2.3";  // binary tie, still away

  // The shortest decimal form decides, not the binary value below it.
  QTest::newRow("1.005 p2") << 1.005 << 2 << "1.01";
  QTest::newRow("0.45 p1") << 0.45 << 1 << "0.5";
  // The carry runs through all digits and adds one in front, so the text is longer than the number
  // it came from.
  QTest::newRow("9.995 p2") << 9.995 << 2 << "10.00";
  QTest::newRow("2.5 p0") << 2.5 << 0 << "3";
  QTest::newRow("-2.5 p0") << -2.5 << 0 << "-3";
  QTest::newRow("99.5 p0") << 99.5 << 0 << "100";
  QTest::newRow("0.0004 p2") << 0.0004 << 2 << "0.00";
  QTest::newRow("0.005 p2") << 0.005 << 2 << "0.01";
  QTest::newRow("-0.04 p1") << -0.04 << 1 << "0.0";
  QTest::newRow("-0.05 p1") << -0.05 << 1 << "-0.1";
  QTest::newRow("negative whole") << -150.0 << 2 << "-150.00";
  QTest::newRow("zero") << 0.0 << 3 << "0.000";
  QTest::newRow("negative zero") << -0.0 << 1 << "0.0";
  QTest::newRow("point below 1") << 0.1234 << 4 << "0.1234";
  QTest::newRow("many decimals") << 0.12345678901234568 << 15 << "0.123456789012346";
  QTest::newRow("subnormal") << 5e-324 << 15 << "0." + Repeat('0', 15);
  QTest::newRow("large never exponent") << 1e20 << 0 << "100000000000000000000";
  QTest::newRow("large with decimals") << 1.5e16 << 2 << "15000000000000000.00";
  // More than 15 decimals are treated as 15 and fewer than 0 as 0. That is why 2.5 with -1
  // decimals gives "3" in the next row.
  QTest::newRow("decimals clamped high") << 0.5 << 20 << "0.500000000000000";
  QTest::newRow("decimals clamped low") << 2.5 << -1 << "3";
  QTest::newRow("infinity") << kInf << 2 << "0.00";
}

void TstNumbers::fixedAwayFromZero() {
  QFETCH(double, value);
  QFETCH(int, decimals);
  QFETCH(QString, expected);
  QCOMPARE(common::num::FixedAwayFromZero(value, decimals), expected);
}

// Decimals written with up to 15 digits come out as written, and their
// halves one place further go away from zero, whatever the binary value.
void TstNumbers::fixedAwayFromZeroDecimalProperty() {
  // Writes n divided by 10^decimals using integer and text steps only, so the expectation is free
  // of floating-point rounding. Padding to decimals + 1 digits keeps a 0 before the point: -5 with
  // 2 decimals becomes "005", then "0.05", then "-0.05".
  const auto scaled = [](qint64 n, int decimals) {
    QString digits = QString::number(n < 0 ? -n : n).rightJustified(decimals + 1, u'0');
    if (decimals > 0) digits.insert(digits.size() - decimals, u'.');
    return (n < 0 ? QStringLiteral("-") : QString()) + digits;
  };
  QRandomGenerator rng(7341);
  for (int i = 0; i < 3000; ++i) {
    const int decimals = rng.bounded(0, 7);
    // The upper bound of bounded() is exclusive, so n runs from -1000000000 to 1000000000. Even
    // with the extra digit added below, the decimals stay well under 15 digits.
    const qint64 n = qint64(rng.bounded(2000000001)) - 1000000000;
    const double p = std::pow(10.0, decimals);
    // Both operands are whole numbers that a double holds exactly, so this single division gives
    // the double nearest to the written decimal. Multiplying by 0.1 repeatedly would add errors of
    // its own.
    const double exact = double(n) / p;
    QCOMPARE(common::num::FixedAwayFromZero(exact, decimals), scaled(n, decimals));

    // For n = 12 with one decimal, half is 125, the tie is 1.25 and the expected text is "1.3".
    // Zero takes the positive branch: 0.05 must give "0.1".
    const qint64 half = n * 10 + (n < 0 ? -5 : 5);  // n.5 one place further
    const double tie = double(half) / (p * 10);
    const qint64 away = n + (n < 0 ? -1 : 1);
    QCOMPARE(common::num::FixedAwayFromZero(tie, decimals), scaled(away, decimals));
  }
}

// ----------------------------------------------------------- environment

void TstNumbers::independentOfLocale() {
  const QLocale before;
  // The text is copied at once because the pointer from setlocale can be overwritten by the calls
  // that follow, and the name is needed to restore the locale.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Not every machine has a comma-decimal C locale; use one if present.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "de_DE");

  // All results are collected before anything is checked. A failing QCOMPARE or QVERIFY returns
  // immediately and would leave the German locale set for the tests that run later.
  const QString general = common::num::General(1234.5);
  const QString gain = common::num::Fixed4Grouped(12345.6);
  const QString fixed = common::num::FixedAwayFromZero(2.25, 1);
  const double lead = common::num::LeadingNumber(u"1234.5");
  const double leadComma = common::num::LeadingNumber(u"1,5");
  const std::optional<double> strict = common::num::StrictNumber(u"0.25");
  const std::optional<double> strictComma = common::num::StrictNumber(u"0,25");

  std::setlocale(LC_ALL, cBefore.c_str());
  QLocale::setDefault(before);

  QCOMPARE(general, QStringLiteral("1234.5"));
  QCOMPARE(gain, QStringLiteral("12,345.6000"));
  QCOMPARE(fixed, QStringLiteral("2.3"));
  COMPARE_EXACT(lead, 1234.5);
  COMPARE_EXACT(leadComma, 1.0);
  QVERIFY(strict && *strict == 0.25);
  QVERIFY(!strictComma);
}

// Over texts made of number characters only, strict conversion must accept
// exactly what Qt's C-locale conversion accepts, with the same value.
void TstNumbers::strictAgreesWithQtOnNumberAlphabet() {
  static const char alphabet[] = "0123456789+-.eE";
  QRandomGenerator rng(99);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    QString text;
    const int len = rng.bounded(1, 9);
    for (int k = 0; k < len; ++k) {
      // Digits more often, so that many texts are numbers.
      const int pick = rng.bounded(0, 30);
      text += QLatin1Char(pick < 15 ? char('0' + pick % 10) : alphabet[pick - 15]);
    }
    bool qtOk = false;
    const double qtValue = text.toDouble(&qtOk);
    const std::optional<double> ours = common::num::StrictNumber(text);
    // Qt refuses an underflow; here it reads as 0, the nearest double.
    const bool underflow = !qtOk && ours && *ours == 0.0 && text.contains(u"e-", Qt::CaseInsensitive);
    // The two conversions must agree on acceptance, except for an underflow such as "1e-999",
    // which Qt reports as failed and StrictNumber returns as 0. The exception needs an exact 0 and
    // a negative exponent, so no other disagreement passes.
    QVERIFY2(ours.has_value() == qtOk || underflow, qPrintable(text));
    if (qtOk) {
      ++accepted;
      QVERIFY2(*ours == qtValue, qPrintable(text));
    }
  }
  // Without this, a faulty generator that produced hardly any valid numbers would let the
  // comparison of values pass almost unused.
  QVERIFY(accepted > 1000);  // the sample really exercised numbers
}

void TstNumbers::randomTextsNeverBreakParsers() {
  static const char16_t numberish[] = u"0123456789+-.eE \t\n\r,";
  QRandomGenerator rng(424242);
  // QVERIFY and QCOMPARE inside the lambda return from the lambda only. The caller has to ask Qt
  // Test whether a check failed if it wants to stop.
  const auto check = [](const QString& text) {
    const double lead = common::num::LeadingNumber(text);
    QVERIFY(std::isfinite(lead));
    if (const std::optional<double> strict = common::num::StrictNumber(text)) {
      QVERIFY(std::isfinite(*strict));
      // A text that is wholly a number reads the same both ways.
      QCOMPARE(lead, *strict);
    }
    (void)common::num::StrictInt16(text);
    // Whatever was read shows as plain text that reads back.
    const QString shown = common::num::General(lead);
    // A saturated result is exempt: its 15-digit text lies beyond the range and StrictNumber
    // refuses it. Any other value read must be shown as a text that is accepted again.
    QVERIFY(std::fabs(lead) == DBL_MAX || common::num::StrictNumber(shown).has_value());
    QVERIFY(!common::num::Fixed4Grouped(lead).isEmpty());
    QVERIFY(!common::num::FixedAwayFromZero(lead, 4).isEmpty());
  };

  for (int i = 0; i < 5000; ++i) {
    QString text;
    const int len = rng.bounded(0, 48);
    for (int k = 0; k < len; ++k) {
      // Values 3 to 5 fall to the default, so about half the units can belong to a number and the
      // rest are noise. Pure noise would rarely get a parser past its first character.
      switch (rng.bounded(0, 6)) {
        case 0:
          text += QChar(char16_t(rng.bounded(0, 0x10000)));
          break;  // any unit
        case 1:
          text += QChar(char16_t(rng.bounded(0xD800, 0xE000)));
          break;  // surrogate
        case 2:
          text += QChar(char16_t(rng.bounded(0, 0x100)));
          break;  // NUL, 0xFF...
        default:
          // The array of a string literal ends with a NUL, which the - 1 leaves out because the
          // upper bound is exclusive.
          text += QChar(numberish[rng.bounded(0, int(std::size(numberish)) - 1)]);
      }
    }
    check(text);
    // Percent-encoding turns control characters and NULs into printable text, so the message is
    // not cut short at the first NUL.
    if (QTest::currentTestFailed()) QFAIL(qPrintable("text: " + text.toUtf8().toPercentEncoding()));
  }

  // Long texts: digit runs, blanks, exponents, points.
  QString digits;
  // The length also brings out work that grows with the square of the text, which the short random
  // texts would not show.
  for (int k = 0; k < 200000; ++k) digits += QLatin1Char(char('0' + rng.bounded(0, 10)));
  check(digits);
  check("-" + digits + "." + digits);
  // The exponent is a digit run as long as the fraction, so this tests a very long negative
  // exponent. The next line puts the same run behind a plain e and pushes the value upward
  // instead.
  check("0." + digits + "e-" + digits);
  check(digits + "e" + digits);
  check(Repeat(' ', 200000));
  check(Repeat('.', 200000));
  check(Repeat('-', 200000));
  check(QString(200000, QChar(0)));
  // A low surrogate without its high partner is not valid UTF-16. The parsers have to treat such
  // units like any other character that is not part of a number.
  check(QString(200000, QChar(0xDC00)));
}

// The guiless form creates a QCoreApplication, so the test needs no display. The moc include below
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstNumbers)
#include "tst_numbers.moc"
