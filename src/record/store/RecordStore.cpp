#include "record/store/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>
#include <utility>

#include "record/store/PrivateFiles.h"
#include "record/store/RecordChain.h"
#include "record/store/Schema.h"

namespace record::store {

namespace {

// A file that exists but does not start as an SQLite database does.
bool hasForeignHeader(const QString& path) {
  QFile f(path);
  if (!f.exists() || f.size() == 0) return false;
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(16) != QByteArray("SQLite format 3\0", 16);
}

}  // namespace

RecordStore::RecordStore(DiskSync::Call sync)
    : durability_(connection_, std::move(sync)),
      chain_(connection_, durability_),
      operations_(connection_, durability_),
      runs_(connection_, durability_),
      verifications_(connection_, durability_, runs_),
      approvals_(connection_, durability_, chain_),
      sessions_(connection_, durability_, chain_, {operations_, runs_, verifications_, approvals_}),
      certificates_(connection_),
      traffic_(connection_, durability_) {}

RecordStore::~RecordStore() { close(); }

QString RecordStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/record.sqlite");
}

void RecordStore::close() {
  durability_.close();
  closeConnection();
}

bool RecordStore::closeConnection() {
  const bool each = durability_.connectionClosing();
  connection_.close();
  copy_.reset();  // after its connection
  return each;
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
  StoreConnection::Opened opened =
      hasForeignHeader(path) ? StoreConnection::Opened::Damaged : connection_.open(path_, access == Access::ReadOnly);
  if (opened == StoreConnection::Opened::Damaged && access != Access::Own) {
    status.result = OpenStatus::Result::Damaged;
    status.error = lastError().isEmpty() ? QStringLiteral("not an SQLite database") : lastError();
    close();
    return status;
  }
  if (opened == StoreConnection::Opened::Damaged) {
    close();
    const QString aside = moveAside(path);
    if (aside.isEmpty()) {
      status.error = QStringLiteral("the file %1 is damaged and cannot be moved aside: %2").arg(path, lastError());
      return status;
    }
    status.movedAside = aside;
    opened = connection_.open(path_, access == Access::ReadOnly);
    if (opened == StoreConnection::Opened::Ok)
      opened = upgrade() ? StoreConnection::Opened::Ok : StoreConnection::Opened::Failed;
    status.result = OpenStatus::Result::Recovered;
  } else if (opened == StoreConnection::Opened::Ok) {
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
    const bool replayed = existed && access == Access::Own && durability_.replayOrphans(version) > 0;
    // Read only, an older store is read from an upgraded copy of it.
    if (access == Access::ReadOnly && version < schema::kCurrentVersion) return openUpgradedCopy(path);
    if (access != Access::ReadOnly && !upgrade()) opened = StoreConnection::Opened::Failed;
    // Replayed rows of a session that has ended are linked into the chain
    // now, as an interrupted session's are when it is marked (a running
    // one links its own). Not linked, they would read as inserted.
    if (replayed && opened == StoreConnection::Opened::Ok) {
      QSqlDatabase db = connection_.database();
      QString why;
      if (!chain::sealEnded(db, QDateTime::currentDateTimeUtc(), &why))
        status.unlinked = why;
    }
    status.result = existed ? OpenStatus::Result::Opened : OpenStatus::Result::Created;
  }
  if (opened != StoreConnection::Opened::Ok || !connection_.prepareStatements()) {
    status.result = OpenStatus::Result::Failed;
    status.error = lastError();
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
    QSqlQuery q(connection_.database());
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
  connection_.setFromCopy(true);
  if (status.usable()) status.result = OpenStatus::Result::Opened;
  return status;
}

RecordStore::LogState RecordStore::keepLog() {
  if (!isOpen()) return LogState::Fine;
  if (!log_.known) {
    log_ = logFileOf(path_);
    return LogState::Fine;
  }
  if (!logLost(path_, log_)) return LogState::Fine;
  QSqlDatabase db = connection_.database();
  QString why;
  if (!checkpointAll(db, &why)) {
    connection_.setError(
        QStringLiteral("the record's log file %1-wal was taken away, and what it holds cannot be saved "
                       "into the record: %2")
            .arg(path_, why));
    return LogState::Lost;
  }
  // Everything is in the main file: a new connection makes a new log. Rows
  // on their way in go into it.
  const bool each = closeConnection();
  if (connection_.open(path_, false) != StoreConnection::Opened::Ok || !connection_.prepareStatements()) {
    close();
    return LogState::Lost;
  }
  log_ = logFileOf(path_);
  durability_.setSyncEachCommit(each);
  return LogState::Renewed;
}

// Renames the damaged file (and its log files) to a name of its own; returns
// the new name, or "" when it could not.
QString RecordStore::moveAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
  if (!QFile::rename(path, aside)) {
    connection_.setError(QStringLiteral("rename to %1 failed").arg(aside));
    return QString();
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const QString from = path + QLatin1String(suffix);
    if (QFileInfo::exists(from)) QFile::rename(from, aside + QLatin1String(suffix));
  }
  return aside;
}

bool RecordStore::upgrade() {
  QSqlDatabase db = connection_.database();
  QSqlQuery q(db);
  int version = 0;
  if (db.tables().contains(QStringLiteral("schema_info"))) {
    version = schemaVersion();
  } else if (!db.tables().isEmpty()) {
    connection_.setError(QStringLiteral("the file %1 holds tables of something else").arg(path_));
    return false;
  }
  while (version < schema::kCurrentVersion) {
    const int next = version + 1;
    if (!db.transaction()) {
      connection_.setError(db.lastError().text());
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
      connection_.setError(why);
      db.rollback();
      return false;
    }
    if (ok) {
      q.prepare(QStringLiteral("UPDATE schema_info SET version = :v"));
      q.bindValue(QStringLiteral(":v"), next);
      ok = q.exec();
    }
    if (!ok || !db.commit()) {
      connection_.setError(q.lastError().isValid() ? q.lastError().text() : db.lastError().text());
      db.rollback();
      return false;
    }
    version = next;
  }
  return true;
}

}  // namespace record::store
