#pragma once
// The byte log kept with its session in the record's `traffic` table: one
// row an entry of the log, keyed by the session and the entry's sequence
// number. Data rows have direction "out" or "in" and their bytes as hex;
// mark rows have direction "begin", "end" or "timeout" and the lines count
// as decimal text in `data`.
//
// Written in batches, one transaction each, at the end of operations: never
// inside an exchange.

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "link/TrafficLog.h"
#include "record/store/TrafficRows.h"

namespace record::store {

// Writes the entries (in one transaction); false with the reason.
bool saveTraffic(TrafficRows& table, const QString& sessionUid, const std::vector<comms::traffic::Entry>& entries,
                 QString* error);
// The session's entries in order; nullopt with the reason when they cannot be
// read (a row that is not a valid entry is such a reason: nothing is guessed).
std::optional<std::vector<comms::traffic::Entry>> loadTraffic(const TrafficRows& table, const QString& sessionUid,
                                                              QString* error);

// A session keeps at most this much of its traffic in the record, counted
// as the log counts (the bytes plus kEntryCost an entry): 4 MiB, about a
// dozen full calibrations of ten points of 50 readings each.
inline constexpr qint64 kSessionTrafficBound = 4 * 1024 * 1024;

// Keeps the record up to date with a log: flush() writes what was added
// since the last flush. Only the log's newest entry can still grow (bytes
// join the entry before them only when it is the newest), so a flush
// during an exchange leaves that one for later: an entry that was written
// never grows afterwards.
class TrafficRecorder {
 public:
  TrafficRecorder(const comms::traffic::TrafficLog& log, TrafficRows& rows, qint64 bound = kSessionTrafficBound)
      : log_(log), rows_(rows), bound_(bound) {}
  // A new session: nothing of it written yet; the entries up to `after`
  // (up to now when negative) belong to no session.
  void beginSession(const QString& uid, qint64 after = -1);
  const QString& sessionUid() const { return uid_; }
  // False with the reason when the store refused; the entries stay to be
  // tried again at the next flush. Once the session's bound is reached,
  // later entries are left out and counted.
  bool flush(QString* error = nullptr);
  // The same, leaving the newest entry: safe at any moment.
  bool flushSettled(QString* error = nullptr);
  qint64 writtenUpTo() const { return written_; }
  // Bytes of the session's traffic the bound kept out of the record.
  qint64 leftOutBytes() const { return leftOut_; }

 private:
  const comms::traffic::TrafficLog& log_;
  TrafficRows& rows_;
  qint64 bound_;
  QString uid_;
  bool write(std::vector<comms::traffic::Entry> fresh, QString* error);

  qint64 written_ = 0;
  qint64 cost_ = 0;
  qint64 leftOut_ = 0;
  bool full_ = false;
};

class Recorder;

// Keeps `traffic` with the recorder's session: it follows the session the
// recorder begins, writes what has settled whenever the recorder committed
// rows in the wait for a reply (it goes in with the next commit, in the
// same transaction), and flushes whenever it reports a
// change (an operation ended, identity or ports set) and when it is
// destroyed. The session's traffic then sits in the recorder's store beside
// its readings.
class SessionTraffic {
 public:
  SessionTraffic(const comms::traffic::TrafficLog& log, Recorder& recorder);
  ~SessionTraffic();
  SessionTraffic(const SessionTraffic&) = delete;
  SessionTraffic& operator=(const SessionTraffic&) = delete;

  void flush();
  const TrafficRecorder& recorder() const { return traffic_; }
  const comms::traffic::TrafficLog& log() const { return log_; }

 private:
  // The session's uid, when it is being recorded; the traffic follows it.
  bool follows();
  const comms::traffic::TrafficLog& log_;
  Recorder& recorder_;
  TrafficRecorder traffic_;
  QMetaObject::Connection connection_;
  QMetaObject::Connection settled_;
};

}  // namespace record::store
