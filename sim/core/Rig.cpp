#include "core/Rig.h"

namespace vkrsim {

double Rig::sample(std::mt19937& rng) const {
  const double f = flow();
  const double a = noise();
  if (a == 0.0) return f;
  std::uniform_real_distribution<double> d(-a, a);
  return f + d(rng);
}

}  // namespace vkrsim
