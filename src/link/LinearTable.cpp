/*
 * Words a row's signed percentage as a caption: row 6 is -40, shown as "- 40%".
 */
#include "link/LinearTable.h"

#include <cstdlib>

namespace comms::tx {

QString LinearTable::rowCaption(int row) {
  if (row == kZeroRow) return QStringLiteral("Zero");
  const int percent = rowPercent(row);
  return QStringLiteral("%1 %2%").arg(QChar(percent > 0 ? u'+' : u'-')).arg(std::abs(percent));
}

}  // namespace comms::tx
