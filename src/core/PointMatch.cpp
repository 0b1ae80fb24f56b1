// Matching one calibration point:
//
//   1 refused before the prompt without a full scale, readings or tolerance
//   2 the flow window of the point, and the operator sets the flow
//   3 the counter and ABORT stand at the row
//   4 N readings of both instruments into the row's captions
//   5 the averages, shown and read back from their captions
//   6 the acceptance test; an accepted point goes into the grid, then into
//     the transmitter, and its registers are read back
//   7 a failed, aborted or rejected run clears the row
//
// The row's three captions are the run's working store: each value is
// written there and read back from its text.

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <optional>

#include "common/Numbers.h"
#include "core/CheckedWrites.h"
#include "core/Inputs.h"
#include "core/MeterReading.h"
#include "core/Operations.h"
#include "core/Station.h"
#include "link/RegisterTable.h"

namespace core {
namespace {

using Field = Model::Field;
using journal::MatchResult;

const QString kCRLF = QStringLiteral("\r\n");
const QString kCannotMatch = QStringLiteral("CANNOT MATCH!");

constexpr int kFirstNegativeRow = 5;
constexpr double kFullScaleBits = 25000;

// Row i of the table: 0..4 are +20..+100 %, 5..9 are -20..-100 %.
bool isNegativeRow(int index) { return index >= kFirstNegativeRow; }
int calibrationPercent(int index) { return isNegativeRow(index) ? 20 * (index - 4) : 20 * (index + 1); }

// The x1000 step: the reading times 1000, brought to the field's 8
// characters. A short text is padded with blanks, never zeros, because the
// caption is read back as the reading's flow and zeros behind a whole
// number ("12345" from 12.345) would multiply it.
QString timesThousand(const QString& caption) {
  const QString text = num::General(num::LeadingNumber(caption) * 1000);
  if (text.size() >= 8) return text.left(8);
  return text.leftJustified(8, QLatin1Char(' '));
}

QString magnitude(const QString& caption) { return num::General(std::fabs(num::LeadingNumber(caption))); }

QString rejectionText() {
  return QStringLiteral("SORRY, the average flow is out side the selected tollerence level or the") + kCRLF +
         QStringLiteral("             pressure tubing connected to your Vkr7K4 is reversed.") + kCRLF + kCRLF +
         QStringLiteral("                                            Please try again.");
}

QString corruptMeasurementText(const QString& reply) {
  return QStringLiteral(
             "The VKR7K4 sent \"%1\" for its X bits, which is not a whole number.\n"
             "The readings stopped here; nothing was written to the transmitter.")
      .arg(tx::ReadableReply(reply));
}

class MatchRun {
 public:
  MatchRun(Station& s, Station::Run& run, int row)
      : s_(s), m_(s.model()), in_(s.inputs()), run_(run), row_(row), negative_(isNegativeRow(row)) {}

  bool refusedBeforeThePrompt();
  bool operatorSetsTheFlow();
  void readAndJudge();
  void finish();

 private:
  enum class Reading { Taken, Failed, Aborted };
  Reading takeReading(int i);
  void judgeTheAverages();
  void writeThePoint();
  void end(MatchResult result, journal::Outcome outcome) {
    result_ = result;
    run_.setOutcome(outcome);
  }
  QString caption(Field f) const { return m_.text(f, row_); }
  void setCaption(Field f, const QString& text) { m_.setText(f, text, row_); }

