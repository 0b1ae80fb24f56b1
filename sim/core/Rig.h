#pragma once
// The flow rig both instruments hang on: one true flow, in the
// transmitter's display units, and a noise amplitude. Read by the I/O
// thread, set by whoever controls the simulator, hence atomics.

#include <atomic>
#include <random>

namespace vkrsim {

class Rig {
 public:
  // A flow that is no finite number is ignored.
  void setFlow(double flow) {
    if (flow - flow == 0.0) flow_.store(flow);
  }
  double flow() const { return flow_.load(); }

  // Each sample() lies within flow ± amplitude (uniformly); 0 is exact.
  void setNoise(double amplitude) {
    if (amplitude - amplitude == 0.0) noise_.store(amplitude < 0 ? -amplitude : amplitude);
  }
  double noise() const { return noise_.load(); }

  // The flow as one instrument sees it at this moment; each instrument
  // brings its own generator so that both stay reproducible.
  double sample(std::mt19937& rng) const;

 private:
  std::atomic<double> flow_{0.0};
  std::atomic<double> noise_{0.0};
};

}  // namespace vkrsim
