/*
 * Condenses a session's recorded operations into one result for each of the ten table rows. For a
 * row it picks the run that counts, reads its decision and statistics, and sets the values found
 * and left in the transmitter beside them. A passed point is then checked against the operations
 * after its run, since a later write to its registers means the match no longer describes what is
 * there. Results point into the session, which must outlive them.
 */
#include "record/report/PointResults.h"

#include "link/RegisterTable.h"
#include "record/report/Holdings.h"
#include "record/report/Quantities.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// The last accepted run wins, even over later runs that failed; without one, the last run of
// whatever outcome. `runs` counts them all: aborted, accepted, failed gives the accepted run and
// 3. Null when the row was never matched.
const store::OperationRecord* chosenRun(const store::SessionRecord& session, int row, int& runs) {
  const store::OperationRecord* last = nullptr;
  const store::OperationRecord* accepted = nullptr;
  runs = 0;
  for (const store::OperationRecord& op : session.operations) {
    if (op.kind != core::journal::Operation::PointMatch || !op.match || op.match->setup.row != row) continue;
    ++runs;
    last = &op;
    if (op.match->end && op.match->end->result == core::journal::MatchResult::Accepted) accepted = &op;
  }
  return accepted ? accepted : last;
}

// A run without an end record was cut off before it could finish. Refusals count as a failed point
// like the rejections, while an abort and a lost reply stay apart because they judge nothing.
Decision decisionOf(const store::MatchRun& run) {
  if (!run.end) return Decision::Interrupted;
  switch (run.end->result) {
    case core::journal::MatchResult::Accepted:
      return Decision::Pass;
    case core::journal::MatchResult::RejectedOutsideWindow:
    case core::journal::MatchResult::RejectedWrongSign:
    case core::journal::MatchResult::RefusedCrossing:
    case core::journal::MatchResult::RefusedUnconfirmed:
      return Decision::Fail;
    case core::journal::MatchResult::Aborted:
      return Decision::Aborted;
    case core::journal::MatchResult::Failed:
      return Decision::NoReply;
  }
  return Decision::Interrupted;
}

// The value the run wrote to `reg`: as its read-back names it (sent, or
// not reached), or as its answered writes kept it.
std::optional<WrittenValue> written(const store::OperationRecord& op, int reg) {
  const std::optional<QString> answered = op.written ? op.written->value(reg) : std::nullopt;
  // A read-back's sent value is preferred over the answered write; the flag then tells whether an
  // answered write of the register exists as well.
  for (const auto& rb : op.readBacks)
    if (rb.reg == reg && !rb.sent.isEmpty()) return WrittenValue{rb.sent, answered.has_value()};
  if (answered) return WrittenValue{*answered, true};
  return std::nullopt;
}

// The caller must have checked op.match and set p.row and p.percent first: the nominal value and
// the registers are derived from them.
void fillFromRun(const store::OperationRecord& op, PointResult& p) {
  const store::MatchRun& run = *op.match;
  const core::journal::MatchSetup& setup = run.setup;
  p.decision = decisionOf(run);
  p.windowLow = setup.lowerLimit;
  p.windowHigh = setup.upperLimit;
  p.tolerance = setup.tolerance;
  p.units = setup.units;
  p.unsteady = run.unsteady;
  // Full scale 200 at 20 % gives a nominal of 40. A full scale of zero was not recorded as usable,
  // so the nominal stays unset.
  if (setup.fullScale != 0) p.nominal = setup.fullScale * p.percent / 100.0;
  // The number of recorded readings stands only until statistics exist; then their own count
  // replaces it, so that it matches the mean and deviation shown.
  p.readings = int(run.readings.size());
  if (run.stats && run.stats->count > 0) {
    p.readings = run.stats->count;
    p.mean = run.stats->mean;
    p.flowDecimals = quantities::flowDecimals(run);
    p.stdDev = run.stats->stdDev;
    p.errorPercentFs = runErrorPercentFs(run);
  }
  p.xWritten = written(op, LinearTable::xRegister(p.row));
  p.yWritten = written(op, LinearTable::yRegister(p.row));
}

}  // namespace

// The mean's distance from nominal as a percentage of full scale, not of reading: full scale 200
// and a row at 20 % give a nominal of 40, so a mean of 40.5 is an error of 0.25. None without
// counted readings, or with a full scale of zero, which would divide by zero.
std::optional<double> runErrorPercentFs(const store::MatchRun& run) {
  if (!run.stats || run.stats->count <= 0 || run.setup.fullScale == 0) return std::nullopt;
  const double nominal = run.setup.fullScale * LinearTable::rowPercent(run.setup.row) / 100.0;
  return (run.stats->mean - nominal) / run.setup.fullScale * 100.0;
}

