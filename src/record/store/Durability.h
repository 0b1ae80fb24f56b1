#pragma once
// When the store's rows reach the database and the disk: the file of
// pending rows (record/store/PendingRows.h), the commits of an operation's
// rows, and the syncs of the database's log (record/store/DiskSync.h). Every
// write of the store's tables goes through write(), which keeps the row
// for later while deferring and runs it at once otherwise.
//
// Within an operation every row is kept at once, so that a crash or a kill
// loses none: in the file of pending rows, committed to the database in the
// wait for a reply when due (commitDue, commitOperationRows) and at the end
// (commitOperationEnd); or, where that file cannot be kept, committed to the
// database's file at once without a sync each. Each reading is on the disk
// before the next one is stored (keepReading): a power cut loses at most the
// reading in flight. The other rows reach the disk with a reading or with
// the operation's end. The recorder only says where an operation begins and
// ends and which rows are readings.

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "record/store/DiskSync.h"
#include "record/store/PendingRows.h"

namespace record::store {

class Binder;
class RecordStore;
class StoreConnection;

class Durability {
 public:
  Durability(StoreConnection& connection, DiskSync::Call sync);
  ~Durability();
  Durability(const Durability&) = delete;
  Durability& operator=(const Durability&) = delete;

  // While deferring (the rows of an operation), each write goes at once to
  // the file of pending rows (a killed program loses nothing) and into the
  // database a moment later. The session's own row is written at once as
  // ever. Reads see what was committed.
  static bool canDefer() { return PendingRows::available(); }
  // Makes the file of pending rows ahead of the first deferred write, whose
  // time it would otherwise take. False (with the store's lastError()) when
  // it cannot be made; the first deferral tries again.
  bool preparePendingRows();
  bool deferring() const { return deferring_; }
  bool hasPending() const { return !queue_.empty(); }
  // Whether the pending rows are to be committed in the coming wait: a
  // reading among them, which is to reach the disk before the next one, or
  // enough rows that the file and its replay stay small. Other rows wait
  // for the operation's end, kept in the file meanwhile.
  bool commitDue() const { return readingPending_ || queue_.size() + trafficQueue_.size() >= kRowsACommit; }

  // --- an operation's rows -----------------------------------------------------
  // `outer`: the operation runs inside no other.
  void beginOperationRows(bool outer);
  // The running operation's rows go through the file of pending rows.
  bool operationDeferred() const { return operationDeferred_; }
  // Stores one reading through `add` (RunRows::addReading,
  // VerificationRows::addReading) under that rule; false when it was not
  // kept.
  bool keepReading(const std::function<bool()>& add);
  // The pending rows into the database. `reading`: whether a reading was
  // among them (it is on its way to the disk). False when one was refused.
  bool commitOperationRows(bool* reading);
  // Before the end row of an operation whose rows were not deferred.
  void endOperationRows(bool outer);
  // The end of an outer operation whose rows, its end row among them, went
  // through the file of pending rows: all of them into the database (the
  // reading before them on the disk first), and the file ends here; called
  // from the event loop once the operation returned. `reading` as for
  // commitOperationRows. False when a row was refused or an earlier one did
  // not reach the disk. Then afterOperationEnd().
  bool commitOperationEnd(bool* reading);
  // Just before the end row (OperationRows::end): an outer operation's rows
  // before it are on the disk; false when they did not get there.
  bool rowsOnDisk(bool outer);
  // After the end row: a deferred operation's rows and end reach the disk on
  // the disk's thread while the operator reads the result.
  void afterOperationEnd();

  // --- the tables' writes ------------------------------------------------------
  // A write of `sql` with the values of `values`: kept in the file of
  // pending rows while deferring, else run at once.
  bool write(const char* what, const QString& sql, Binder& values);
  // A write prepared in `q`: the same; the session's own row always at once.
  bool write(const char* what, QSqlQuery& q);
  // A statement the disk would not take, to be committed with the pending
  // rows; false where the file of pending rows cannot hold it either.
  bool keepForLater(const char* what, QSqlQuery& q);
  // A traffic row while deferring: into the database with the operation's
  // next commit of its rows, in their transaction. Not in the file of
  // pending rows: the log it comes from is not kept against a kill either.
  void queueTraffic(PendingRows::Row row) { trafficQueue_.push_back(std::move(row)); }

 private:
  friend class RecordStore;
  // The rows a killed program left beside the file, into it (at the open,
  // before any upgrade: they were written for the version the file has).
  int replayOrphans(int schemaVersion);
  // The rows on their way in are committed, or kept in their file for the
  // next open; the file of pending rows is closed.
  void close();
  // The connection closes: the running sync is waited for. Returns whether
  // each commit was synced, which a new connection starts with again.
  bool connectionClosing();

  // True (the default): each commit reaches the disk before it returns.
  // False: commits reach the file (a killed program loses nothing) and the
  // disk with the next synced commit, which syncs everything before it.
  void setSyncEachCommit(bool on);
  // Brings what was committed to the disk on a thread of its own, while the
  // caller goes on; waitForDisk() waits for it (false when it failed, with
  // lastError()). Does nothing where canSyncInBackground() is false.
  static bool canSyncInBackground();
  void syncInBackground();
  bool waitForDisk();

  // Deferring: the rows go to the file of pending rows and into the
  // database with flushPending(). setDeferring(true) is false where the file
  // cannot be kept: every write then commits at once; setDeferring(false)
  // flushes first.
  bool setDeferring(bool on);
  // Commits the pending rows in order and the traffic queued beside them, in
  // one transaction, and empties the file; false when one was refused
  // (lastError() says why; the others are still committed).
  bool flushPending();

  StoreConnection& connection_;
  DiskSync::Call sync_;
  bool syncEach_ = true;
  std::unique_ptr<DiskSync> disk_;
  bool deferring_ = false;
  static constexpr std::size_t kRowsACommit = 128;
  bool operationDeferred_ = false;  // the running operation's rows go through the pending file
  bool readingPending_ = false;     // a reading waits to be committed and synced
  PendingRows pending_;
  std::vector<PendingRows::Row> queue_;
  std::vector<PendingRows::Row> trafficQueue_;  // deferred traffic, in memory only
};

}  // namespace record::store
