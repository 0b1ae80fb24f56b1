#pragma once
// The uncertainty budget of a run of readings, built from the record: the
// reference meter's calibration (U_ref / k, normal) and its resolution (half
// its last displayed digit, rectangular), the transmitter's resolution (half
// an X bit through the table, rectangular), the repeatability of the N
// (indicated - reference) pairs (Type A, s / sqrt N, nu = N - 1, from two
// readings on; a single reading gives no U) and, when given, the
// reference's drift since its calibration up to its due date (rectangular).
// All in the run's flow units.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "metrology/Budget.h"
#include "metrology/Conformity.h"
#include "record/store/SessionRecord.h"

namespace record::report {

struct RunBudgetInputs {
  QString unit;
  double referenceMean = 0;             // the reference's mean flow
  double referenceSensitivity = 1;      // +1: the measurand moves with the reference; -1: against it
  std::vector<double> differences;      // the N (indicated - reference) pairs, flow units
  std::optional<double> referenceDigit;   // the reference's last displayed digit, flow units
  std::optional<double> transmitterStep;  // one X bit through the table, flow units
  store::ReferenceData reference;
  QStringList referenceMissing;  // what of the reference's data is missing (no U then)
  // The drift allowance's years: from its calibration, never past its due
  // date (driftYears).
  std::optional<double> yearsSinceReferenceCalibration;
  // Past its due date on the day: no statement of conformity (U is given).
  bool referenceOverdue = false;
  // The Type A term as it would be for this many readings of the same s
  // (the estimate of the N a target needs); none: the differences' own N.
  std::optional<int> readingsFor;
};

// The budget; its U is empty while the reference's data is incomplete
// (notes say what is missing), and the components that can be evaluated
// are listed still.
metrology::Budget runBudget(const RunBudgetInputs& in);

// The last displayed digit of the reference's field texts (the coarsest of
// them), times 1000 for a run that scaled the readings so; none when no
// text holds a number.
std::optional<double> referenceDigit(const std::vector<QString>& fields, bool timesThousand);

// Years from the reference's calibration to the day of the session; none
// when its calibration date is unknown.
std::optional<double> yearsSince(const std::optional<QDate>& calibrated, const QDate& day);

// Whether the session's reference meter was past its calibration due date
// on the day of the session: its traceability is then not established.
bool referenceOverdue(const store::SessionInfo& info);
// The years a drift allowance covers: from the reference's calibration to
// the day of the session, but never past its due date (an allowance is no
// licence to extrapolate beyond the interval it was given for).
std::optional<double> driftYears(const store::SessionInfo& info);

// The budget of a match run for the point it writes: the flow the
// reference assigns to the run's mean X bits, whose Y bits the point
// writes. One X bit is worth the run's mean flow over its mean X bits; the
// pairs' differences are each reading's X bits at that worth less its flow.
// None for a run without readings.
struct MatchBudget {
  metrology::Budget budget;
  double fullScale = 0;
  // U in % of full scale and in Y bits (LinearTable::kFullScaleBits to full scale); empty with U.
  std::optional<double> expandedPercentFs;
  std::optional<double> expandedYBits;
};
std::optional<MatchBudget> matchRunBudget(const store::MatchRun& run, const store::SessionInfo& info);

// The N a match run needs for its point's U to be at most `targetFs` (% of
// full scale), estimated from its readings so far: the budget of the run
// with its scatter s as it stands, for N readings, the smallest N from the
// readings taken (at least three) up to `largestN` whose U reaches the
// target. No N when none does (`why` says so, with the U the largest gives,
// or what of the budget is missing).
struct ReadingsForTarget {
  std::optional<int> n;
  std::optional<double> atLargestFs;  // U with largestN readings, % of full scale
  QString why;                        // when there is no n
};
ReadingsForTarget readingsForTarget(const store::MatchRun& soFar, const store::SessionInfo& info, double targetFs,
                                    int largestN);

// A run whose readings were taken for a target U: the target, the N taken,
// the U of every reading taken (none: the budget gives none) and whether
// it meets the target. None for a run with a chosen N.
struct TargetOutcome {
  double targetFs = 0;
  int taken = 0;
  std::optional<double> expandedFs;
  bool met = false;
};
std::optional<TargetOutcome> targetOutcome(const store::MatchRun& run, const store::SessionInfo& info);
// The same in words: "N = 26 for a target U of 0.05 % FS: U = 0.048 % FS,
// reached", or "... not reached within the most the list allows".
QString targetText(const TargetOutcome& t);

// The budget of the run a point's result is taken from (see
// PointResults.h); none for a point never run.
std::optional<MatchBudget> pointBudget(const store::SessionRecord& session, int row);

// A measured error with its uncertainty and the statement of conformity
// under the lab's rule: the budget of the error (indicated - reference, so
// the reference's components enter with c = -1), U in % of full scale, the
// decision against the permissible error, and the TUR. No U, decision or
// TUR while the reference's data is incomplete.
struct ErrorStatement {
  metrology::Budget budget;
  double errorFs = 0;  // % of full scale
  double mpe = 0;      // % of full scale
  std::optional<double> expandedFs;
  std::optional<metrology::Conformity> decision;
  // Without a decision: why, in words ("the reference meter was past its
  // calibration due date on the day").
  QString noDecision;
  std::optional<double> tur;
  bool lowTur = false;  // TUR below metrology::kMinimumTur
};
// The statement of an error against the permissible error under `rule`:
// under simple acceptance the decision rests on the error alone, and is
// given also while U is unknown; guarded acceptance needs U. A reference
// past its due date gives no decision under either rule.
ErrorStatement errorStatement(RunBudgetInputs in, double errorFs, double mpe, double fullScale,
                              metrology::DecisionRule rule);

// The session's day (local to its start).
QDate sessionDay(const store::SessionInfo& info);

}  // namespace record::report
