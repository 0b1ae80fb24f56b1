/*
 * Builds command strings and turns reply text into numbers, keeping no state between calls. The
 * builders join a code with a register and value where needed, and end in kCR. The decoders hand
 * the line to common::num and differ in strictness: those returning an optional can report a
 * rejected text, those returning a plain double cannot. MeasuredXBits() checks the characters
 * itself before converting.
 */
#include "link/TransmitterCommands.h"

#include "common/Numbers.h"

namespace comms::tx {

namespace {
const QString kCR = QStringLiteral("\r");
}  // namespace

// Pads on the left, so 3 gives "03".
QString RegisterNumber(int reg) { return QStringLiteral("%1").arg(reg, 2, 10, QLatin1Char('0')); }

QString ReadCommand(int reg) { return QStringLiteral("!VE ") + RegisterNumber(reg) + kCR; }

QString WriteCommand(int reg, const QString& value) {
  return QStringLiteral("!SE ") + RegisterNumber(reg) + QLatin1Char(' ') + value + kCR;
}

QString DefaultTableWrite(int reg, int value) {
  // The value stands where a sign could: one more blank before it.
  return QStringLiteral("!SE ") + RegisterNumber(reg) + QStringLiteral("  ") + QString::number(value) + kCR;
}

QString SaveCommand() { return QStringLiteral("!SU") + kCR; }
QString CommitCommand() { return QStringLiteral("!SC") + kCR; }
QString MeasureCommand() { return QStringLiteral("!M") + kCR; }
QString ZeroCommand() { return QStringLiteral("!Z") + kCR; }

double DecodeGain(const QString& line) { return common::num::LeadingNumber(line) / 10000.0; }

std::optional<qint16> DecodeIndex(const QString& line) {
  return common::num::RoundInt16(common::num::LeadingNumber(line));
}

std::optional<qint32> DecodePackedDecimals(const QString& line) {
  return common::num::RoundInt32(common::num::LeadingNumber(line));
}

std::optional<double> DecodeDpCount(const QString& line) { return common::num::StrictNumber(line); }

std::optional<qint16> DecodeDisplayDecimals(const QString& line) { return common::num::StrictInt16(line); }

double DecodeDisplayCount(const QString& line) { return common::num::LeadingNumber(line); }

double DecodeRangeCount(const QString& line) { return common::num::LeadingNumber(line); }

std::optional<double> DecodeTableValue(const QString& line) {
  const std::optional<double> v = common::num::StrictNumber(line);
  // A rejected text leaves here, so it never reaches Floor or passes for a number.
  if (!v) return std::nullopt;
  return common::num::Floor(*v);
}

// 12345 with 2 decimals gives 123.45; zero or negative decimals leave the count as it is.
double Scaled(double count, int decimals) {
  // Powers of ten built by multiplication are exact far beyond 10^15.
  double power = 1.0;
  for (int i = 0; i < decimals; ++i) power *= 10.0;
  return count / power;
}

int PressureDecimals(qint32 register40, int unit) {
  // Also keeps the shift below 32 bits: unit 8 would shift by 32, which is undefined.
  if (unit < 0 || unit > 6) return 0;
  const quint32 shift = quint32(4 * unit);
  // For 0x32, unit 0 gives 2 and unit 1 gives 3; a field can hold up to 15.
  return int((quint32(register40) >> shift) & 0xFu);
}

std::optional<double> MeasuredXBits(const QString& replyLine) {
  for (QChar c : replyLine)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) return std::nullopt;
  const QStringView field = QStringView(replyLine).mid(14, 6).trimmed();
  qsizetype i = field.startsWith(u'-') || field.startsWith(u'+') ? 1 : 0;
  // Catches an empty field and a lone sign alike, as i already stands past the sign.
  if (i == field.size()) return std::nullopt;
  for (; i < field.size(); ++i)
    if (field[i] < u'0' || field[i] > u'9') return std::nullopt;
  return common::num::StrictNumber(field);
}

QString ReadableReply(const QString& received) {
  constexpr qsizetype kShown = 40;
  QString out;
  // The limit counts characters received, so escapes can make the text longer than 40.
  for (qsizetype i = 0; i < received.size() && i < kShown; ++i) {
    const char16_t c = received[i].unicode();
    if (c >= 0x20 && c < 0x7f)
      out += QChar(c);
    else
      out += QStringLiteral("<0x%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(2, QLatin1Char('0')));
  }
  if (received.size() > kShown) out += QStringLiteral("... (%1 characters)").arg(received.size());
  return out;
}

}  // namespace comms::tx