// None for a missing snapshot, an index outside the table, a register the snapshot lacks or a text
// that doesn't decode to a number.
std::optional<double> tableValue(const std::optional<core::journal::TransmitterSnapshot>& s, int index) {
  if (!s || index < 0 || index >= LinearTable::kSize) return std::nullopt;
  const int reg = LinearTable::registerAt(index);
  const std::optional<QString> v = s->value(reg);
  return v ? comms::tx::Decode(reg, *v).value : std::nullopt;
}

// Judges one run by itself: the label and the found and left values stay unset, and Replaced can't
// result because later operations are not looked at. An operation without a match gives a default
// result.
PointResult runResult(const store::OperationRecord& op) {
  PointResult p;
  if (!op.match) return p;
  p.row = op.match->setup.row;
  p.percent = LinearTable::rowPercent(p.row);
  p.runs = 1;
  fillFromRun(op, p);
  return p;
}

QString decisionText(Decision d) {
  switch (d) {
    case Decision::NotMatched:
      return QStringLiteral("not matched");
    case Decision::Pass:
      return QStringLiteral("PASS");
    case Decision::Fail:
      return QStringLiteral("FAIL");
    case Decision::Aborted:
      return QStringLiteral("aborted");
    case Decision::NoReply:
      return QStringLiteral("no reply");
    case Decision::Interrupted:
      return QStringLiteral("interrupted");
    case Decision::Replaced:
      return QStringLiteral("replaced");
  }
  return QString();
}

const store::OperationRecord* resultRun(const store::SessionRecord& session, int row) {
  int runs = 0;
  return chosenRun(session, row, runs);
}

// Looks at the same two sources as written(). A value that was sent but not answered counts too,
// since the register may have changed all the same.
bool wroteRegister(const store::OperationRecord& op, int reg) {
  if (op.written && op.written->value(reg)) return true;
  for (const auto& rb : op.readBacks)
    if (rb.reg == reg && !rb.sent.isEmpty()) return true;
  return false;
}

std::array<PointResult, 10> pointResults(const store::SessionRecord& session) {
  const Holdings held = transmitterHolds(session);
  std::array<PointResult, 10> points;
  for (int row = 0; row < 10; ++row) {
    PointResult& p = points[size_t(row)];
    p.row = row;
    p.percent = LinearTable::rowPercent(row);
    p.label = LinearTable::rowCaption(row);
    const int xReg = LinearTable::xRegister(row), yReg = LinearTable::yRegister(row);
    p.xIndex = LinearTable::indexOf(xReg);
    p.yIndex = LinearTable::indexOf(yReg);
    p.foundX = tableValue(session.asFound, p.xIndex);
    p.foundY = tableValue(session.asFound, p.yIndex);
    p.leftX = held.number(xReg);
    p.leftY = held.number(yReg);
    // One unconfirmed register of the pair is enough to mark the whole point.
    p.leftWritten = held.unconfirmed(xReg) || held.unconfirmed(yReg);
    // The last run whatever its outcome, which can differ from the chosen one: after an accepted
    // run and then an aborted one, lastRun is the aborted one.
    for (const store::OperationRecord& op : session.operations)
      if (op.match && op.match->setup.row == row) p.lastRun = &*op.match;
    if (p.lastRun) p.lastRunErrorPercentFs = runErrorPercentFs(*p.lastRun);
    const store::OperationRecord* op = chosenRun(session, row, p.runs);
    // A row without a run keeps its default decision, but the found and left values are already
    // filled in.
    if (!op) continue;
    fillFromRun(*op, p);
    // Only a pass can be replaced. `op` points into session.operations, so op + 1 is the operation
    // recorded next.
    if (p.decision != Decision::Pass) continue;
    // A later write of the point's registers leaves something else there.
    for (const store::OperationRecord* later = op + 1; later < session.operations.data() + session.operations.size();
         ++later)
      if (wroteRegister(*later, LinearTable::xRegister(row)) || wroteRegister(*later, LinearTable::yRegister(row))) {
        p.decision = Decision::Replaced;
        // The search stops at the first later write, so this names the operation that ended the
        // match, not the last one to touch the registers.
        p.replacedBy = later;
        break;
      }
  }
  return points;
}

std::array<std::optional<QString>, 10> acceptedXBits(const store::SessionRecord& session) {
  const Holdings held = transmitterHolds(session);
  std::array<std::optional<QString>, 10> x;
  for (const PointResult& p : pointResults(session)) {
    // Only what a match of the point left: a value a later Reset or Restore
    // put there (a replaced point) is no result of it.
    if (p.decision != Decision::Pass) continue;
    // Taken from what the transmitter holds at the end, not from the run's own record; when that
    // is unknown the entry stays empty.
    if (const std::optional<QString> v = held.value(LinearTable::xRegister(p.row))) x[size_t(p.row)] = v->trimmed();
  }
  return x;
}

}  // namespace record::report
