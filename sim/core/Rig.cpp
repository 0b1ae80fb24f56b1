/*
 * Models one flow as a closed formula of time instead of stepping it: each change of a setting
 * stores a new starting point, and a reading computes the flow from the time since then. The
 * public methods take the lock and the private ones expect it held, as the mutex is not recursive.
 */
#include "sim/core/Rig.h"

#include <chrono>
#include <cmath>

namespace sim {

namespace {
// Infinity minus itself is NaN, as is NaN minus itself, and NaN equals nothing.
bool finite(double v) { return v - v == 0.0; }
}  // namespace

Rig::Rig() {
  now_ = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  setAt_ = now_();
}

void Rig::setClock(std::function<double()> seconds) {
  std::lock_guard lock(mutex_);
  now_ = std::move(seconds);
  // Times of two clocks cannot be subtracted, so the start is taken anew.
  setAt_ = now_();
}

// With tau_ 2, from 0 to 100 without drift, 2 s give 100 - 100 * exp(-1), about 63.2.
double Rig::trueFlowAt(double t) const {
  const double since = std::max(0.0, t - setAt_);
  double f = target_;
  if (tau_ > 0) f += (from_ - target_) * std::exp(-since / tau_);
  return f + drift_ * since;
}

void Rig::setFlow(double flow) {
  if (!finite(flow)) return;
  std::lock_guard lock(mutex_);
  // Crossing zero counts as rising even when the magnitude shrinks: 5 to -3 gives +1. Zero itself
  // is no crossing and leaves side_ alone.
  const bool crossed = flow != 0 && (flow > 0) != (side_ > 0);
  const int moved = crossed ? 1 : std::fabs(flow) > std::fabs(setpoint_) ? 1 : std::fabs(flow) < std::fabs(setpoint_) ? -1 : 0;
  if (moved > 0 && direction_ <= 0) ++rises_;
  if (moved != 0) direction_ = moved;
  if (flow != 0) side_ = flow > 0 ? 1 : -1;
  const double t = now_();
  // Must come before target_ and setAt_ change, since it is computed from both.
  from_ = trueFlowAt(t);
  target_ = setpoint_ = flow;
  setAt_ = t;
}

double Rig::flow() const {
  std::lock_guard lock(mutex_);
  return setpoint_;
}

void Rig::setNoise(double amplitude) {
  if (!finite(amplitude)) return;
  std::lock_guard lock(mutex_);
  noise_ = std::fabs(amplitude);
}

double Rig::noise() const {
  std::lock_guard lock(mutex_);
  return noise_;
}

void Rig::rebase(double t) {
  // The flow goes on from where it stands, what has crept so far kept.
  const double since = std::max(0.0, t - setAt_);
  from_ = trueFlowAt(t);
  // A drift of 0.1 over 10 s moves a target_ of 50 to 51, while setpoint_ stays 50 for flow() and
  // direction().
  target_ += drift_ * since;
  setAt_ = t;
}

void Rig::setTimeConstant(double seconds) {
  if (!finite(seconds) || seconds < 0) return;
  std::lock_guard lock(mutex_);
  rebase(now_());
  tau_ = seconds;
}

double Rig::timeConstant() const {
  std::lock_guard lock(mutex_);
  return tau_;
}

void Rig::setDrift(double unitsPerSecond) {
  if (!finite(unitsPerSecond)) return;
  std::lock_guard lock(mutex_);
  rebase(now_());
  drift_ = unitsPerSecond;
}

double Rig::drift() const {
  std::lock_guard lock(mutex_);
  return drift_;
}

double Rig::trueFlow() const {
  std::lock_guard lock(mutex_);
  return trueFlowAt(now_());
}

int Rig::direction() const {
  std::lock_guard lock(mutex_);
  return direction_;
}

int Rig::side() const {
  std::lock_guard lock(mutex_);
  return side_;
}

int Rig::rises() const {
  std::lock_guard lock(mutex_);
  return rises_;
}

double Rig::seconds() const {
  std::lock_guard lock(mutex_);
  return now_();
}

double Rig::sample(std::mt19937& rng) const {
  double f, a;
  {
    std::lock_guard lock(mutex_);
    f = trueFlowAt(now_());
    a = noise_;
  }
  // Without noise the generator is not advanced. The draw is outside the lock, which does not
  // guard rng.
  if (a == 0.0) return f;
  std::uniform_real_distribution<double> d(-a, a);
  return f + d(rng);
}

}  // namespace sim
