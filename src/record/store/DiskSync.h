#pragma once
// Brings a file's written data to the disk on a thread of its own, so that
// the caller goes on while the disk works. One sync at a time: start()
// waits for the one before it.

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace record::store {

class DiskSync {
 public:
  DiskSync() = default;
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
