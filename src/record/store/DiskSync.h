#pragma once
// Brings a file's written data to the disk on a thread of its own, so that
// the caller goes on while the disk works. One sync at a time: start()
// waits for the one before it. The call that syncs is given (the
// platform's by default), so that a test sees each sync asked for.

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace record::store {

class DiskSync {
 public:
  // Brings the data written to the open file `fd` to the disk, whichever
  // handle wrote it: 0, or -1 with errno set.
  using Call = std::function<int(int fd)>;
  // fdatasync (fsync where the platform has no other).
  static Call platformCall();

  explicit DiskSync(Call call = platformCall());
  ~DiskSync();
  DiskSync(const DiskSync&) = delete;
  DiskSync& operator=(const DiskSync&) = delete;

  // False where the platform offers no way to sync a file from another
  // handle; the caller then syncs each commit itself.
  static bool available();

  // Starts bringing `path` to the disk; waits first for a sync still
  // running. False when that earlier sync failed (error() says why).
  bool start(const QString& path);
  // Waits for the running sync, if any. False when it failed.
  bool wait();
  QString error() const;

 private:
  void work();

  Call call_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  QString path_;
  bool pending_ = false;
  bool stop_ = false;
  bool failed_ = false;
  QString error_;
};

}  // namespace record::store
