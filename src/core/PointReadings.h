#pragma once
// What a match and a verification of one calibration point share: the
// refusal before the prompt, the point's flow window and the operator's
// prompt to set the flow into it, and the readings themselves: N times a
// reference reading ("T") and a measurement ("!M"), each value shown in the
// row's captions and read back from their text, ABORT tested after each.

#include <QString>
#include <optional>
#include <vector>

#include "core/Inputs.h"
#include "core/Journal.h"
#include "core/Model.h"
#include "core/Station.h"

namespace core {

class PointReadings {
 public:
  // Where a reading is shown: the flow caption is the reading's working
  // store (the x1000 step goes through its text); the Y and X captions are
  // too where a row has them.
  struct Captions {
    Model::Field counter;
    Model::Field flow;
    std::optional<Model::Field> y;
    std::optional<Model::Field> x;
  };
  PointReadings(Station& station, Station::Run& run, int row, Captions captions);

  // A full scale of zero or no number gives no window and no Y bits;
  // without a tolerance it would read as 0 %, a window of one exact flow.
  // `title` heads the message ("CANNOT MATCH!"), `doing` ends it
  // ("matching").
  bool refusedBeforeThePrompt(const QString& title, const QString& doing);
  // The point's flow window; "SET FLOW" asks the operator to set the flow
  // into it, after `lead` (a series' step and its approach) when given.
  // False when the operator did not confirm.
  bool operatorSetsTheFlow(const QString& lead = QString());
  // N, fixed here; a later change of the list does not reach this run. 0
  // when the choice vanished while the prompt was shown.
  int fixTheReadings();
  // The point as it is journalled when its readings begin.
  journal::MatchSetup setup() const;

  enum class Result { Taken, Failed, Aborted };
  // Reading i of N. A failed or aborted one has set the run's outcome and
  // told the operator; it leaves lastReply "BAD COMMS READING". One that
  // the window's closing cut short is aborted, as ABORT is. With the
  // wait for a steady flow on, the first one waits for it (an ABORT, a
  // silent meter or the time-out end the run there); with the steady-flow
  // gate the first takes readings until the flow has settled and counts
  // those of them it can no longer bias, so that one call may count
  // several: the next is counted() + 1.
  Result take(int i);
  // The readings counted so far, and each one's Y and X bits as shown.
  int counted() const { return int(taken_.size()); }
  const std::vector<journal::Reading>& countedReadings() const { return taken_; }
  const std::vector<double>& countedY() const { return shownY_; }
  const std::vector<double>& countedX() const { return shownX_; }
  // The reading just taken, as journalled.
  const journal::Reading& last() const { return last_; }
  // Its Y and X bits read back from their captions (the values where the
  // row has no such caption).
  double lastY() const { return lastY_; }
  double lastX() const { return lastX_; }

  int row() const { return row_; }
  bool negative() const { return negative_; }
  // N: the list's, or with a target the estimate, renewed each time it is
  // reached until the U of every reading taken meets the target or the
  // bound is reached.
  int readings() const { return n_; }
  // With a target: whether the readings met it (none: no target, or not
  // yet known).
  std::optional<bool> targetMet() const { return targetMet_; }
  double lowerLimit() const { return lowerLimit_; }
  double upperLimit() const { return upperLimit_; }

 private:
  QString caption(Model::Field f) const { return s_.model().text(f, row_); }
  void setCaption(Model::Field f, const QString& text) { s_.model().setText(f, text, row_); }
  // Shown and read back, where the row has the caption.
  double shown(const std::optional<Model::Field>& f, double value);
  double flowOf(const QString& meterField) const;
  // A reading exchanged and shown, not yet counted.
  struct Pending {
    journal::Reading reading;
    double y = 0, x = 0;  // as shown
    qint64 ns = 0;        // when it was taken, on the station's clock
  };
  Result exchange(int i, Pending& p);
  Result count(const Pending& p);
  Result abortedAfterTheReading();
  Result afterCounting();
  // What the settling window shows: the point's window, then each flow.
  Model::Settling settlingShown() const;
  static void addToTheTrace(Model::Settling& shown, double flow, const QString& units);
  Result waitForSteadyFlow();
  Result takeUntilSettled();
  double settlingLimit(const journal::Reading& latest) const;
  std::optional<int> unbiasedFrom(const std::vector<double>& seconds, const std::vector<journal::Reading>& readings,
                                  double limit) const;
  Result exchangeFailed();
  Result estimateTheReadings(int taken);

  Station& s_;
  Station::Run& run_;
  const int row_;
  const bool negative_;
  const Captions captions_;
  double fsLead_ = 0, fsStrict_ = 0, lowerLimit_ = 0, upperLimit_ = 0;
  int n_ = 0;
  int bound_ = 0;           // with a target, the most readings a run takes
  std::optional<bool> targetMet_;
  bool estimated_ = false;
  int unsettled_ = 0;  // readings the estimate leaves out, the flow still settling
  ReadingOptions options_;  // fixed with N
  std::vector<journal::Reading> taken_;
  std::vector<double> shownY_, shownX_;
  std::vector<qint64> takenNs_;
  journal::Reading last_;
  double lastY_ = 0, lastX_ = 0;
};

}  // namespace core
