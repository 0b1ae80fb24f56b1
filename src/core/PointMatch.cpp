// Matching one calibration point:
//
//   1 refused before the prompt without a full scale, readings or tolerance
//   2 the flow window of the point, and the operator sets the flow
//   3 the counter and ABORT stand at the row
//   4 N readings of both instruments into the row's captions
//   5 the averages, shown and read back from their captions
//   6 the acceptance test
//   7 an accepted point that a working transmitter cannot give is refused,
//     or written only when the operator confirms it (core/Plausibility.h)
//   8 the point goes into the grid, then into the transmitter, and its
//     registers are read back
//   9 a failed, aborted, rejected or refused run clears the row
//
// The row's three captions are the run's working store: each value is
// written there and read back from its text. Steps 1 to 4 are shared with
// the verification of a point (core/PointReadings.h).

#include <QStringList>
#include <cmath>
#include <optional>

#include "common/Numbers.h"
#include "core/CheckedWrites.h"
#include "core/Inputs.h"
#include "core/Operations.h"
#include "core/Plausibility.h"
#include "core/PointReadings.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/RegisterTable.h"

namespace core {

using comms::tx::LinearTable;
namespace {

using Field = Model::Field;
using journal::MatchResult;

QString magnitude(const QString& caption) {
  return common::num::General(std::fabs(common::num::LeadingNumber(caption)));
}

QString figure(double bits) { return common::num::General(std::round(bits)); }

QString crossingText(int row, const TablePoint& p, int side, const Crossing& c) {
  const int crossedRow = c.point + side * LinearTable::kPoints;
  const bool below = c.point < LinearTable::rowPoint(row);
  const bool byX = below ? c.at.x >= p.x : c.at.x <= p.x;
  const QString bits = byX ? QStringLiteral("X") : QStringLiteral("Y");
  return QStringLiteral(
             "The %1 bits of %2 (%3) are not %4 those of %5 (%6), matched in this session: each side of the "
             "table must rise with the flow.\n\nNothing was written to the VKR7K4. Check the pressure cell and "
             "its tubing and match the point again; to calibrate afresh, reset the table first.")
      .arg(bits, LinearTable::rowCaption(row), figure(byX ? p.x : p.y),
           below ? QStringLiteral("above") : QStringLiteral("below"), LinearTable::rowCaption(crossedRow),
           figure(byX ? c.at.x : c.at.y));
}

QString farText(int row, const TablePoint& p, double expected) {
  return QStringLiteral(
             "The VKR7K4 gives %1 X bits for %2 (Y bits %3), where its range and table lead one to expect "
             "about %4.\n\nA dead, disconnected or swapped pressure cell, or a reply from another instrument, "
             "gives such a figure. OK writes the point all the same; Cancel writes nothing.")
      .arg(figure(p.x), LinearTable::rowCaption(row), figure(p.y), figure(expected));
}

QString rejectionText() {
  const QString crlf = QStringLiteral("\r\n");
  return QStringLiteral("SORRY, the average flow is out side the selected tollerence level or the") + crlf +
         QStringLiteral("             pressure tubing connected to your Vkr7K4 is reversed.") + crlf + crlf +
         QStringLiteral("                                            Please try again.");
}

class MatchRun {
 public:
  MatchRun(Station& s, Station::Run& run, int row)
      : s_(s),
        m_(s.model()),
        in_(s.inputs()),
        run_(run),
        row_(row),
        negative_(LinearTable::isNegativeRow(row)),
        point_(s, run, row, {Field::Counter, Field::RowFlow, Field::RowY, Field::RowX}) {}

  bool refusedBeforeThePrompt() { return point_.refusedBeforeThePrompt(QStringLiteral("CANNOT MATCH!"), QStringLiteral("matching")); }
  bool operatorSetsTheFlow() { return point_.operatorSetsTheFlow(); }
  void readAndJudge();
  void finish();

