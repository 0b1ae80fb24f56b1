/*
 * Condenses a session's point-match runs into one result for each of ten rows. pointResults sets
 * the row and its percent, lets chosenRun pick the run that counts and has fillFromRun copy its
 * limits, statistics and written registers. resultRun and acceptedXBits rest on the same choice,
 * so they agree with the table.
 */
#include "record/PointResults.h"

#include "link/TransmitterCommands.h"

namespace record {

namespace {

// The last accepted run wins, even over later ones; without one, the last run counts. Rejected,
// accepted, aborted gives runs = 3 and the second run. The pointer leads into session and is null
// when the row was never run.
const OperationRecord* chosenRun(const SessionRecord& session, int row, int& runs) {
  const OperationRecord* last = nullptr;
  const OperationRecord* accepted = nullptr;
  runs = 0;
  for (const OperationRecord& op : session.operations) {
    if (op.kind != journal::Operation::PointMatch || !op.match || op.match->setup.row != row) continue;
    ++runs;
    last = &op;
    if (op.match->end && op.match->end->result == journal::MatchResult::Accepted) accepted = &op;
  }
  return accepted ? accepted : last;
}

Decision decisionOf(const MatchRun& run) {
  if (!run.end) return Decision::Interrupted;
  switch (run.end->result) {
    case journal::MatchResult::Accepted:
      return Decision::Pass;
    case journal::MatchResult::RejectedOutsideWindow:
    case journal::MatchResult::RejectedWrongSign:
      return Decision::Fail;
    case journal::MatchResult::Aborted:
      return Decision::Aborted;
    case journal::MatchResult::Failed:
      return Decision::NoReply;
  }
  return Decision::Interrupted;
}

// The value of the first "!SE <reg> <value>" the run sent to `reg`.
std::optional<WrittenValue> written(const OperationRecord& op, int reg) {
  // The closing blank keeps a longer register number with the same beginning from matching.
  const QString prefix = QStringLiteral("!SE ") + tx::RegisterNumber(reg) + QLatin1Char(' ');
  for (const journal::CommandSent& c : op.commands) {
    if (!c.command.startsWith(prefix)) continue;
    return WrittenValue{c.command.mid(prefix.size()).trimmed(), c.answered};
  }
  return std::nullopt;
}

// Needs op.match, which chosenRun has checked, and p.row and p.percent, which pointResults sets
// beforehand.
void fillFromRun(const OperationRecord& op, PointResult& p) {
  const MatchRun& run = *op.match;
  const journal::MatchSetup& setup = run.setup;
  p.decision = decisionOf(run);
  p.windowLow = setup.lowerLimit;
  p.windowHigh = setup.upperLimit;
  p.tolerance = setup.tolerance;
  p.units = setup.units;
  p.unsteady = run.unsteady;
  // Full scale 250 at 60 percent gives 150; a mean of 150.5 is then an error of 0.2 percent of
  // full scale. With a full scale of 0, nominal stays empty, which also prevents the division by
  // zero below.
  if (setup.fullScale != 0) p.nominal = setup.fullScale * p.percent / 100.0;
  p.readings = int(run.readings.size());
  if (run.stats && run.stats->count > 0) {
    p.readings = run.stats->count;
    p.mean = run.stats->mean;
    p.stdDev = run.stats->stdDev;
    if (p.nominal) p.errorPercentFs = (run.stats->mean - *p.nominal) / setup.fullScale * 100.0;
  }
  // Rows 0 to 4 are the positive points and 5 to 9 the negative ones, each with its own run of
  // registers: row 7 uses the negative bases plus 2.
  const bool positive = p.row < 5;
  const int k = positive ? p.row : p.row - 5;
  p.xWritten = written(op, (positive ? tx::kRegPositiveX : tx::kRegNegativeX) + k);
  p.yWritten = written(op, (positive ? tx::kRegPositiveY : tx::kRegNegativeY) + k);
}

}  // namespace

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
  }
  return QString();
}

const OperationRecord* resultRun(const SessionRecord& session, int row) {
  int runs = 0;
  return chosenRun(session, row, runs);
}

// Row 0 is 20 and row 4 is 100; row 5 is -20 and row 7 is -60.
int rowPercent(int row) { return row < 5 ? 20 * (row + 1) : -20 * (row - 4); }

std::array<PointResult, 10> pointResults(const SessionRecord& session) {
  std::array<PointResult, 10> points;
  for (int row = 0; row < 10; ++row) {
    PointResult& p = points[size_t(row)];
    p.row = row;
    p.percent = rowPercent(row);
    if (const OperationRecord* op = chosenRun(session, row, p.runs)) fillFromRun(*op, p);
  }
  return points;
}

// A row stays empty unless its chosen run passed and sent a value to its X register.
std::array<std::optional<QString>, 10> acceptedXBits(const SessionRecord& session) {
  std::array<std::optional<QString>, 10> x;
  for (const PointResult& p : pointResults(session))
    if (p.decision == Decision::Pass && p.xWritten) x[size_t(p.row)] = p.xWritten->value;
  return x;
}

}  // namespace record
