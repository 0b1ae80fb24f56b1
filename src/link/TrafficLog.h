#pragma once
// The byte log of both serial lines: every byte sent to and received from
// each instrument, with the program's monotonic time and the wall-clock time
// (UTC), and marks where each transaction begins and ends. Consecutive bytes
// of one line and direction, less than kChunkGapNs apart, share one entry.
//
// Bounded: a ring of at most capacityBytes (the bytes plus kEntryCost for
// each entry); the oldest entries go first, and droppedBytes() counts what
// went. A full calibration (reads, a reset, ten points of 50 readings) costs
// about 0.3 MiB so counted (vkr-bench prints each operation's share: 29 KiB
// a match of 50 readings), so the default 4 MiB holds a dozen; more goes only
// in a very long session or to an instrument that babbles.
//
// Filled only from the thread of the exchanges, and cheaply (no signal, no
// allocation for most bytes); a reader polls lastSeq() to follow it.

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace comms {

class ICommsClock;

namespace traffic {

enum class Line { Transmitter, Meter };
enum class Kind {
  Out,      // bytes written to the instrument
  In,       // bytes received from it (as the program took them)
  Begin,    // a transaction begins: `lines` lines are awaited
  End,      // it ended with `lines` complete lines
  TimeOut,  // it ended because line `lines` + 1 did not complete in time
  Discard,  // what waits on the line is taken off and thrown away, up to an End
};

// "7K4" / "9M2", as the record names the lines.
QString lineName(Line line);
bool lineFromName(const QString& name, Line* line);
// "out", "in", "begin", "end", "timeout", "discard".
QString kindName(Kind kind);
bool kindFromName(const QString& name, Kind* kind);
inline bool isData(Kind k) { return k == Kind::Out || k == Kind::In; }

struct Entry {
  qint64 seq = 0;  // from 1, in order; never reused
  Kind kind = Kind::Out;
  Line line = Line::Transmitter;
  qint64 monoNs = 0;  // the first byte's (or the mark's) time
  qint64 wallMs = 0;  // ms since 1970 UTC
  QByteArray bytes;   // Out and In
  int lines = 0;      // Begin, End, TimeOut
  qint64 lastNs = 0;  // the last byte's time (equals monoNs for a mark)
};

inline constexpr qint64 kChunkGapNs = 20'000'000;
inline constexpr qint64 kEntryCost = 64;
inline constexpr qint64 kDefaultCapacity = 4 * 1024 * 1024;

class TrafficLog {
 public:
  using WallClock = std::function<qint64()>;  // ms since 1970 UTC
  explicit TrafficLog(const ICommsClock& clock, qint64 capacityBytes = kDefaultCapacity, WallClock wall = {});

  void data(Line line, Kind kind, const char* bytes, qint64 count);
  void mark(Line line, Kind kind, int lines);

  const std::deque<Entry>& entries() const { return entries_; }
  qint64 lastSeq() const { return nextSeq_ - 1; }
  // The entries after `seq` that are still held.
  std::vector<Entry> since(qint64 seq) const;
  qint64 droppedBytes() const { return droppedBytes_; }
  qint64 droppedEntries() const { return droppedEntries_; }
  qint64 heldCost() const { return held_; }
  qint64 capacity() const { return capacity_; }
  void clear();

 private:
  Entry& append(Line line, Kind kind);
  void trim();

  const ICommsClock& clock_;
  qint64 capacity_;
  WallClock wall_;
  std::deque<Entry> entries_;
  qint64 nextSeq_ = 1;
  qint64 held_ = 0;
  qint64 droppedBytes_ = 0;
  qint64 droppedEntries_ = 0;
};

}  // namespace traffic

}  // namespace comms
