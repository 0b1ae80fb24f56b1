#include "common/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<QString> replaceFileWhole(const QString& path, const QByteArray& bytes,
                                        const BeforeReplace& beforeReplace) {
  // A link is followed, so that the file it names is replaced, not the link.
  const QFileInfo given(path);
  const QString target = given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(target);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it exists and is not a regular file");
  } else if (errno != ENOENT) {
    return systemError(errno);
  }
  const QFileInfo info(target);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  Temporary temp;
  temp.path = folder + '/' + '.' + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
  temp.fd = ::mkostemp(temp.path.data(), O_CLOEXEC);
  if (temp.fd < 0) {
    const int error = errno;
    temp.path.clear();
    return systemError(error);
  }
  // An existing file keeps its permissions; a new one gets the usual ones.
  mode_t mode = 0666;
  if (::stat(native.constData(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(temp.fd, mode);
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp.fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return systemError(n < 0 ? errno : ENOSPC);
    done += n;
  }
  if (::fsync(temp.fd) != 0) return systemError(errno);
  const int fd = temp.fd;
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
  if (given.exists() && !given.isFile()) return QStringLiteral("it exists and is not a regular file");
  QSaveFile file(target);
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
