#include "record/store/RecordStore.h"

#include "record/store/PrivateFiles.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <utility>

#include "record/store/Codes.h"
#include "record/store/DiskSync.h"
#include "record/store/RecordChain.h"
#include "record/store/Schema.h"
#include "record/store/StoreStatements.h"
#include "record/store/StoreValues.h"

namespace record::store {

namespace {

QAtomicInt connectionCounter;

// SQLite's result codes for a file that is not (or no longer) a database.
bool isDamage(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("11") || code == QLatin1String("26");
}

// A file that exists but does not start as an SQLite database does.
bool hasForeignHeader(const QString& path) {
  QFile f(path);
  if (!f.exists() || f.size() == 0) return false;
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(16) != QByteArray("SQLite format 3\0", 16);
}

}  // namespace

RecordStore::RecordStore() = default;

RecordStore::~RecordStore() { close(); }

QString RecordStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/record.sqlite");
}

bool RecordStore::isOpen() const { return connected_; }

void RecordStore::close() {
  // Rows the disk would not take stay in their file, which the next open
  // replays.
  if (setDeferring(false) || queue_.empty())
    pending_.remove();
  else
    pending_.release();
  queue_.clear();
  trafficQueue_.clear();
  readingPending_ = false;
  closeConnection();
}

// The connection alone: rows on their way in stay in their file and queue.
void RecordStore::closeConnection() {
  waitForDisk();
  delete st_;
  st_ = nullptr;
  syncEach_ = true;  // what a new connection starts with
  connected_ = false;
  if (!connection_.isEmpty()) {
    {
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    connection_.clear();
  }
  copy_.reset();  // after its connection
}

int RecordStore::schemaVersion() const {
  if (connection_.isEmpty()) return 0;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  if (!q.exec(QStringLiteral("SELECT version FROM schema_info")) || !q.next()) return 0;
  return q.value(0).toInt();
}

OpenStatus RecordStore::open(const QString& path, Access access) {
  close();
  path_ = path;
  OpenStatus status;
  const QFileInfo info(path);
  if (access != Access::Own && !info.isFile()) {
    status.error = QStringLiteral("there is no calibration record at %1").arg(QDir::toNativeSeparators(path));
    return status;
  }
  const bool folderExisted = QFileInfo(info.absolutePath()).isDir();
  if (!QDir().mkpath(info.absolutePath())) {
    status.error = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
    return status;
  }
  const bool existed = info.exists() && info.size() > 0;
  if (access == Access::Own) {
    status.tightened = KeepPrivate(path);
    // A folder this open made was never anyone else's.
    if (!folderExisted) status.tightened.removeAll(info.absolutePath());
  }
  Opened opened = hasForeignHeader(path) ? Opened::Damaged : openConnection(access);
  if (opened == Opened::Damaged && access != Access::Own) {
    status.result = OpenStatus::Result::Damaged;
    status.error = lastError_.isEmpty() ? QStringLiteral("not an SQLite database") : lastError_;
    close();
    return status;
  }
  if (opened == Opened::Damaged) {
    close();
    const QString aside = moveAside(path);
    if (aside.isEmpty()) {
      status.error = QStringLiteral("the file %1 is damaged and cannot be moved aside: %2").arg(path, lastError_);
      return status;
    }
    status.movedAside = aside;
    opened = openConnection(access);
    if (opened == Opened::Ok) opened = upgrade() ? Opened::Ok : Opened::Failed;
    status.result = OpenStatus::Result::Recovered;
  } else if (opened == Opened::Ok) {
    const int version = schemaVersion();
    if (version > schema::kCurrentVersion) {
      status.result = OpenStatus::Result::TooNew;
      status.error =
          QStringLiteral("the file %1 was made by a newer version of this program (schema %2)").arg(path).arg(version);
      close();
      return status;
    }
    // Rows a killed program left on their way in, before any upgrade: they
    // were written for the version the file has now. Only the window's own
    // store takes them; a verb leaves the folder as it is.
    const bool replayed = existed && access == Access::Own && replayPending() > 0;
    // Read only, an older store is read from an upgraded copy of it.
    if (access == Access::ReadOnly && version < schema::kCurrentVersion) return openUpgradedCopy(path);
    if (access != Access::ReadOnly && !upgrade()) opened = Opened::Failed;
    // Replayed rows of a session that has ended are linked into the chain
    // now, as an interrupted session's are when it is marked (a running
    // one links its own). Not linked, they would read as inserted.
    if (replayed && opened == Opened::Ok) {
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      QString why;
      if (!chain::sealEnded(db, QDateTime::currentDateTimeUtc(), &why))
        status.unlinked = why;
    }
    status.result = existed ? OpenStatus::Result::Opened : OpenStatus::Result::Created;
  }
  if (opened != Opened::Ok || !prepareStatements()) {
    status.result = OpenStatus::Result::Failed;
    status.error = lastError_;
    close();
  }
  log_ = access == Access::ReadOnly ? LogFile{} : logFileOf(path_);
  return status;
}

OpenStatus RecordStore::openUpgradedCopy(const QString& path) {
  OpenStatus status;
  auto dir = std::make_unique<QTemporaryDir>();
  const QString copy = dir->filePath(QStringLiteral("record.sqlite"));
  {
    // A consistent copy, also while a window writes the store.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(copy);
    if (!dir->isValid() || !q.exec()) {
      status.error = QStringLiteral("cannot copy the record %1 to read it: %2").arg(path, q.lastError().text());
      close();
      return status;
    }
  }
  status = open(copy, Access::Own);
  copy_ = std::move(dir);
  if (status.usable()) status.result = OpenStatus::Result::Opened;
  return status;
}

bool RecordStore::sealSession(const QString& uid, const QDateTime& now) {
  if (!isOpen() || deferring_ || copy_ || uid.isEmpty()) return false;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QString why;
  if (chain::seal(db, uid, now, &why)) return true;
  lastError_ = QStringLiteral("link the session's rows into the record's chain: %1").arg(why);
  return false;
}

chain::ChainReport RecordStore::verifyChain() const {
  chain::ChainReport report;
  if (!isOpen()) {
    report.error = QStringLiteral("the record is not open");
    return report;
  }
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  return chain::verify(db);
}

RecordStore::LogState RecordStore::keepLog() {
  if (!isOpen()) return LogState::Fine;
  if (!log_.known) {
    log_ = logFileOf(path_);
    return LogState::Fine;
  }
  if (!logLost(path_, log_)) return LogState::Fine;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QString why;
  if (!checkpointAll(db, &why)) {
    lastError_ = QStringLiteral("the record's log file %1-wal was taken away, and what it holds cannot be saved "
                                "into the record: %2")
                     .arg(path_, why);
    return LogState::Lost;
  }
  // Everything is in the main file: a new connection makes a new log. Rows
  // on their way in go into it.
  const bool each = syncEach_;
  closeConnection();
  if (openConnection(Access::Own) != Opened::Ok || !prepareStatements()) {
    close();
    return LogState::Lost;
  }
  log_ = logFileOf(path_);
  setSyncEachCommit(each);
  return LogState::Renewed;
}

// Opens the connection and sets it up; tells a damaged file from a store
// that cannot be reached.
RecordStore::Opened RecordStore::openConnection(Access access) {
  connection_ = QStringLiteral("vkr-record-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  const bool readOnly = access == Access::ReadOnly;
  if (readOnly) {
    // A reader of a store in write-ahead-log mode leaves a log and an index
    // file behind where there were none; with no writer there (no log), the
    // file is read as it stands, and nothing is made beside it.
    const bool writerThere = QFileInfo::exists(path_ + QStringLiteral("-wal"));
    QUrl url = QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath());
    url.setScheme(QStringLiteral("file"));
    url.setQuery(writerThere ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
    db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
  } else {
    db.setDatabaseName(path_);
  }
  if (!db.open()) {
    lastError_ = db.lastError().text();
    return isDamage(db.lastError()) ? Opened::Damaged : Opened::Failed;
  }
  connected_ = true;
  QSqlQuery q(db);
  // quick_check reads every page: a damaged file shows here, before the
  // first write could make it worse.
  for (const char* sql : {"PRAGMA busy_timeout = 5000", "PRAGMA quick_check"}) {
    if (!q.exec(QString::fromLatin1(sql))) {
      lastError_ = q.lastError().text();
      return isDamage(q.lastError()) ? Opened::Damaged : Opened::Failed;
    }
  }
  if (q.next() && q.value(0).toString() != QLatin1String("ok")) {
    lastError_ = q.value(0).toString();
    return Opened::Damaged;
  }
  if (readOnly) return Opened::Ok;
  if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next() ||
      q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
    lastError_ = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("write-ahead log refused");
    return isDamage(q.lastError()) ? Opened::Damaged : Opened::Failed;
  }
  // FULL: each commit reaches the disk, so a power cut loses at most the
  // write in flight.
  for (const char* sql : {"PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    if (!q.exec(QString::fromLatin1(sql))) {
      lastError_ = q.lastError().text();
      return Opened::Failed;
    }
  }
  return Opened::Ok;
}

// Renames the damaged file (and its log files) to a name of its own; returns
// the new name, or "" when it could not.
QString RecordStore::moveAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
  if (!QFile::rename(path, aside)) {
    lastError_ = QStringLiteral("rename to %1 failed").arg(aside);
    return QString();
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const QString from = path + QLatin1String(suffix);
    if (QFileInfo::exists(from)) QFile::rename(from, aside + QLatin1String(suffix));
  }
  return aside;
}