  Station& s_;
  Model& m_;
  IInputs& in_;
  Station::Run& run_;
  const int row_;
  const bool negative_;
  double fsLead_ = 0, fsStrict_ = 0, lowerLimit_ = 0, upperLimit_ = 0;
  int n_ = 0;
  double f_ = 0, sy_ = 0, sx_ = 0;
  bool clear_ = false;
  MatchResult result_ = MatchResult::Failed;
};

// Step 1: a full scale of zero or no number gives no window and no Y bits;
// without a tolerance it would read as 0 %, a window of one exact flow.
bool MatchRun::refusedBeforeThePrompt() {
  const QString fs = m_.text(Field::DisplayHigh);
  fsLead_ = num::LeadingNumber(fs);
  const std::optional<double> fsStrict = num::StrictNumber(fs);
  QString why;
  if (!fsStrict || *fsStrict == 0 || fsLead_ == 0)
    why = QStringLiteral("The full scale flow (Display High) is empty, not a number or zero.") + kCRLF + kCRLF +
          QStringLiteral(
              "Please read the 7K4 settings with 'Get 7K4 Settings' on the '7K4 Settings' tab "
              "before matching.");
  else if (in_.readingsRow() < 0)
    why = QStringLiteral("Please choose the Number of Readings to Average before matching.");
  else if (in_.toleranceRow() < 0)
    why = QStringLiteral("Please choose a Flow Tollerence (FSD) before matching.");
  if (why.isEmpty()) {
    fsStrict_ = *fsStrict;
    return false;
  }
  s_.tell(why, kCannotMatch);
  run_.setOutcome(journal::Outcome::Refused);
  return true;
}

// Step 2.
bool MatchRun::operatorSetsTheFlow() {
  const int p = calibrationPercent(row_);
  const double t = num::LeadingNumber(in_.toleranceText().left(3));
  lowerLimit_ = (p / 100.0) * fsLead_ - fsStrict_ * (t / 100.0);
  upperLimit_ = (p / 100.0) * fsLead_ + fsStrict_ * (t / 100.0);
  if (negative_) {
    lowerLimit_ = -lowerLimit_;
    upperLimit_ = -upperLimit_;
  }
  const QString units = m_.text(Field::DisplayUnit);
  const bool go = s_.ask(QStringLiteral("Please set a flow between ") + num::General(lowerLimit_) + QLatin1Char(' ') +
                             units + QStringLiteral("  and  ") + num::General(upperLimit_) + QLatin1Char(' ') + units,
                         QStringLiteral("SET FLOW"));
  if (!go) run_.setOutcome(journal::Outcome::Refused);
  return go;
}

// Steps 3 to 6.
void MatchRun::readAndJudge() {
  m_.showMatchRun(row_);
  // N is fixed here; a later change of the list does not reach this run.
  n_ = in_.readingsRow() + 1;
  if (n_ < 1) {
    clear_ = true;  // the choice vanished while the prompt was shown
    run_.setOutcome(journal::Outcome::Refused);
    return;
  }
  s_.journal().matchStarted({row_, negative_ ? -calibrationPercent(row_) : calibrationPercent(row_), lowerLimit_,
                             upperLimit_, n_, in_.toleranceText(), fsStrict_, m_.text(Field::DisplayUnit),
                             in_.timesThousand()});
  for (int i = 1; i <= n_; ++i) {
    const Reading r = takeReading(i);
    if (r == Reading::Taken) continue;
    clear_ = true;
    s_.journal().matchEnded({result_, {}, {}, {}});
    return;
  }
  judgeTheAverages();
}

// Step 4, one reading.
MatchRun::Reading MatchRun::takeReading(int i) {
  m_.setText(Field::Counter, QStringLiteral("Rdg (%1 of %2) >").arg(i).arg(n_));
  const std::optional<QString> field = TakeReferenceReading(s_, negative_);
  if (!field) {
    end(MatchResult::Failed, s_.failure());
    return Reading::Failed;
  }
  const QString meterField = *field;
  setCaption(Field::RowFlow, meterField);
  if (in_.timesThousand()) setCaption(Field::RowFlow, timesThousand(caption(Field::RowFlow)));

  const double flow = num::LeadingNumber(caption(Field::RowFlow));
  f_ += flow;
  // Divide first, then scale, then floor (toward minus infinity).
  const double y = num::Floor((flow / num::LeadingNumber(m_.text(Field::DisplayHigh))) * kFullScaleBits);
  setCaption(Field::RowY, num::General(y));
  sy_ += num::LeadingNumber(caption(Field::RowY));

  s_.lastReply = s_.exchange(s_.transmitter(), tx::MeasureCommand(), 2, 2);
  if (s_.lastReply == kBadCommsReading) {
    end(MatchResult::Failed, s_.failure());
    return Reading::Failed;
  }
  const QDateTime time = QDateTime::currentDateTimeUtc();
  const std::optional<double> xBits = tx::MeasuredXBits(s_.lastReply);
  if (!xBits) {
    // A corrupt reply must not be averaged into a point.
    s_.tell(corruptMeasurementText(s_.lastReply), QStringLiteral("BAD 7K4 READING!"));
    s_.lastReply = kBadCommsReading;
    end(MatchResult::Failed, journal::Outcome::BadReply);
    return Reading::Failed;
  }
  setCaption(Field::RowX, num::General(*xBits));
  sx_ += num::LeadingNumber(caption(Field::RowX));
  s_.journal().readingTaken({i, time, meterField, flow, y, *xBits, s_.lastReply});

  if (s_.abortRequested) {
    s_.tell(QStringLiteral("Aborting Readings. "), QStringLiteral("RUN ABORTED!"));
    s_.abortRequested = false;
    s_.lastReply = kBadCommsReading;
    end(MatchResult::Aborted, journal::Outcome::Aborted);
    return Reading::Aborted;
  }
  return Reading::Taken;
}

// Steps 5 and 6. Both limits inclusive, by magnitude on either side; X bits
// of zero pass on both sides.
void MatchRun::judgeTheAverages() {
  setCaption(Field::RowFlow, num::General(f_ / n_));
  setCaption(Field::RowY, num::General(num::Floor(sy_ / n_)));
  setCaption(Field::RowX, num::General(num::Floor(sx_ / n_)));
  const journal::MatchEnd averages{MatchResult::Accepted, caption(Field::RowFlow), caption(Field::RowY),
                                   caption(Field::RowX)};

  const std::optional<double> a = num::StrictNumber(caption(Field::RowFlow));
  const std::optional<double> x = num::StrictNumber(caption(Field::RowX));
  const bool outside = !a || !x || std::fabs(lowerLimit_) > std::fabs(*a) || std::fabs(*a) > std::fabs(upperLimit_);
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
  s_.journal().matchEnded(averages);
  writeThePoint();
}

// Step 6, an accepted point: into the grid first, then into the
// transmitter. The values it replaces are held first; a write that is not
// answered stops the point's writes, and every register of the point is
// read back so the grid shows what the transmitter holds.
void MatchRun::writeThePoint() {
  const QString X = caption(Field::RowX);
  const QString Y = caption(Field::RowY);
  QList<std::pair<int, QString>> writes;  // register, value
  // The negative side of the table holds magnitudes.
  writes << std::pair{tx::RowXRegister(row_), negative_ ? magnitude(X) : X}
         << std::pair{tx::RowYRegister(row_), negative_ ? magnitude(Y) : Y};
  // The LHZ scale has no negative flows: the negative half of the table
  // mirrors the positive points.
  if (!negative_ && in_.lhzScale())
    writes << std::pair{tx::RowXRegister(row_ + tx::kTablePoints), X}
           << std::pair{tx::RowYRegister(row_ + tx::kTablePoints), Y};
  QList<int> registers;
  for (const auto& [reg, value] : writes) {
    registers << reg;
    m_.setText(Field::Table, magnitude(value), tx::TableIndex(reg));
  }
  CheckedWrites group(s_, run_,
                      QStringLiteral("Match the point again, or restore the table from the Calibration Record tab."));
  group.holdCopy(registers);
  // The replies are not kept.
  const QString reply = s_.lastReply;
  bool answered = true;
  for (const auto& [reg, value] : writes)
    if (!(answered = group.write(reg, value))) break;
  if (answered) group.saveAndCommit();
  s_.lastReply = reply;
  group.check(registers);
}

// Step 7, for a run that got past the prompt.
void MatchRun::finish() {
  if (clear_) m_.clearRow(row_);
  // An ABORT pressed during an exchange that then failed belonged to this
  // run; it must not end the next one after its first reading.
  s_.abortRequested = false;
  m_.showMatchRun(-1);
}

}  // namespace

void Abort(Station& s) {
  // No guard: it has to reach the run that is waiting in an exchange. The
  // run tests the flag after each reading.
  s.abortRequested = true;
}

void MatchPoint(Station& s, int row) {
  if (row < 0 || row > 9) return;
  Station::Run run(s, journal::Operation::PointMatch);
  if (!run) return;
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
