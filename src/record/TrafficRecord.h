#pragma once
// The byte log kept with its session in the record's `traffic` table: one
// row an entry of the log, keyed by the session and the entry's sequence
// number. Data rows have direction "out" or "in" and their bytes as hex;
// mark rows have direction "begin", "end" or "timeout" and the lines count
// as decimal text in `data`.
//
// Written in batches, one transaction each, at the end of operations: never
// inside an exchange.

#include <QString>
#include <optional>
#include <vector>

#include "link/TrafficLog.h"

namespace record {

class RecordStore;

// Writes the entries (in one transaction); false with the reason.
bool saveTraffic(RecordStore& store, const QString& sessionUid, const std::vector<traffic::Entry>& entries,
                 QString* error);
// The session's entries in order; nullopt with the reason when they cannot be
// read (a row that is not a valid entry is such a reason: nothing is guessed).
std::optional<std::vector<traffic::Entry>> loadTraffic(const RecordStore& store, const QString& sessionUid,
                                                       QString* error);

// Keeps the record up to date with a log: flush() writes what was added
// since the last flush.
class TrafficRecorder {
 public:
  TrafficRecorder(const traffic::TrafficLog& log, RecordStore& store) : log_(log), store_(store) {}
  // A new session: nothing of it written yet; entries before this point
  // belong to no session.
  void beginSession(const QString& uid);
  // False with the reason when the store refused; the entries stay to be
  // tried again at the next flush.
  bool flush(QString* error = nullptr);
  qint64 writtenUpTo() const { return written_; }

 private:
  const traffic::TrafficLog& log_;
  RecordStore& store_;
  QString uid_;
  qint64 written_ = 0;
};

}  // namespace record
