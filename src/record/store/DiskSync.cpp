/*
 * Runs file syncs on one worker thread, created at the first start(). The caller and work() share
 * path_, pending_, stop_ and the error state under m_, and cv_ signals both new work and its end.
 */
#include "record/store/DiskSync.h"

#include <QFile>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace record::store {

namespace {

// Flushes the file's dirty pages through `call`.
QString syncFile(const QString& path, const DiskSync::Call& call) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QStringLiteral("cannot open %1 to sync it: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  const int rc = call(fd);
  // Saved before close(), which may overwrite errno.
  const int err = errno;
  ::close(fd);
  return rc == 0 ? QString() : QStringLiteral("sync of %1 failed: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
#else
  Q_UNUSED(call);
  return QStringLiteral("no sync from another handle on this platform");
#endif
}

}  // namespace

DiskSync::Call DiskSync::platformCall() {
#if defined(Q_OS_MACOS)
  return [](int fd) { return ::fsync(fd); };
#elif defined(Q_OS_UNIX)
  return [](int fd) { return ::fdatasync(fd); };
#else
  return [](int) { return -1; };
#endif
}

DiskSync::DiskSync(Call call) : call_(std::move(call)) {}

bool DiskSync::available() {
#ifdef Q_OS_UNIX
  return true;
#else
  return false;
#endif
}

DiskSync::~DiskSync() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  // A sync already asked for is still carried out, since work() leaves only when nothing is
  // pending.
  if (thread_.joinable()) thread_.join();
}

bool DiskSync::start(const QString& path) {
  const bool ok = wait();
  {
    std::lock_guard lock(m_);
    path_ = path;
    pending_ = true;
  }
  // Created after pending_ is set, so the new thread finds its work without needing the
  // notification.
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  cv_.notify_all();
  return ok;
}

bool DiskSync::wait() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return !pending_; });
  const bool ok = !failed_;
  // Cleared on reading, so a failure is returned once, by the next wait() or start(). The text in
  // error_ stays.
  failed_ = false;
  return ok;
}

QString DiskSync::error() const {
  std::lock_guard lock(m_);
  return error_;
}

void DiskSync::work() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_ && stop_) return;
    const QString path = path_;
    // The disk is slow, so the lock is released meanwhile and error() need not wait for it.
    lock.unlock();
    const QString why = syncFile(path, call_);
    lock.lock();
    if (!why.isEmpty()) failed_ = true, error_ = why;
    pending_ = false;
    cv_.notify_all();
  }
}

}  // namespace record::store
