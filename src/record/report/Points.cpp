/*
 * Joins three views of one session into ten rows: the as-found snapshot, the holdings worked out
 * by transmitterHolds, and the match runs. The row number leads to a register pair, and the
 * registers lead to table indexes for the snapshot. The rows hold raw pointers into the session's
 * operations, so the session must outlive them and stay unchanged meanwhile.
 */
#include "record/report/Points.h"

#include <cmath>

#include "link/RegisterTable.h"
#include "record/report/Holdings.h"

namespace record::report {

std::optional<double> tableValue(const std::optional<core::journal::TransmitterSnapshot>& s, int index) {
  if (!s || index < 0 || index >= comms::tx::kTableSize) return std::nullopt;
  const int reg = comms::tx::TableRegister(index);
  const std::optional<QString> v = s->value(reg);
  return v ? comms::tx::Decode(reg, *v).value : std::nullopt;
}

std::array<PointRow, 10> pointRows(const store::SessionRecord& session) {
  const Holdings held = transmitterHolds(session);
  std::array<PointRow, 10> rows;
  for (int r = 0; r < 10; ++r) {
    PointRow& p = rows[r];
    p.row = r;
    p.percent = comms::tx::RowPercent(r);
    p.label = QStringLiteral("%1 %2%").arg(QChar(p.percent > 0 ? u'+' : u'-')).arg(std::abs(p.percent));
    const int xReg = comms::tx::RowXRegister(r), yReg = comms::tx::RowYRegister(r);
    p.xIndex = comms::tx::TableIndex(xReg);
    p.yIndex = comms::tx::TableIndex(yReg);
    p.foundX = tableValue(session.asFound, p.xIndex);
    p.foundY = tableValue(session.asFound, p.yIndex);
    p.leftX = held.number(xReg);
    p.leftY = held.number(yReg);
    p.leftWritten = held.unconfirmed(xReg) || held.unconfirmed(yReg);
    // Later operations overwrite earlier ones, so the last match of the row in stored order stays,
    // accepted or not.
    for (const store::OperationRecord& op : session.operations)
      if (op.match && op.match->setup.row == r) p.lastRun = &*op.match;
    if (p.lastRun && p.lastRun->stats && p.lastRun->setup.fullScale != 0) {
      // At -20 % of a full scale of 500 the point is -100; a mean of -99 gives +0.2 %.
      const double point = p.percent / 100.0 * p.lastRun->setup.fullScale;
      p.errorPercentFs = (p.lastRun->stats->mean - point) / p.lastRun->setup.fullScale * 100.0;
    }
  }
  return rows;
}

}  // namespace record::report
