#pragma once
// The flow rig both instruments hang on: one true flow, in the
// transmitter's display units, that follows a new setting with a time
// constant and may creep (drift), and a noise amplitude that each reading
// adds on its own. Read by the I/O thread, set by whoever controls the
// simulator, hence the lock.

#include <functional>
#include <mutex>
#include <random>

namespace sim {

class Rig {
 public:
  Rig();

  // The flow the rig is set to. The true flow moves from where it stands
  // towards it with the time constant; from the setting on it creeps by the
  // drift. A flow that is no finite number is ignored.
  void setFlow(double flow);
  double flow() const;

  // Each sample() lies within the true flow ± amplitude (uniformly); 0 is
  // exact.
  void setNoise(double amplitude);
  double noise() const;

  // Seconds for the true flow to close 63 % of a step; 0 (the default)
  // steps at once. A negative or non-finite value is ignored.
  void setTimeConstant(double seconds);
  double timeConstant() const;
  // Flow units per second the true flow creeps by after each setting; 0 by
  // default. Non-finite values are ignored.
  void setDrift(double unitsPerSecond);
  double drift() const;

  // The rig's flow at this moment, without noise.
  double trueFlow() const;

  // How the flow set last moved, by magnitude: +1 rising (away from zero,
  // or across it), -1 falling (towards zero), 0 before it first moved. A
  // setting equal to the last one moves nothing.
  int direction() const;
  // The side of the last flow set that was not zero: +1, or -1 below zero.
  int side() const;
  // How many times the flow set began to rise (the first rise included):
  // each is a new approach from below, a new series of a cell that does not
  // repeat exactly.
  int rises() const;

  // The rig's clock, in seconds.
  double seconds() const;

  // The flow as one instrument sees it at this moment; each instrument
  // brings its own generator so that both stay reproducible.
  double sample(std::mt19937& rng) const;

  // Seconds on a clock that only moves forward; tests set their own.
  void setClock(std::function<double()> seconds);

 private:
  // Under the lock.
  double trueFlowAt(double t) const;
  void rebase(double t);

  mutable std::mutex mutex_;
  std::function<double()> now_;
  double setpoint_ = 0;   // the flow set
  double target_ = 0;     // where it settles, what crept before a rebase kept
  double from_ = 0;       // the true flow when it was set
  double setAt_ = 0;      // when
  double tau_ = 0;
  double drift_ = 0;
  double noise_ = 0;
  int direction_ = 0;
  int side_ = 1;
  int rises_ = 0;
};

}  // namespace sim
