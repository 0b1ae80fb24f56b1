#pragma once
// The mark of a running session: a lock file beside the record, one a
// session, held by the process that records it for as long as it runs
// (with its process id and host inside). Several windows may record into
// one record side by side (a lab PC with two rigs); at start only the
// sessions whose owner is gone are marked interrupted. A process that is
// killed leaves its file, which the next start finds stale.

#include <QString>
#include <memory>

class QLockFile;

namespace record::store {

class SessionLock {
 public:
  SessionLock();
  ~SessionLock();  // releases it
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Takes the lock of session `uid` of the record at `recordPath`. False
  // when it cannot (a folder that cannot be written): the session is then
  // taken for interrupted by the next start, as one without a lock.
  bool take(const QString& recordPath, const QString& uid);
  void release();

  // Whether the process that recorded session `uid` still runs. A stale
  // lock is taken away.
  static bool ownerRuns(const QString& recordPath, const QString& uid);

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace record::store
