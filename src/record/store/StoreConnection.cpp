#include "record/store/StoreConnection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QVariant>
#include <optional>

#include "record/store/StoreStatements.h"

namespace record::store {

namespace {

QAtomicInt connectionCounter;

// SQLite's result codes for a file that is not (or no longer) a database.
bool isDamage(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("11") || code == QLatin1String("26");
}

}  // namespace

QSqlDatabase StoreConnection::database() const { return QSqlDatabase::database(name_, false); }

StoreConnection::Opened StoreConnection::open(const QString& path, bool readOnly) {
  path_ = path;
  name_ = QStringLiteral("vkr-record-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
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

bool StoreConnection::prepareStatements() {
  statements_ = std::make_unique<std::map<QString, QSqlQuery>>();
  // The readings' inserts, which a match runs in its loop, are prepared
  // now: a store that cannot take them is not opened.
  for (const QString& sql : {kReadingSql, kVerificationReadingSql}) {
    QSqlQuery& q = statements_->emplace(sql, QSqlQuery(database())).first->second;
    if (!q.prepare(sql)) {
      lastError_ = q.lastError().text();
      return false;
    }
  }
  return true;
}

void StoreConnection::close() {
  statements_.reset();
  connected_ = false;
  fromCopy_ = false;
  if (!name_.isEmpty()) {
    {
      QSqlDatabase db = database();
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
  }
}

int StoreConnection::schemaVersion() const {
  if (name_.isEmpty()) return 0;
  QSqlQuery q(database());
  if (!q.exec(QStringLiteral("SELECT version FROM schema_info")) || !q.next()) return 0;
  return q.value(0).toInt();
}

bool StoreConnection::run(const char* what, QSqlQuery& q) const {
  if (q.exec()) return true;
  failed(QLatin1String(what), q.lastError());
  return false;
}

QSqlQuery* StoreConnection::statement(const QString& sql, const QString& what) {
  auto it = statements_->find(sql);
  if (it != statements_->end()) return &it->second;
  it = statements_->emplace(sql, QSqlQuery(database())).first;
  if (it->second.prepare(sql)) return &it->second;
  lastError_ = QStringLiteral("%1: %2").arg(what, it->second.lastError().text());
  statements_->erase(it);  // tried again next time
  return nullptr;
}

bool StoreConnection::exec(const PendingRows::Row& row) {
  std::optional<QSqlQuery> local;
  QSqlQuery* q = nullptr;
  if (statements_) {
    q = statement(row.sql, row.what);
    if (!q) return false;
  } else {
    q = &local.emplace(database());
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

void StoreConnection::failed(const QString& what, const QSqlError& error) const {
  lastError_ = QStringLiteral("%1: %2").arg(what, error.text());
  // SQLite's primary result codes for a file or disk that failed (busy,
  // locked, out of memory, read-only, I/O, full, cannot open, lock
  // protocol), not for a row the database refuses.
  bool number = false;
  const int code = error.nativeErrorCode().toInt(&number) & 0xff;
  if (number &&
      (code == 5 || code == 6 || code == 7 || code == 8 || code == 10 || code == 13 || code == 14 || code == 15))
    notWritten_ = true;
}

}  // namespace record::store
