#pragma once
// What the operator set in the window, asked for at the moment an operation
// needs it (the window goes on handling events while an exchange waits, so
// a choice can change between two commands). Rows are -1 when nothing is
// chosen. Read settings also puts what it read into the preset's inputs.

#include <QString>
#include <optional>

namespace core {

// How a point's readings are taken, each off unless the operator turned it
// on (kept in the settings).
struct ReadingOptions {
  // Each reading sends the meter's "T" and the transmitter's "!M" together
  // and waits for both replies, instead of one after the other.
  bool bothAtOnce = false;
  // After OK, read the meter alone until the flow is inside the point's
  // window and steady over the last observation time, and only then count
  // (metrology/Steadiness.h).
  bool waitSteady = false;
  double observationSeconds = 5;   // M
  double sdLimit = 0.1;            // the standard deviation's limit, a fraction of the window's width
  double driftLimit = 0.1;         // the drift's (slope x M) limit, the same
  double timeoutSeconds = 120;     // the run ends when not steady by then
  double paceSeconds = 0.25;       // between two settling readings
  // Instead of the wait's fixed observation: readings of both instruments
  // from the OK, counted from the first one that the flow's settling can
  // no longer bias by a tenth of the point's u (metrology/SteadyGate.h); the
  // time-out above still ends a run whose flow does not settle.
  bool steadyGate = false;
  // N from the figures: instead of the list's N, the readings go on until
  // the point's expanded uncertainty, estimated with the budget after the
  // first readings, reaches this target (% of full scale), at most the
  // list's largest N (core/ReadingsEstimate.h).
  std::optional<double> targetUFs;
  int firstReadings = 5;  // taken before the estimate
  int largestN = 0;       // the list's largest; 0: the list's N
};

class IInputs {
 public:
  virtual ~IInputs() = default;

  // The preset's inputs.
  virtual int modelRow() const = 0;           // range model, 0..6
  virtual bool lhzScale() const = 0;          // the LHZ scale (else CZ)
  virtual QString fullScaleText() const = 0;  // "FSD Flow Rdg" as typed
  virtual int decimalsRow() const = 0;        // display decimals, 0..4
  virtual int unitRow() const = 0;            // display unit, 0..33

  // The match's inputs.
  virtual int readingsRow() const = 0;        // readings to average less one
  virtual int toleranceRow() const = 0;       // flow tolerance row
  virtual QString toleranceText() const = 0;  // its text, e.g. "1.0 %"
  virtual bool timesThousand() const = 0;     // "Use x1000 Readings"

  // The verification's limit for the transmitter's error, % of full scale.
  virtual int permissibleErrorRow() const = 0;
  virtual QString permissibleErrorText() const = 0;  // e.g. "1.0 %"

  // How the readings are taken; asked once when a run's readings begin.
  virtual ReadingOptions readingOptions() const { return {}; }

  // What a full Read settings puts into the preset's inputs, in this order.
  virtual void setModelRow(int row) = 0;
  virtual void setLhzScale(bool lhz) = 0;
  virtual void setFullScaleText(const QString& text) = 0;
  virtual void setUnitRow(int row) = 0;
  virtual void setDecimalsRow(int row) = 0;
};

}  // namespace core
