#pragma once
// How late the simulator put each paced character on the wire: the time it
// was written to the pty less the time the baud rate made it due. Written by
// the I/O thread, read by anyone.

#include <QtGlobal>
#include <mutex>
#include <vector>

namespace sim {

struct LatenessSummary {
  qint64 characters = 0;
  double medianUs = 0;
  double maxUs = 0;
};

class Lateness {
 public:
  // Samples beyond this many are dropped, so that a simulator left running
  // does not grow without end.
  static constexpr std::size_t kMaxSamples = 1'000'000;

  void add(qint64 lateNs);
  LatenessSummary summary() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<qint64> samplesNs_;
};

}  // namespace sim
