#include "link/ReferenceReading.h"

namespace comms::meter {

QString FlowField(const QString& line, bool negativeSide) {
  // Characters are counted from 1; mid() copes with lines that end early.
  if (negativeSide) return QStringLiteral("-") + line.mid(14, 7);
  return line.mid(13, 8);
}

}  // namespace comms::meter
