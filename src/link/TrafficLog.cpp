/*
 * Keeps the traffic of both lines in one queue, bounded by cost. data() extends the newest entry
 * or opens one through append(), and mark() opens one each time; both then call trim(), which
 * drops from the front while the cost held exceeds the capacity. since() copies out what follows a
 * sequence number, relying on entries joining at the back and leaving at the front, so that the
 * numbers held have no gaps.
 */
#include "link/TrafficLog.h"

#include <QDateTime>
#include <iterator>

#include "link/CommsClock.h"

namespace comms::traffic {

QString lineName(Line line) { return line == Line::Transmitter ? QStringLiteral("7K4") : QStringLiteral("9M2"); }

bool lineFromName(const QString& name, Line* line) {
  if (name == QLatin1String("7K4"))
    *line = Line::Transmitter;
  else if (name == QLatin1String("9M2"))
    *line = Line::Meter;
  else
    return false;
  return true;
}

namespace {
// Indexed by the value of Kind, so the order must match the enum's.
constexpr const char* kKindNames[] = {"out", "in", "begin", "end", "timeout", "discard"};
}

QString kindName(Kind kind) { return QString::fromLatin1(kKindNames[int(kind)]); }

bool kindFromName(const QString& name, Kind* kind) {
  for (int k = 0; k < int(std::size(kKindNames)); ++k)
    if (name == QLatin1String(kKindNames[k])) {
      *kind = Kind(k);
      return true;
    }
  return false;
}

TrafficLog::TrafficLog(const ICommsClock& clock, qint64 capacityBytes, WallClock wall)
    : clock_(clock), capacity_(capacityBytes), wall_(std::move(wall)) {
  if (!wall_) wall_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void TrafficLog::data(Line line, Kind kind, const char* bytes, qint64 count) {
  if (count <= 0) return;
  const qint64 now = clock_.nowNs();
  if (!entries_.empty()) {
    Entry& last = entries_.back();
    // The gap runs from the last byte, not the first: bytes at 0, 15 and 30 ms share an entry, one
    // at 50 ms opens another. An entry of the other line in between also splits them.
    if (last.kind == kind && last.line == line && now - last.lastNs < kChunkGapNs) {
      last.bytes.append(bytes, count);
      last.lastNs = now;
      held_ += count;
      trim();
      return;
    }
  }
  Entry& e = append(line, kind);
  e.bytes = QByteArray(bytes, count);
  held_ += count;
  trim();
}

void TrafficLog::mark(Line line, Kind kind, int lines) {
  append(line, kind).lines = lines;
  trim();
}

Entry& TrafficLog::append(Line line, Kind kind) {
  Entry& e = entries_.emplace_back();
  e.seq = nextSeq_++;
  e.kind = kind;
  e.line = line;
  e.monoNs = e.lastNs = clock_.nowNs();
  e.wallMs = wall_();
  held_ += kEntryCost;
  return e;
}

void TrafficLog::trim() {
  // The newest entry stays even when it alone is over the bound.
  while (held_ > capacity_ && entries_.size() > 1) {
    const Entry& e = entries_.front();
    held_ -= kEntryCost + e.bytes.size();
    droppedBytes_ += e.bytes.size();
    ++droppedEntries_;
    entries_.pop_front();
  }
}

std::vector<Entry> TrafficLog::since(qint64 seq) const {
  std::vector<Entry> out;
  // Sequence numbers are consecutive, so the start is found by arithmetic.
  if (entries_.empty() || seq >= entries_.back().seq) return out;
  const qint64 first = entries_.front().seq;
  // With 5 to 9 held, seq 6 starts at index 2, which is entry 7.
  const std::size_t from = seq < first ? 0 : std::size_t(seq - first + 1);
  out.assign(entries_.begin() + std::ptrdiff_t(from), entries_.end());
  return out;
}

// Numbering and the dropped totals go on, so a reader's last seq stays valid.
void TrafficLog::clear() {
  entries_.clear();
  held_ = 0;
}

}  // namespace comms::traffic
