#include "record/store/Durability.h"

#include <QSqlError>
#include <utility>

#include "record/store/Schema.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreValues.h"

namespace record::store {

Durability::Durability(StoreConnection& connection, DiskSync::Call sync)
    : connection_(connection), sync_(std::move(sync)) {}

Durability::~Durability() = default;

// --- an operation's rows ----------------------------------------------------------

void Durability::beginOperationRows(bool outer) {
  if (outer) operationDeferred_ = setDeferring(true);
  if (!operationDeferred_) setSyncEachCommit(false);
}

bool Durability::keepReading(const std::function<bool()>& add) {
  if (deferring()) {
    // In the file of pending rows before the next reading is asked for;
    // in the database and on its way to the disk in the wait for the next
    // reply, and on the disk before the next reading goes in.
    const bool ok = add();
    readingPending_ = hasPending();
    if (!readingPending_) syncInBackground();  // committed at once
    return ok;
  }
  if (canSyncInBackground()) {
    // In the file before the next reading is asked for (a crash or a kill
    // loses nothing); on the disk a millisecond later, while that request
    // is on the wire, and always before the next reading is stored.
    bool ok = waitForDisk();
    ok = add() && ok;
    syncInBackground();
    return ok;
  }
  setSyncEachCommit(true);
  const bool ok = add();
  setSyncEachCommit(false);
  return ok;
}

bool Durability::commitOperationRows(bool* reading) {
  const bool withReading = std::exchange(readingPending_, false);
  if (reading) *reading = withReading;
  // The reading before reached the disk before this one goes in.
  bool ok = !withReading || waitForDisk();
  setSyncEachCommit(false);
  ok = flushPending() && ok;
  if (withReading) syncInBackground();
  return ok;
}

void Durability::endOperationRows(bool outer) {
  if (outer) setSyncEachCommit(true);
}

bool Durability::commitOperationEnd(bool* reading) {
  const bool withReading = std::exchange(readingPending_, false);
  if (reading) *reading = withReading;
  // One sync for all of it follows (afterOperationEnd), the end row with the
  // last reading.
  bool ok = waitForDisk();
  setSyncEachCommit(false);
  ok = setDeferring(false) && ok;
  operationDeferred_ = false;
  return ok;
}

bool Durability::rowsOnDisk(bool outer) { return !outer || waitForDisk(); }

void Durability::afterOperationEnd() {
  if (!connection_.isOpen()) return;
  syncInBackground();
  setSyncEachCommit(true);
}

// --- the means: syncs and the file of pending rows ----------------------------

void Durability::setSyncEachCommit(bool on) {
  if (on == syncEach_ || !connection_.isOpen()) return;
  QSqlQuery q(connection_.database());
  if (q.exec(on ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = NORMAL")))
    syncEach_ = on;
}

void Durability::syncInBackground() {
  if (!connection_.isOpen()) return;
  if (!DiskSync::available()) return;
  if (!disk_) disk_ = std::make_unique<DiskSync>(sync_);
  // In write-ahead-log mode a commit goes into the log file.
  if (!disk_->start(connection_.path() + QStringLiteral("-wal"))) connection_.setError(disk_->error());
}

bool Durability::canSyncInBackground() { return DiskSync::available(); }

bool Durability::waitForDisk() {
  if (!disk_ || disk_->wait()) return true;
  connection_.setError(disk_->error());
  return false;
}

bool Durability::connectionClosing() {
  waitForDisk();
  return std::exchange(syncEach_, true);  // what a new connection starts with
}

bool Durability::setDeferring(bool on) {
  if (!on) {
    const bool ok = flushPending();
    deferring_ = false;
    return ok;
  }
  if (deferring_) return true;
  if (!preparePendingRows()) return false;
  deferring_ = true;
  return true;
}

bool Durability::preparePendingRows() {
  if (!connection_.isOpen() || !canDefer()) return false;
  if (pending_.isOpen()) return true;
  QString why;
  if (pending_.create(connection_.path(), schema::kCurrentVersion, &why)) return true;
  connection_.setError(why);
  return false;
}

void Durability::close() {
  // Rows the disk would not take stay in their file, which the next open
  // replays.
  if (setDeferring(false) || queue_.empty())
    pending_.remove();
  else
    pending_.release();
  queue_.clear();
  trafficQueue_.clear();
  readingPending_ = false;
}

bool Durability::flushPending() {
  if (queue_.empty() && trafficQueue_.empty()) return true;
  StoreConnection& c = connection_;
  c.clearNotWritten();
  // The traffic stands apart, as when it is written on its own: a row the
  // database refuses waits with those after it for the next commit, and is
  // no fault of the operation's rows.
  std::size_t trafficIn = 0;
  const auto execAll = [this, &c, &trafficIn] {
    QString firstError;
    for (const PendingRows::Row& row : queue_)
      if (!c.exec(row) && firstError.isEmpty()) firstError = c.lastError();
    const QString operationError = c.lastError();
    for (trafficIn = 0; trafficIn < trafficQueue_.size() && c.exec(trafficQueue_[trafficIn]);) ++trafficIn;
    c.setError(operationError);
    return firstError;
  };
  // The rows of one wait and the traffic before them in one transaction (a
  // row the database refuses is refused alone); row by row where that
  // cannot be had. BEGIN and COMMIT are prepared once, as every statement
  // of a wait is.
  static const QString kBegin = QStringLiteral("BEGIN"), kCommit = QStringLiteral("COMMIT"),
                       kRollback = QStringLiteral("ROLLBACK");
  const auto run = [&c](const QString& sql) {
    QSqlQuery* q = c.statement(sql, sql);
    if (q && q->exec()) return true;
    if (q) c.failed(sql, q->lastError());
    return false;
  };
  const bool together = queue_.size() + trafficQueue_.size() > 1 && c.ready() && run(kBegin);
  QString firstError = execAll();
  if (together && (c.notWritten() || !run(kCommit))) {
    const QString why = firstError.isEmpty() ? c.lastError() : firstError;
    run(kRollback);
    // A row the database refused spoilt the commit: row by row.
    firstError = c.notWritten() ? why : execAll();
  }
  if (c.notWritten()) {
    // The disk or the file failed, not a row: every row stays, in the queue
    // and in the file, for the next commit or the next open (one that went
    // in alone before the failure is then refused as a duplicate, which
    // changes nothing).
    if (!firstError.isEmpty()) c.setError(firstError);
    return false;
  }
  queue_.clear();
  trafficQueue_.erase(trafficQueue_.begin(), trafficQueue_.begin() + std::ptrdiff_t(trafficIn));
  // Every row is in the database now, or was refused by it: the file's
  // copies are done with (a file that cannot be emptied replays rows the
  // database has already, which changes nothing).
  QString why;
  pending_.clear(&why);
  if (firstError.isEmpty()) return true;
  c.setError(firstError);
  return false;
}

int Durability::replayOrphans(int schemaVersion) {
  QSqlDatabase db = connection_.database();
  // A row the database has already (committed before the kill) is refused
  // as a duplicate and changes nothing.
  return PendingRows::replayOrphans(
      connection_.path(), schemaVersion, [this](const PendingRows::Row& row) { return connection_.exec(row); },
      [&db](bool begin) {
        if (begin) return db.transaction();
        if (db.commit()) return true;
        db.rollback();
        return false;
      });
}

// --- the tables' writes -------------------------------------------------------------

bool Durability::write(const char* what, const QString& sql, Binder& values) {
  PendingRows::Row row{QLatin1String(what), sql, values.take()};
  if (deferring_) {
    QString why;
    if (pending_.append(row, &why)) {
      queue_.push_back(std::move(row));
      return true;
    }
    // Not kept in the file: committed at once, after the rows before it.
    flushPending();
  }
  return connection_.exec(row);
}

bool Durability::write(const char* what, QSqlQuery& q) {
  if (deferring_) {
    PendingRows::Row row{QLatin1String(what), q.lastQuery(), q.boundValues()};
    // The session's row is judged by what its statement found: at once.
    if (!row.sql.startsWith(QLatin1String("INSERT INTO sessions ")) &&
        !row.sql.startsWith(QLatin1String("UPDATE sessions "))) {
      QString why;
      if (pending_.append(row, &why)) {
        queue_.push_back(std::move(row));
        return true;
      }
      // Not kept in the file: committed at once, after the rows before it.
      flushPending();
    }
  }
  return connection_.run(what, q);
}

bool Durability::keepForLater(const char* what, QSqlQuery& q) {
  // Into the file (there is room in its blocks when the disk has none) and
  // the queue, after the rows waiting there.
  PendingRows::Row row{QLatin1String(what), q.lastQuery(), q.boundValues()};
  QString why;
  if (!pending_.isOpen() || !pending_.append(row, &why)) return false;
  queue_.push_back(std::move(row));
  return true;
}

}  // namespace record::store
