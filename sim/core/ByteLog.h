#pragma once
// Every byte the simulator receives, with the time it was read, for both
// instruments. Written by the I/O thread, read by anyone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <mutex>

#include "sim/core/Instrument.h"

namespace sim {

struct LogEntry {
  qint64 usec = 0;  // since the simulator started, monotonic
  Instr instr = Instr::Transmitter;
  QByteArray bytes;  // as read in one go
};

class ByteLog {
 public:
  // The oldest entries go beyond this many, so a simulator left running
  // for days does not grow without end.
  static constexpr std::size_t kMaxEntries = 200000;

  void append(LogEntry entry);
  QList<LogEntry> entries() const;
  // Everything one instrument received since the last clear, run together.
  QByteArray received(Instr instr) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
};

// "12.345678 7k4 < !VE 30\r  [21 56 45 20 33 30 0d]": seconds, the
// instrument, the bytes readable (control characters escaped) and in hex.
QString formatLogEntry(const LogEntry& entry);

// The bytes with CR, LF and other control or non-ASCII bytes written as
// \r, \n and \xNN.
QString escapeBytes(const QByteArray& bytes);

}  // namespace sim