bool RecordStore::upgrade() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  int version = 0;
  if (db.tables().contains(QStringLiteral("schema_info"))) {
    version = schemaVersion();
  } else if (!db.tables().isEmpty()) {
    lastError_ = QStringLiteral("the file %1 holds tables of something else").arg(path_);
    return false;
  }
  while (version < schema::kCurrentVersion) {
    const int next = version + 1;
    if (!db.transaction()) {
      lastError_ = db.lastError().text();
      return false;
    }
    bool ok = true;
    for (const QString& sql : schema::upgradeStatements(next, schema::Dialect::SQLite)) {
      if (!q.exec(sql)) {
        ok = false;
        break;
      }
    }
    // The chain begins with the version that brings it, over the rows there
    // are then.
    QString why;
    if (ok && next == schema::kChainVersion && !chain::begin(db, QDateTime::currentDateTimeUtc(), &why)) {
      lastError_ = why;
      db.rollback();
      return false;
    }
    if (ok) {
      q.prepare(QStringLiteral("UPDATE schema_info SET version = :v"));
      q.bindValue(QStringLiteral(":v"), next);
      ok = q.exec();
    }
    if (!ok || !db.commit()) {
      lastError_ = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
      db.rollback();
      return false;
    }
    version = next;
  }
  return true;
}

