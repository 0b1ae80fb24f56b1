/*
 * Replaces a file's contents through a temporary beside it, after settling which file the path
 * really means. replaceFileWhole passes its path through resolveOutputPath first and uses only the
 * result, so the checks, the temporary and the rename all concern the same target. On Unix it
 * makes the system calls itself, and a Temporary object cleans up on every early return; elsewhere
 * QSaveFile does that work.
 */
#include "common/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#endif

namespace common {

namespace {

#ifdef Q_OS_UNIX
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes the temporary unless it took the target's place.
struct Temporary {
  QByteArray path;
  int fd = -1;
  bool placed = false;
  ~Temporary() {
    if (fd >= 0) ::close(fd);
    if (!placed && !path.isEmpty()) ::unlink(path.constData());
  }
};
#endif

}  // namespace

// Writes to `resolved` only on success, so the caller must look at the returned error before using
// it.
std::optional<QString> resolveOutputPath(const QString& path, QString* resolved) {
#ifdef Q_OS_UNIX
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("it names a folder, not a file");
  // "x.csv" has no slash and gives ".", "/x.csv" gives "/", and "out/x.csv" gives "out".
  const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
  // The kernel's resolution: each step through the file system, a link
  // followed before a ".." after it, a missing folder an error.
  char real[PATH_MAX];
  if (!::realpath(QFile::encodeName(folder).constData(), real)) {
    // Saved at once, because building the message may itself change errno.
    const int error = errno;
    if (error == ENOENT) return QStringLiteral("the folder %1 does not exist").arg(folder);
    if (error == ENOTDIR) return QStringLiteral("%1 is not a folder").arg(folder);
    return QStringLiteral("%1: %2").arg(folder, systemError(error));
  }
  QString target = QFile::decodeName(real);
  // Only the root comes back from realpath with a trailing slash; adding one there would give
  // "//x.csv".
  if (!target.endsWith(u'/')) target += u'/';
  target += name;
  // A link is followed, so that the file it names is replaced, not the link.
  const QFileInfo given(target);
  *resolved = given.isSymLink() && given.exists() ? given.canonicalFilePath() : target;
  return std::nullopt;
#else
  const QFileInfo given(path);
  if (!given.absoluteDir().exists()) return QStringLiteral("the folder %1 does not exist").arg(given.absolutePath());
  *resolved = given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
  return std::nullopt;
#endif
}

std::optional<QString> replaceFileWhole(const QString& path, const QByteArray& bytes,
                                        const BeforeReplace& beforeReplace, const WriteOptions& options) {
  QString target;
  if (std::optional<QString> why = resolveOutputPath(path, &target)) return why;
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(target);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it exists and is not a regular file");
    // By its mode, not by access(): root may write anywhere, and a file made
    // read-only was made so on purpose.
    if ((st.st_mode & 0222) == 0 && !options.replaceReadOnly)
      return QStringLiteral("it exists and is read-only (it is replaced only when that is asked for)");
  } else if (errno != ENOENT) {
    return systemError(errno);
  }
  // gid_t(-1) marks that no group was asked for.
  gid_t group = gid_t(-1);
  if (!options.group.isEmpty()) {
    const struct group* g = ::getgrnam(options.group.toLocal8Bit().constData());
    if (!g) return QStringLiteral("there is no group %1 to share it with").arg(options.group);
    group = g->gr_gid;
  }
  const QFileInfo info(target);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  Temporary temp;
  // In the target's own folder, since a rename cannot cross file systems. mkostemp fills in the
  // six X's in place, so the path then holds the real name.
  temp.path = folder + '/' + '.' + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
  temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
  if (temp.fd < 0) {
    const int error = errno;
    // Nothing was created, so the destructor must find no name to remove.
    temp.path.clear();
    return systemError(error);
  }
  // An existing file keeps its permissions; a new one is the owner's (and
  // the group's, when one is given) whatever the umask.
  mode_t mode = group == gid_t(-1) ? 0600 : 0640;
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  if (::stat(native.constData(), &st) == 0) mode = st.st_mode & 07777;
  if (group != gid_t(-1) && ::fchown(temp.fd, uid_t(-1), group) != 0) return systemError(errno);
  // After fchown, which may clear the set-id bits.
  if (::fchmod(temp.fd, mode) != 0) return systemError(errno);
  // A write may take only part: if 4096 of 10000 bytes go out, the next asks for 5904. A return of
  // 0 sets no errno, so it is reported as a full disk.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return systemError(n < 0 ? errno : ENOSPC);
    done += n;
  }
  // Before the rename, or a crash could leave the target's name on data that never reached the
  // disk.
  if (::fsync(temp.fd) != 0) return systemError(errno);
  const int fd = temp.fd;
  // Cleared before the close, so the destructor cannot close the same number again when close
  // reports an error.
  temp.fd = -1;
  if (::close(fd) != 0) return systemError(errno);
  if (beforeReplace) {
    if (std::optional<QString> why = beforeReplace()) return why;
  }
  if (::rename(temp.path.constData(), native.constData()) != 0) return systemError(errno);
  temp.placed = true;
  // The rename itself to the disk too.
  if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
#else
  const QFileInfo given(target);
  if (given.exists() && !given.isFile()) return QStringLiteral("it exists and is not a regular file");
  if (given.exists() && !given.isWritable() && !options.replaceReadOnly)
    return QStringLiteral("it exists and is read-only (it is replaced only when that is asked for)");
  QSaveFile file(target);
  // Unbuffered, so that a failed write shows in the count checked next.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  if (file.write(bytes) != bytes.size()) {
    const QString why = file.errorString();
    file.cancelWriting();
    return why;
  }
  if (beforeReplace) {
    if (std::optional<QString> why = beforeReplace()) {
      file.cancelWriting();
      return why;
    }
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
#endif
}

}  // namespace common
