/*
 * Tells one write-ahead log from another at the same path by its device and inode, so that a log
 * deleted or replaced since a connection opened it is noticed, and copies the log into the main
 * file on request.
 */
#include "record/store/LogFile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace record::store {

LogFile logFileOf(const QString& recordPath) {
  LogFile f;
#ifdef Q_OS_UNIX
  struct stat st {};
  if (::stat(QFile::encodeName(recordPath + QStringLiteral("-wal")).constData(), &st) == 0) {
    f.known = true;
    f.device = quint64(st.st_dev);
    f.inode = quint64(st.st_ino);
  }
#else
  // Device and inode stay 0 here, so logLost compares presence alone.
  f.known = QFile::exists(recordPath + QStringLiteral("-wal"));
#endif
  return f;
}

bool logLost(const QString& recordPath, const LogFile& opened) {
  if (!opened.known) return false;
  const LogFile now = logFileOf(recordPath);
  return !now.known || now.device != opened.device || now.inode != opened.inode;
}

bool checkpointAll(QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next()) {
    if (error) *error = q.lastError().text();
    return false;
  }
  // busy, frames in the log, frames copied
  if (q.value(0).toInt() != 0 || q.value(1).toInt() != q.value(2).toInt()) {
    if (error) *error = QStringLiteral("a reader holds part of the log");
    return false;
  }
  return true;
}

}  // namespace record::store
