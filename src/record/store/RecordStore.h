#pragma once
// The calibration record on disk: one SQLite file (Qt's QSQLITE driver) in
// the user's data folder, write-ahead log on, schema version kept in the
// file and upgraded on open (record/store/Schema.h, record/store/SCHEMA.md).
//
// The store opens the file and hands out its parts: the writers and readers
// of each group of tables, the record's chain, and the rule for when rows
// reach the disk (record/store/Durability.h). A caller uses the part it
// needs.
//
// Every write is its own transaction, committed (and synced) before the call
// returns, or, while deferring (Durability.h), kept in the file of pending
// rows before it returns and committed a moment later. A write that fails
// returns false and leaves lastError(); the store stays usable, so a later
// write may succeed again. Every query binds its values.

#include <QString>
#include <QStringList>
#include <memory>

#include "record/store/ApprovalRows.h"
#include "record/store/CertificateRows.h"
#include "record/store/ChainRows.h"
#include "record/store/DiskSync.h"
#include "record/store/Durability.h"
#include "record/store/LogFile.h"
#include "record/store/OperationRows.h"
#include "record/store/RunRows.h"
#include "record/store/SessionRows.h"
#include "record/store/StoreConnection.h"
#include "record/store/TrafficRows.h"
#include "record/store/VerificationRows.h"

class QTemporaryDir;

namespace record::store {

struct OpenStatus {
  enum class Result {
    Opened,     // an existing store, upgraded when it was older
    Created,    // a new, empty store
    Recovered,  // the file was damaged: kept aside as movedAside, a new one made
    TooNew,     // made by a newer program: left untouched, nothing is written
    Failed,     // cannot be opened or made (read-only folder, full disk, ...)
    Damaged,    // opened by a verb: the file is damaged, and left as it is
  };
  Result result = Result::Failed;
  QString error;       // why, when Failed or TooNew
  QString movedAside;  // where the damaged file went, when Recovered
  QStringList tightened;  // the record's folder and files that others could read, theirs no more
  QString unlinked;       // usable, but rows replayed at this open are not in its chain: why
  bool usable() const { return result == Result::Opened || result == Result::Created || result == Result::Recovered; }
};

class RecordStore {
 public:
  // `sync` brings the database's log to the disk (DiskSync.h).
  explicit RecordStore(DiskSync::Call sync = DiskSync::platformCall());
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // <AppDataLocation>/record.sqlite
  static QString defaultPath();

  enum class Access {
    Own,       // the window's: made when missing, upgraded, a damaged file renamed aside
    Existing,  // a verb that adds rows (a certificate number): the file must exist; it is
               // upgraded when older; a damaged one is reported and left where it is
    ReadOnly,  // a verb that only reads: nothing in the folder changes, no file is made
  };
  // Opens (with Own: making folder and file when missing) and upgrades to
  // the current schema version. A damaged file is never written to.
  OpenStatus open(const QString& path, Access access = Access::Own);
  void close();
  bool isOpen() const { return connection_.isOpen(); }
  QString path() const { return path_; }
  int schemaVersion() const { return connection_.schemaVersion(); }
  QString lastError() const { return connection_.lastError(); }

  // Checks that the write-ahead log this connection writes is still the
  // file at its path (record/store/LogFile.h). When it was taken away, what it
  // holds goes into the main file and the connection opens afresh with a
  // new log: Renewed. Lost: it was taken away and could not be saved yet
  // (tried again at the next call). Call before writing.
  enum class LogState { Fine, Renewed, Lost };
  LogState keepLog();

  // --- the parts ---------------------------------------------------------------
  SessionRows& sessions() { return sessions_; }
  const SessionRows& sessions() const { return sessions_; }
  OperationRows& operations() { return operations_; }
  RunRows& runs() { return runs_; }
  VerificationRows& verifications() { return verifications_; }
  ApprovalRows& approvals() { return approvals_; }
  CertificateRows& certificates() { return certificates_; }
  const CertificateRows& certificates() const { return certificates_; }
  ChainRows& chain() { return chain_; }
  const ChainRows& chain() const { return chain_; }
  TrafficRows& traffic() { return traffic_; }
  const TrafficRows& traffic() const { return traffic_; }
  Durability& durability() { return durability_; }
  const Durability& durability() const { return durability_; }

 private:
  OpenStatus openUpgradedCopy(const QString& path);
  QString moveAside(const QString& path);
  bool upgrade();
  // The connection alone: rows on their way in stay in their file and queue.
  // Returns whether each commit was synced.
  bool closeConnection();

  QString path_;
  StoreConnection connection_;
  Durability durability_;
  ChainRows chain_;
  OperationRows operations_;
  RunRows runs_;
  VerificationRows verifications_;
  ApprovalRows approvals_;
  SessionRows sessions_;
  CertificateRows certificates_;
  TrafficRows traffic_;
  LogFile log_;
  // Read only, a store of an older version is read from an upgraded copy.
  std::unique_ptr<QTemporaryDir> copy_;
};

}  // namespace record::store
