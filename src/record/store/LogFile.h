#pragma once
// The record's write-ahead log ("<record>-wal") as a connection opened it.
// Should the file be taken away while the program runs (a clean-up tool, a
// hand), SQLite goes on writing into the open, deleted file, and a kill
// would lose all of it: a connection that finds its log gone copies what it
// holds into the main file at once (a checkpoint, through the open handle)
// and then opens afresh, with a new log.

#include <QString>
#include <QtGlobal>

class QSqlDatabase;

namespace record::store {

struct LogFile {
  bool known = false;
  quint64 device = 0;
  quint64 inode = 0;
};

// The log file now at the record's path (known false when there is none).
LogFile logFileOf(const QString& recordPath);

// True when the log a connection opened (`opened`) is no longer the file
// at its path: deleted, or replaced by another.
bool logLost(const QString& recordPath, const LogFile& opened);

// Copies every committed page of the log into the main file and empties
// the log; true when all of it is there (no reader held any of it back).
bool checkpointAll(QSqlDatabase& db, QString* error);

}  // namespace record::store
