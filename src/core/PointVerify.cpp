// Verifying one calibration point, or the zero (the flow at rest, before
// ZERO 7K4 changes it): the transmitter's error measured with nothing
// written to it.
//
//   1 refused before anything is sent without a full scale, readings, a
//     tolerance or a permissible error
//   2 the table the indication is computed through: the one the session
//     knows the transmitter holds, its unknown registers read first;
//     refused when it gives no indication
//   3 the flow window of the point, and the operator sets the flow, as for
//     SET
//   4 N readings of both instruments, taken as a match takes them, each
//     shown with the flow the transmitter indicates for it
//   5 the run's end; what it found is the record's to work out
//     (record/store/Verification.h)
//
// Only "T" and "!M" go out, and "!VE" for a table not known: never a write,
// a save, a commit or a zero.

#include "common/Numbers.h"
#include "core/Inputs.h"
#include "core/Operations.h"
#include "core/PointReadings.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "core/TableHoldings.h"
#include "metrology/Indication.h"

namespace core {
namespace {

using Field = Model::Field;
using journal::VerificationEnd;

const QString kCannotVerify = QStringLiteral("CANNOT VERIFY!");

class VerifyRun {
 public:
  VerifyRun(Station& s, Station::Run& run, int row, const std::optional<journal::SeriesStep>& step)
      : s_(s), run_(run), row_(row), point_(s, run, row, {Field::VerifyCounter, Field::VerifyFlow, {}, {}}) {
    setup_.series = step;
  }

  bool refused();
  bool tableRefused();
  bool operatorSetsTheFlow(const QString& lead) { return point_.operatorSetsTheFlow(lead); }
  // True when every reading came.
  bool read();

 private:
  Station& s_;
  Station::Run& run_;
  const int row_;
  PointReadings point_;
  journal::VerificationSetup setup_;
  comms::tx::TableValues table_;
};

// Step 1.
bool VerifyRun::refused() {
  if (point_.refusedBeforeThePrompt(kCannotVerify, QStringLiteral("verifying"))) return true;
  const IInputs& in = s_.inputs();
  const double mpe = common::num::LeadingNumber(in.permissibleErrorText());
  if (in.permissibleErrorRow() >= 0 && mpe > 0) {
    setup_.permissibleError = in.permissibleErrorText();
    setup_.mpe = mpe;
    return false;
  }
  s_.tell(QStringLiteral("Please choose a Permissible Error (FSD) before verifying."), kCannotVerify);
  run_.setOutcome(journal::Outcome::Refused);
  return true;
}

// Step 2.
bool VerifyRun::tableRefused() {
  const int read = ReadTheUnknownTable(s_);
  if (read < 0) {
    run_.exchangeFailed();
    return true;
  }
  setup_.tableRead = read > 0;
  setup_.table = TableTheTransmitterHolds(s_);
  table_ = metrology::TableFromReplies(setup_.table);
  if (metrology::TableGivesIndication(table_)) return false;
  s_.tell(QStringLiteral(
              "The linearisation table the VKR7K4 holds gives no indicated flow: on a side, an entry is not a "
              "whole number or its X bits do not rise from 20 % to 100 %.\n\n"
              "Match the points, or reset the table, before verifying."),
          kCannotVerify);
  run_.setOutcome(journal::Outcome::BadReply);
  return true;
}

// Steps 4 and 5.
bool VerifyRun::read() {
  Model& m = s_.model();
  m.setText(Field::VerifyFlow, QString(), row_);
  m.setText(Field::VerifyIndicated, QString(), row_);
  m.showVerifyRun(row_);
  const int n = point_.fixTheReadings();
  if (n < 1) return false;  // the choice vanished while the prompt was shown
  setup_.point = point_.setup();
  s_.journal().verificationStarted(setup_);
  VerificationEnd end = VerificationEnd::Completed;
  const double fullScale = setup_.point.fullScale;
  while (point_.counted() < point_.readings() && end == VerificationEnd::Completed) {
    const PointReadings::Result r = point_.take(point_.counted() + 1);
    if (r == PointReadings::Result::Taken) {
      const std::optional<double> shown = metrology::IndicatedFlow(point_.last().xBits, table_, fullScale);
      m.setText(Field::VerifyIndicated, shown ? common::num::General(*shown) : QString(), row_);
    }
    if (r == PointReadings::Result::Aborted) end = VerificationEnd::Aborted;
    if (r == PointReadings::Result::Failed) end = VerificationEnd::Failed;
  }
  s_.journal().verificationEnded(end);
  return end == VerificationEnd::Completed;
}

}  // namespace

bool VerifyPoint(Station& s, int row, const std::optional<journal::SeriesStep>& step, const QString& lead) {
  if (row < 0 || row > comms::tx::LinearTable::kZeroRow) return false;
  Station::Run run(s, journal::Operation::Verify);
  if (!run || !SameTransmitter(s, run)) return false;
  VerifyRun verify(s, run, row, step);
  bool completed = false;
  if (!verify.refused() && !verify.tableRefused() && verify.operatorSetsTheFlow(lead)) {
    completed = verify.read();
    // An ABORT pressed during an exchange that then failed belonged to
    // this run.
    s.takeAbort();
  }
  s.model().showVerifyRun(-1);
  return completed;
}

}  // namespace core
