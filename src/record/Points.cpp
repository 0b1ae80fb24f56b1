#include "record/Points.h"

#include <QRegularExpression>

namespace record {

namespace {

// The table entries of row r: positive rows hold X in 43..47 and Y in
// 48..52, negative rows X in 53..57 and Y in 58..62 (as magnitudes).
std::pair<int, int> entries(int row) { return row < 5 ? std::pair{row, row + 5} : std::pair{row + 5, row + 10}; }

// "!SE <register> <value>" answered: the value the transmitter was sent.
std::optional<double> written(const OperationRecord& op, int reg) {
  static const QRegularExpression se(QStringLiteral("^!SE (\\d+) (-?\\d+)$"));
  std::optional<double> value;
  for (const auto& c : op.commands) {
    const auto m = se.match(c.command);
    if (m.hasMatch() && m.captured(1).toInt() == reg) value = m.captured(2).toDouble();
  }
  return value;
}

}  // namespace

std::optional<double> tableValue(const std::optional<journal::TransmitterSnapshot>& s, int index) {
  if (!s || index < 0 || index >= int(s->table.size()) || !s->table[index]) return std::nullopt;
  bool ok = false;
  const double v = s->table[index]->trimmed().toDouble(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

std::array<PointRow, 10> pointRows(const SessionRecord& session) {
  std::array<PointRow, 10> rows;
  // The operation of the latest read that took each table entry.
  std::array<int, 20> readAt;
  readAt.fill(-1);
  for (int i = 0; i < int(session.operations.size()); ++i)
    if (const auto& after = session.operations[i].after)
      for (int e = 0; e < 20; ++e)
        if (after->table[e]) readAt[e] = i;
  for (int r = 0; r < 10; ++r) {
    PointRow& p = rows[r];
    p.row = r;
    const int pct = 20 * (r < 5 ? r + 1 : r - 4);
    p.percent = r < 5 ? pct : -pct;
    p.label = QStringLiteral("%1 %2%").arg(QChar(r < 5 ? u'+' : u'-')).arg(pct);
    std::tie(p.xIndex, p.yIndex) = entries(r);
    p.foundX = tableValue(session.asFound, p.xIndex);
    p.foundY = tableValue(session.asFound, p.yIndex);
    p.leftX = tableValue(session.asLeft, p.xIndex);
    p.leftY = tableValue(session.asLeft, p.yIndex);
    for (int i = 0; i < int(session.operations.size()); ++i) {
      const OperationRecord& op = session.operations[i];
      if (!op.match || op.match->setup.row != r) continue;
      p.lastRun = &*op.match;
      const bool accepted = op.match->end && op.match->end->result == journal::MatchResult::Accepted;
      if (!accepted || i < readAt[p.xIndex] || i < readAt[p.yIndex]) continue;
      const auto x = written(op, 43 + p.xIndex);
      const auto y = written(op, 43 + p.yIndex);
      if (x && y) {
        p.leftX = std::abs(*x);
        p.leftY = std::abs(*y);
        p.leftWritten = true;
      }
    }
    if (p.lastRun && p.lastRun->stats && p.lastRun->setup.fullScale != 0) {
      const double point = p.percent / 100.0 * p.lastRun->setup.fullScale;
      p.errorPercentFs = (p.lastRun->stats->mean - point) / p.lastRun->setup.fullScale * 100.0;
    }
  }
  return rows;
}

}  // namespace record