 private:
  void judgeTheAverages();
  bool plausible(const journal::MatchEnd& averages);
  void writeThePoint();
  // The LHZ scale has no negative flows: the negative half of the table
  // mirrors the positive points.
  bool mirrored() const { return !negative_ && in_.lhzScale(); }
  // The averages' X and Y bits as the table holds them: magnitudes.
  TablePoint point() const {
    return {std::fabs(common::num::LeadingNumber(caption(Field::RowX))),
            std::fabs(common::num::LeadingNumber(caption(Field::RowY)))};
  }
  QString caption(Field f) const { return m_.text(f, row_); }
  void setCaption(Field f, const QString& text) { m_.setText(f, text, row_); }

  Station& s_;
  Model& m_;
  IInputs& in_;
  Station::Run& run_;
  const int row_;
  const bool negative_;
  PointReadings point_;
  int n_ = 0;
  double f_ = 0, sy_ = 0, sx_ = 0;
  bool clear_ = false;
};

// Steps 3 to 8.
void MatchRun::readAndJudge() {
  m_.showMatchRun(row_);
  n_ = point_.fixTheReadings();
  if (n_ < 1) {
    clear_ = true;  // the choice vanished while the prompt was shown
    return;
  }
  s_.journal().matchStarted(point_.setup());
  while (point_.counted() < point_.readings()) {
    const PointReadings::Result r = point_.take(point_.counted() + 1);
    if (r == PointReadings::Result::Taken) continue;
    clear_ = true;
    s_.journal().matchEnded(
        {r == PointReadings::Result::Aborted ? MatchResult::Aborted : MatchResult::Failed, {}, {}, {}});
    return;
  }
  for (int i = 0; i < point_.counted(); ++i) {
    f_ += point_.countedReadings()[std::size_t(i)].flow;
    sy_ += point_.countedY()[std::size_t(i)];
    sx_ += point_.countedX()[std::size_t(i)];
  }
  n_ = point_.readings();  // a target may have chosen fewer
  judgeTheAverages();
}

// Steps 5 and 6. Both limits inclusive, by magnitude on either side; X bits
// of zero pass on both sides.
void MatchRun::judgeTheAverages() {
  const double lowerLimit = point_.lowerLimit(), upperLimit = point_.upperLimit();
  setCaption(Field::RowFlow, common::num::General(f_ / n_));
  setCaption(Field::RowY, common::num::General(common::num::Floor(sy_ / n_)));
  setCaption(Field::RowX, common::num::General(common::num::Floor(sx_ / n_)));
  const journal::MatchEnd averages{MatchResult::Accepted, caption(Field::RowFlow), caption(Field::RowY),
                                   caption(Field::RowX)};

  const std::optional<double> a = common::num::StrictNumber(caption(Field::RowFlow));
  const std::optional<double> x = common::num::StrictNumber(caption(Field::RowX));
  const bool outside = !a || !x || std::fabs(lowerLimit) > std::fabs(*a) || std::fabs(*a) > std::fabs(upperLimit);
  const bool wrongSign = !outside && ((!negative_ && *x < 0) || (negative_ && *x > 0));
  if (outside || wrongSign) {
    // Nothing reaches the transmitter.
    s_.journal().matchEnded({outside ? MatchResult::RejectedOutsideWindow : MatchResult::RejectedWrongSign,
                             averages.averageFlow, averages.averageY, averages.averageX});
    s_.tell(rejectionText(), QStringLiteral("FLOW OUTSIDE TOLLERENCE!"));
    run_.setOutcome(journal::Outcome::Rejected);
    clear_ = true;
    return;
  }
  if (!plausible(averages)) {
    run_.setOutcome(journal::Outcome::Rejected);
    clear_ = true;
    return;
  }
  s_.journal().matchEnded(averages);
  writeThePoint();
}

// Step 7: a point that would cross one matched before is refused; one far
// from what the table leads one to expect needs the operator's OK.
bool MatchRun::plausible(const journal::MatchEnd& averages) {
  const TablePoint p = point();
  const int side = negative_ ? 1 : 0, k = LinearTable::rowPoint(row_);
  const journal::MatchEnd refused{MatchResult::RefusedCrossing, averages.averageFlow, averages.averageY,
                                  averages.averageX};
  for (const int written : {side, mirrored() ? 1 : -1}) {
    if (written < 0) continue;
    if (const std::optional<Crossing> c =
            CrossedPoint(s_.knowledge().matched(), s_.knowledge().holdings(), written, k, p)) {
      s_.journal().matchEnded(refused);
      s_.tell(crossingText(row_, p, written, *c), QStringLiteral("POINT NOT WRITTEN!"));
      return false;
    }
  }
  const double expected = ExpectedXBits(s_.knowledge().holdings(), side, k, p.y);
  if (FarFromExpected(p.x, expected) &&
      !s_.ask(farText(row_, p, expected), QStringLiteral("CHECK X BITS!"))) {
    s_.journal().matchEnded({MatchResult::RefusedUnconfirmed, refused.averageFlow, refused.averageY,
                             refused.averageX});
    return false;
  }
  return true;
}

// Step 8, an accepted point: into the grid first, then into the
// transmitter. The values it replaces are held first; a write that is not
// answered stops the point's writes, and every register of the point is
// read back so the grid shows what the transmitter holds.
void MatchRun::writeThePoint() {
  const QString X = caption(Field::RowX);
  const QString Y = caption(Field::RowY);
  QList<CheckedWrites::Write> writes;
  // The negative side of the table holds magnitudes.
  writes << CheckedWrites::Write{LinearTable::xRegister(row_), negative_ ? magnitude(X) : X, {}}
         << CheckedWrites::Write{LinearTable::yRegister(row_), negative_ ? magnitude(Y) : Y, {}};
  if (mirrored())
    writes << CheckedWrites::Write{LinearTable::xRegister(row_ + LinearTable::kPoints), X, {}}
           << CheckedWrites::Write{LinearTable::yRegister(row_ + LinearTable::kPoints), Y, {}};
  QList<int> registers;
  for (const CheckedWrites::Write& w : writes) {
    registers << w.reg;
    m_.setText(Field::Table, magnitude(w.value), LinearTable::indexOf(w.reg));
  }
  CheckedWrites group(s_, run_,
                      QStringLiteral("Match the point again, or restore the table from the Calibration Record tab."),
                      CheckedWrites::Replies::NotKept);
  group.holdCopy(registers);
  if (group.writeEach(writes)) group.saveAndCommit();
  group.check(registers);
  // It counts as this session's point while the transmitter holds it, as
  // the read-back found.
  const int k = LinearTable::rowPoint(row_);
  s_.knowledge().matched().set(negative_ ? 1 : 0, k, point());
  if (mirrored()) s_.knowledge().matched().set(1, k, point());
}

// Step 9, for a run that got past the prompt.
void MatchRun::finish() {
  if (clear_) m_.clearRow(row_);
  // An ABORT pressed during an exchange that then failed belonged to this
  // run; it must not end the next one after its first reading.
  s_.takeAbort();
  m_.showMatchRun(-1);
}

}  // namespace

void Abort(Station& s) {
  // No guard: it has to reach the run that is waiting in an exchange. The
  // run takes the request after each reading.
  s.requestAbort();
}

void MatchPoint(Station& s, int row) {
  if (row < 0 || row > 9) return;
  Station::Run run(s, journal::Operation::PointMatch);
  if (!run || !SameTransmitter(s, run)) return;
  MatchRun match(s, run, row);
  if (!match.refusedBeforeThePrompt()) {
    if (match.operatorSetsTheFlow()) {
      match.readAndJudge();
      match.finish();
    }
  }
  s.model().setFlag(Field::AbortShown, false);
}

}  // namespace core
