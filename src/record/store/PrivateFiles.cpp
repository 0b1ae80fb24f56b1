#include "record/store/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace record::store {

namespace {

#ifdef Q_OS_UNIX
// Takes group and others off the path's mode; true when they had any.
bool tighten(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  // A shared folder (the sticky bit: /tmp) or one of another account is
  // never changed: a record put there is the one who put it there's affair.
  if ((st.st_mode & S_ISVTX) || st.st_uid != ::geteuid()) return false;
  const mode_t own = S_ISDIR(st.st_mode) ? 0700 : 0600;
  const bool others = (st.st_mode & 077) != 0;
  if ((st.st_mode & 07777) != own) ::chmod(native.constData(), own);
  return others;
}
#endif

}  // namespace

void MakePrivate(const QString& path) {
#ifdef Q_OS_UNIX
  tighten(path);
#else
  Q_UNUSED(path);
#endif
}

QStringList KeepPrivate(const QString& record) {
  QStringList tightened;
#ifdef Q_OS_UNIX
  const QFileInfo info(record);
  const QString folder = info.absolutePath();
  if (tighten(folder)) tightened << folder;
  const QByteArray native = QFile::encodeName(info.absoluteFilePath());
  if (const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  // The record, "<record>-wal", "-shm", ".pending-*", ".damaged-*", and the
  // folder of running sessions with its locks.
  const QDir dir(folder);
  for (const QFileInfo& f :
       dir.entryInfoList({info.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (tighten(f.absoluteFilePath())) tightened << f.absoluteFilePath();
    if (f.isDir() && !f.isSymLink())
      for (const QFileInfo& inner : QDir(f.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden))
        if (tighten(inner.absoluteFilePath())) tightened << inner.absoluteFilePath();
  }
#else
  Q_UNUSED(record);
#endif
  return tightened;
}

}  // namespace record::store