void RecordStore::setSyncEachCommit(bool on) {
  if (on == syncEach_ || !isOpen()) return;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  if (q.exec(on ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = NORMAL")))
    syncEach_ = on;
}

void RecordStore::syncInBackground() {
  if (!isOpen()) return;
  if (!DiskSync::available()) return;
  if (!disk_) disk_ = std::make_unique<DiskSync>();
  // In write-ahead-log mode a commit goes into the log file.
  if (!disk_->start(path_ + QStringLiteral("-wal"))) lastError_ = disk_->error();
}

bool RecordStore::canSyncInBackground() { return DiskSync::available(); }

bool RecordStore::waitForDisk() {
  if (!disk_ || disk_->wait()) return true;
  lastError_ = disk_->error();
  return false;
}

bool RecordStore::setDeferring(bool on) {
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

bool RecordStore::preparePendingRows() {
  if (!isOpen() || !canDefer()) return false;
  if (pending_.isOpen()) return true;
  QString why;
  if (pending_.create(path_, schema::kCurrentVersion, &why)) return true;
  lastError_ = why;
  return false;
}

bool RecordStore::flushPending() {
  if (queue_.empty() && trafficQueue_.empty()) return true;
  notWritten_ = false;
  // The traffic stands apart, as when it is written on its own: a row the
  // database refuses waits with those after it for the next commit, and is
  // no fault of the operation's rows.
  std::size_t trafficIn = 0;
  const auto execAll = [this, &trafficIn] {
    QString firstError;
    for (const PendingRows::Row& row : queue_)
      if (!exec(row) && firstError.isEmpty()) firstError = lastError_;
    const QString operationError = lastError_;
    for (trafficIn = 0; trafficIn < trafficQueue_.size() && exec(trafficQueue_[trafficIn]);) ++trafficIn;
    lastError_ = operationError;
    return firstError;
  };
  // The rows of one wait and the traffic before them in one transaction (a
  // row the database refuses is refused alone); row by row where that
  // cannot be had. BEGIN and COMMIT are prepared once, as every statement
  // of a wait is.
  static const QString kBegin = QStringLiteral("BEGIN"), kCommit = QStringLiteral("COMMIT"),
                       kRollback = QStringLiteral("ROLLBACK");
  const auto run = [this](const QString& sql) {
    QSqlQuery* q = statement(sql, sql);
    if (q && q->exec()) return true;
    if (q) failed(sql, q->lastError());
    return false;
  };
  const bool together = queue_.size() + trafficQueue_.size() > 1 && st_ && run(kBegin);
  QString firstError = execAll();
  if (together && (notWritten_ || !run(kCommit))) {
    const QString why = firstError.isEmpty() ? lastError_ : firstError;
    run(kRollback);
    // A row the database refused spoilt the commit: row by row.
    firstError = notWritten_ ? why : execAll();
  }
  if (notWritten_) {
    // The disk or the file failed, not a row: every row stays, in the queue
    // and in the file, for the next commit or the next open (one that went
    // in alone before the failure is then refused as a duplicate, which
    // changes nothing).
    lastError_ = firstError.isEmpty() ? lastError_ : firstError;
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
  lastError_ = firstError;
  return false;
}

bool RecordStore::run(const char* what, const QString& sql, Binder& values) {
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
  return exec(row);
}

bool RecordStore::exec(const PendingRows::Row& row) {
  std::optional<QSqlQuery> local;
  QSqlQuery* q = nullptr;
  if (st_) {
    q = statement(row.sql, row.what);
    if (!q) return false;
  } else {
    q = &local.emplace(QSqlDatabase::database(connection_, false));
    if (!q->prepare(row.sql)) {
      lastError_ = QStringLiteral("%1: %2").arg(row.what, q->lastError().text());
      return false;
    }
  }
  for (int i = 0; i < row.values.size(); ++i) q->bindValue(i, row.values[i]);
  if (q->exec()) return true;
  failed(row.what, q->lastError());
  return false;
}

void RecordStore::failed(const QString& what, const QSqlError& error) const {
  lastError_ = QStringLiteral("%1: %2").arg(what, error.text());
  // SQLite's primary result codes for a file or disk that failed (busy,
  // locked, out of memory, read-only, I/O, full, cannot open, lock
  // protocol), not for a row the database refuses.
  bool number = false;
  const int code = error.nativeErrorCode().toInt(&number) & 0xff;
  if (number && (code == 5 || code == 6 || code == 7 || code == 8 || code == 10 || code == 13 || code == 14 ||
                 code == 15))
    notWritten_ = true;
}

int RecordStore::replayPending() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // A row the database has already (committed before the kill) is refused
  // as a duplicate and changes nothing.
  return PendingRows::replayOrphans(
      path_, schemaVersion(), [this](const PendingRows::Row& row) { return exec(row); },
      [&db](bool begin) {
        if (begin) return db.transaction();
        if (db.commit()) return true;
        db.rollback();
        return false;
      });
}

bool RecordStore::run(const char* what, QSqlQuery& q) {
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
  return std::as_const(*this).run(what, q);
}

bool RecordStore::run(const char* what, QSqlQuery& q) const {
  if (q.exec()) return true;
  failed(QLatin1String(what), q.lastError());
  return false;
}

bool RecordStore::keepForLater(const char* what, QSqlQuery& q) {
  // Into the file (there is room in its blocks when the disk has none) and
  // the queue, after the rows waiting there.
  PendingRows::Row row{QLatin1String(what), q.lastQuery(), q.boundValues()};
  QString why;
  if (!pending_.isOpen() || !pending_.append(row, &why)) return false;
  queue_.push_back(std::move(row));
  return true;
}

}  // namespace record::store
