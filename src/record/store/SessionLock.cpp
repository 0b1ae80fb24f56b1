#include "record/store/SessionLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include "record/store/PrivateFiles.h"

namespace record::store {

namespace {

// <record>.running/<uid>.lock
QString lockPath(const QString& recordPath, const QString& uid) {
  return recordPath + QStringLiteral(".running/") + uid + QStringLiteral(".lock");
}

}  // namespace

SessionLock::SessionLock() = default;

SessionLock::~SessionLock() { release(); }

bool SessionLock::take(const QString& recordPath, const QString& uid) {
  release();
  const QString path = lockPath(recordPath, uid);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  auto lock = std::make_unique<QLockFile>(path);
  // Held for the whole session, however long: never stale while this runs.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  MakePrivate(QFileInfo(path).absolutePath());
  MakePrivate(path);
  lock_ = std::move(lock);
  return true;
}

void SessionLock::release() {
  if (!lock_) return;
  lock_->unlock();
  lock_.reset();
}

bool SessionLock::ownerRuns(const QString& recordPath, const QString& uid) {
  const QString path = lockPath(recordPath, uid);
  if (!QFileInfo::exists(path)) return false;
  QLockFile probe(path);
  // Only a process that is gone makes a lock stale, not its age.
  probe.setStaleLockTime(0);
  if (probe.tryLock(0)) {
    probe.unlock();  // the owner is gone: its file goes too
    return false;
  }
  return probe.error() == QLockFile::LockFailedError;
}

}  // namespace record::store
