#include "record/Points.h"

#include <cmath>

#include "record/Snapshots.h"

namespace record {

namespace {

// The table entries of row r: positive rows hold X in 43..47 and Y in
// 48..52, negative rows X in 53..57 and Y in 58..62 (as magnitudes).
std::pair<int, int> entries(int row) { return row < 5 ? std::pair{row, row + 5} : std::pair{row + 5, row + 10}; }

std::optional<double> entryValue(const journal::TransmitterSnapshot& s, int index) {
  return tableValue(std::optional(s), index);
}

}  // namespace

std::optional<double> tableValue(const std::optional<journal::TransmitterSnapshot>& s, int index) {
  if (!s || index < 0 || index >= int(s->table.size()) || !s->table[index]) return std::nullopt;
  bool ok = false;
  const double v = s->table[index]->trimmed().toDouble(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

std::array<PointRow, 10> pointRows(const SessionRecord& session) {
  // Each table entry as the session left it: the latest read of it, or a
  // later answered write (a Reset, an accepted match), whichever came last.
  std::array<std::optional<double>, 20> left;
  std::array<bool, 20> leftWritten{};
  for (int e = 0; e < 20; ++e) left[e] = tableValue(session.asLeft, e);
  std::array<bool, 20> seen{};
  for (auto op = session.operations.rbegin(); op != session.operations.rend(); ++op) {
    // Newest first: the first operation that touched an entry decides it.
    // Within one operation a read (Preset's refresh) follows its writes.
    const auto written = op->written ? op->written : writtenTable(op->commands);
    for (int e = 0; e < 20; ++e) {
      if (seen[e]) continue;
      if (op->after && op->after->table[e]) {
        seen[e] = true;
      } else if (written && written->table[e]) {
        seen[e] = true;
        if (const auto v = entryValue(*written, e)) left[e] = std::abs(*v), leftWritten[e] = true;
      }
    }
  }

  std::array<PointRow, 10> rows;
  for (int r = 0; r < 10; ++r) {
    PointRow& p = rows[r];
    p.row = r;
    const int pct = 20 * (r < 5 ? r + 1 : r - 4);
    p.percent = r < 5 ? pct : -pct;
    p.label = QStringLiteral("%1 %2%").arg(QChar(r < 5 ? u'+' : u'-')).arg(pct);
    std::tie(p.xIndex, p.yIndex) = entries(r);
    p.foundX = tableValue(session.asFound, p.xIndex);
    p.foundY = tableValue(session.asFound, p.yIndex);
    p.leftX = left[p.xIndex];
    p.leftY = left[p.yIndex];
    p.leftWritten = leftWritten[p.xIndex] || leftWritten[p.yIndex];
    for (const OperationRecord& op : session.operations)
      if (op.match && op.match->setup.row == r) p.lastRun = &*op.match;
    if (p.lastRun && p.lastRun->stats && p.lastRun->setup.fullScale != 0) {
      const double point = p.percent / 100.0 * p.lastRun->setup.fullScale;
      p.errorPercentFs = (p.lastRun->stats->mean - point) / p.lastRun->setup.fullScale * 100.0;
    }
  }
  return rows;
}

}  // namespace record
