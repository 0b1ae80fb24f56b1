#include "link/TransmitterCommands.h"

#include "common/Numbers.h"

namespace tx {

namespace {
const QString kCR = QStringLiteral("\r");
QString twoDigits(int reg) { return QStringLiteral("%1").arg(reg, 2, 10, QLatin1Char('0')); }
}  // namespace

QString ReadCommand(int reg) { return QStringLiteral("!VE ") + twoDigits(reg) + kCR; }

QString WriteCommand(int reg, const QString& value) {
  return QStringLiteral("!SE ") + twoDigits(reg) + QLatin1Char(' ') + value + kCR;
}

QString DefaultTableWrite(int reg, int value) {
  // The value stands where a sign could: one more blank before it.
  return QStringLiteral("!SE ") + twoDigits(reg) + QStringLiteral("  ") + QString::number(value) + kCR;
}

QString SaveCommand() { return QStringLiteral("!SU") + kCR; }
QString CommitCommand() { return QStringLiteral("!SC") + kCR; }
QString MeasureCommand() { return QStringLiteral("!M") + kCR; }
QString ZeroCommand() { return QStringLiteral("!Z") + kCR; }

int PressureDecimals(qint32 register40, int unit) {
  if (unit < 0 || unit > 6) return 0;
  const quint32 shift = quint32(4 * unit);
  return int((quint32(register40) >> shift) & 0xFu);
}

double MeasuredXBits(const QString& replyLine) {
  return num::Floor(num::LeadingNumber(QStringView(replyLine).mid(14, 6)));
}

std::optional<int> IdentifyRangeModel(double range) {
  const double ranges[7] = {50, 150, 500, 2500, 10000, 19999, 100};
  for (int row = 0; row < 7; ++row)
    if (range == ranges[row]) return row;
  return std::nullopt;
}

}  // namespace tx
