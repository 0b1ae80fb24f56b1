/*
 * Cuts the flow field out of a reply by position, and judges separately whether such a field is a
 * number.
 */
#include "link/MeterReply.h"

namespace comms::meter {

QString FlowField(const QString& line, bool negativeSide) {
  // Characters are counted from 1; mid() copes with lines that end early.
  if (negativeSide) return QStringLiteral("-") + line.mid(14, 7);
  return line.mid(13, 8);
}

bool IsCleanFlowField(QStringView field) {
  qsizetype i = 0;
  const qsizetype n = field.size();
  const auto blanks = [&] {
    while (i < n && field[i] == u' ') ++i;
  };
  blanks();
  if (i < n && (field[i] == u'-' || field[i] == u'+')) {
    ++i;
    blanks();
  }
  bool digit = false, point = false;
  // Stops at the first blank; "1 2" then leaves i at 2 of 3, so the final test refuses it.
  for (; i < n && field[i] != u' '; ++i) {
    if (field[i] >= u'0' && field[i] <= u'9')
      digit = true;
    else if (field[i] == u'.' && !point)
      point = true;
    else
      return false;
  }
  blanks();
  return digit && i == n;
}

}  // namespace comms::meter
