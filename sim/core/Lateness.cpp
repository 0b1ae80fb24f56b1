/*
 * Gathers lateness samples under a mutex and reduces them to count, median and maximum on request.
 */
#include "sim/core/Lateness.h"

#include <algorithm>

namespace sim {

void Lateness::add(qint64 lateNs) {
  std::lock_guard lock(mutex_);
  if (samplesNs_.size() < kMaxSamples) samplesNs_.push_back(std::max<qint64>(0, lateNs));
}

LatenessSummary Lateness::summary() const {
  // Selection reorders its input, so it runs on a copy, outside the lock.
  std::vector<qint64> s;
  {
    std::lock_guard lock(mutex_);
    s = samplesNs_;
  }
  LatenessSummary out;
  out.characters = qint64(s.size());
  if (s.empty()) return out;
  // An even count takes the upper middle: of 4 samples, the third smallest.
  const auto mid = s.begin() + std::ptrdiff_t(s.size() / 2);
  std::nth_element(s.begin(), mid, s.end());
  out.medianUs = double(*mid) / 1000.0;
  out.maxUs = double(*std::max_element(s.begin(), s.end())) / 1000.0;
  return out;
}

void Lateness::clear() {
  std::lock_guard lock(mutex_);
  samplesNs_.clear();
}

}  // namespace sim
