/*
 * Turns recorded readings into an uncertainty budget and, from it, a U, a conformity decision or
 * the N a target needs. Match readings go through matchBudgetInputs to runBudget, which works in
 * flow units; the callers then scale U to % of full scale. An empty expanded U is how a budget
 * says that something is missing, and the callers test for it before they use it.
 */
#include "record/report/RunBudget.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "metrology/Statistics.h"
#include "record/report/PointResults.h"

namespace record::report {

using namespace metrology;

Budget runBudget(const RunBudgetInputs& in) {
  Budget b;
  b.unit = in.unit;
  const store::ReferenceData& ref = in.reference;
  // The reference's optional fields are dereferenced below on the strength of this list alone, so
  // whoever fills the inputs must name in it any of percentOfReading, offset and k that is absent.
  const bool refComplete = in.referenceMissing.isEmpty();
  const double c = in.referenceSensitivity;
  if (refComplete) {
    // A mean of 300 with 0.5 % of reading and an offset of 0.1 gives 1.5 + 0.1 = 1.6, which is
    // divided by k to become a standard uncertainty.
    const double expanded = std::fabs(in.referenceMean) * *ref.percentOfReading / 100.0 + *ref.offset;
    b.components.push_back(normalComponent(QStringLiteral("Reference meter, its calibration"), expanded, *ref.k, c));
  } else {
    b.notes << QStringLiteral("The reference's data is missing (%1): no expanded uncertainty is given.")
                   .arg(in.referenceMissing.join(QStringLiteral(", ")));
  }
  if (in.referenceDigit)
    b.components.push_back(
        rectangularComponent(QStringLiteral("Reference meter, resolution (half a digit)"), *in.referenceDigit / 2, c));
  else
    b.notes << QStringLiteral("The reference's resolution is not known from its replies.");
  // Half a step, as for the reference's digit (GUM F.2.2.1).
  if (in.transmitterStep)
    b.components.push_back(rectangularComponent(QStringLiteral("Transmitter, resolution (half an X bit)"),
                                                *in.transmitterStep / 2, 1));
  else
    b.notes << QStringLiteral("The transmitter's resolution is not known (no X bits).");
  // readingsFor changes only the N that the scatter is averaged over; s still comes from the
  // differences at hand. With s = 0.3, N = 9 gives 0.1 and N = 36 gives 0.05.
  const int n = in.readingsFor.value_or(int(in.differences.size()));
  // The count of differences is tested as well because readingsFor may promise many readings while
  // there are no pairs to take s from, as when the mean X bits are zero.
  const bool repeatability = n >= kMinTypeAReadings && in.differences.size() >= 2;
  if (repeatability)
    b.components.push_back(typeAComponent(QStringLiteral("Repeatability of the pairs"),
                                          sampleStdDev(in.differences).value_or(0), n, 1));
  else
    b.notes << QStringLiteral(
                   "N = %1: one reading says nothing of the scatter of the readings, so there is no Type A term "
                   "for repeatability and no expanded uncertainty; take at least %2 readings.")
                   .arg(n)
                   .arg(kMinTypeAReadings);
  // A calibration dated on or after the day counted to gives zero or negative years, and then no
  // drift term is added.
  if (refComplete && ref.driftPercentPerYear && in.yearsSinceReferenceCalibration &&
      *in.yearsSinceReferenceCalibration > 0) {
    // A mean of 300 drifting 0.1 % a year for half a year may be off by 0.15.
    const double drift =
        std::fabs(in.referenceMean) * *ref.driftPercentPerYear / 100.0 * *in.yearsSinceReferenceCalibration;
    b.components.push_back(rectangularComponent(QStringLiteral("Reference meter, drift since its calibration"),
                                                std::fabs(drift), c));
  }
  // Skipping this step leaves the components and notes in place but no U, so a partial sum is
  // never given as the whole uncertainty.
  if (refComplete && repeatability) combine(b);
  return b;
}

std::optional<double> referenceDigit(const std::vector<QString>& fields, bool timesThousand) {
  // All parts of the pattern are optional, so it also matches nothing at all; the search for a
  // digit below is what rejects empty or non-numeric fields.
  static const QRegularExpression number(QStringLiteral("[-+]?\\d*(?:\\.(\\d*))?"));
  std::optional<double> coarsest;
  for (const QString& f : fields) {
    const auto m = number.match(f.trimmed());
    if (!m.hasMatch() || !m.captured(0).contains(QRegularExpression(QStringLiteral("\\d")))) continue;
    // The count of characters after the point gives the digit: "300.05" gives 0.01, "300.1" gives
    // 0.1 and "300" gives 1. Of these the largest is kept.
    const double digit = std::pow(10.0, -double(m.captured(1).size()));
    if (!coarsest || digit > *coarsest) coarsest = digit;
  }
  if (coarsest && timesThousand) *coarsest *= 1000;
  return coarsest;
}

std::optional<double> yearsSince(const std::optional<QDate>& calibrated, const QDate& day) {
  if (!calibrated || !calibrated->isValid() || !day.isValid()) return std::nullopt;
  // Negative when the calibration date is after the day; runBudget leaves such a drift out.
  return double(calibrated->daysTo(day)) / 365.25;
}

// The date is taken at the session's own offset, not the computer's: a start at 23:30 UTC with an
// offset of 3600 seconds belongs to the next day.
QDate sessionDay(const store::SessionInfo& info) { return info.start.toOffsetFromUtc(info.utcOffsetSeconds).date(); }

bool referenceOverdue(const store::SessionInfo& info) {
  const std::optional<QDate>& due = info.identity.meterDue;
  // Either the recorded flag or the date is enough. The due date itself still counts as in time,
  // since only an earlier date is overdue.
  return info.identity.meterOverdue || (due && due->isValid() && *due < sessionDay(info));
}

std::optional<double> driftYears(const store::SessionInfo& info) {
  QDate until = sessionDay(info);
  if (const std::optional<QDate>& due = info.identity.meterDue; due && due->isValid() && *due < until) until = *due;
  return yearsSince(info.reference.calibrated, until);
}

namespace {

// Needs at least one reading, for the means divide by the count; both callers turn an empty run
// away first.
RunBudgetInputs matchBudgetInputs(const store::MatchRun& run, const store::SessionInfo& info) {
  double flow = 0, x = 0;
  std::vector<QString> fields;
  for (const store::RecordedReading& r : run.readings) {
    flow += r.flow;
    x += r.xBits;
    fields.push_back(r.meterField);
  }
  const double n = double(run.readings.size());
  flow /= n;
  x /= n;
  RunBudgetInputs in;
  in.unit = run.setup.units;
  in.referenceMean = flow;
  in.referenceSensitivity = 1;
  in.referenceDigit = referenceDigit(fields, run.setup.timesThousand);
  // With mean X bits of zero there is no worth of a bit: the step and the differences stay empty,
  // and runBudget notes both and gives no U.
  if (x != 0) {
    const double perBit = flow / x;
    in.transmitterStep = std::fabs(perBit);
    // Because the worth of a bit comes from the same means, the differences sum to zero and carry
    // only scatter, not an offset. Flows of 299 and 301 at 1000 X bits each give 0.3 a bit and
    // differences of +1 and -1.
    for (const store::RecordedReading& r : run.readings) in.differences.push_back(r.xBits * perBit - r.flow);
  }
  in.reference = info.reference;
  in.referenceMissing = store::missingReferenceData(info.reference, info.identity.meterSerial, info.identity.meterDue);
  in.yearsSinceReferenceCalibration = driftYears(info);
  in.referenceOverdue = referenceOverdue(info);
  return in;
}

}  // namespace

std::optional<MatchBudget> matchRunBudget(const store::MatchRun& run, const store::SessionInfo& info) {
  if (run.readings.empty()) return std::nullopt;
  MatchBudget m;
  m.budget = runBudget(matchBudgetInputs(run, info));
  m.fullScale = run.setup.fullScale;
  if (m.budget.expanded && run.setup.fullScale != 0) {
    // The absolute full scale keeps U positive on a negative range. A U of 0.5 at 500 is 0.1 %, or
    // a thousandth of kFullScaleBits.
    m.expandedPercentFs = *m.budget.expanded / std::fabs(run.setup.fullScale) * 100.0;
    m.expandedYBits = *m.budget.expanded / std::fabs(run.setup.fullScale) * comms::tx::LinearTable::kFullScaleBits;
  }
  return m;
}

ReadingsForTarget readingsForTarget(const store::MatchRun& soFar, const store::SessionInfo& info, double targetFs,
                                    int largestN) {
  ReadingsForTarget out;
  const double fullScale = std::fabs(soFar.setup.fullScale);
  if (soFar.readings.size() < 2 || fullScale == 0) {
    out.why = QStringLiteral("Too few readings to estimate the scatter.");
    return out;
  }
  // The inputs are built once, and the loop changes only readingsFor, so the mean and the scatter
  // are the same for every N tried.
  RunBudgetInputs in = matchBudgetInputs(soFar, info);
  const int from = std::max<int>(int(soFar.readings.size()), metrology::kMinTypeAReadings);
  // Counting upwards makes the first hit the smallest N. The bound is never below the start, so
  // the loop runs at least once: with 20 readings taken and a largestN of 10, just 20 is tried.
  for (int n = from; n <= std::max(from, largestN); ++n) {
    in.readingsFor = n;
    const metrology::Budget b = runBudget(in);
    // What is missing here does not come with a larger N, so the search ends at once with the
    // budget's notes as the reason.
    if (!b.expanded) {
      out.why = QStringLiteral("The budget gives no U: ") + b.notes.join(QLatin1Char(' '));
      return out;
    }
    const double u = *b.expanded / fullScale * 100.0;
    if (n == std::max(from, largestN)) out.atLargestFs = u;
    if (u <= targetFs) {
      out.n = n;
      return out;
    }
  }
  // Reached only after the last N was tried and missed the target, so atLargestFs is set and can
  // be dereferenced.
  out.why = QStringLiteral("With this flow's scatter even %1 readings give U = %2 % of full scale, above the target %3 %.")
                .arg(std::max(from, largestN))
                .arg(QString::number(*out.atLargestFs, 'g', 3), QString::number(targetFs, 'g', 3));
  return out;
}

ErrorStatement errorStatement(RunBudgetInputs in, double errorFs, double mpe, double fullScale,
                              metrology::DecisionRule rule) {
  // The error is indicated less reference, so it falls as the reference rises. The inputs are
  // taken by value, and the caller's copy keeps its sign.
  in.referenceSensitivity = -1;
  ErrorStatement e;
  e.budget = runBudget(in);
  e.errorFs = errorFs;
  e.mpe = mpe;
  if (e.budget.expanded && fullScale != 0) {
    e.expandedFs = *e.budget.expanded / std::fabs(fullScale) * 100.0;
    e.tur = metrology::testUncertaintyRatio(mpe, *e.expandedFs);
    e.lowTur = e.tur && *e.tur < metrology::kMinimumTur;
  }
  // This test comes first so that an overdue reference stops the decision under both rules,
  // although U and the TUR above are still given.
  if (in.referenceOverdue)
    e.noDecision = QStringLiteral("the reference meter was past its calibration due date on the day");
  else if (e.expandedFs)
    e.decision = metrology::decide(rule, errorFs, *e.expandedFs, mpe);
  else if (rule == metrology::DecisionRule::Simple)
    e.decision = metrology::decide(rule, errorFs, 0, mpe);  // U takes no part in it
  else if (!in.referenceMissing.isEmpty())
    e.noDecision = QStringLiteral("the reference's data is missing, so there is no U");
  else
    e.noDecision = QStringLiteral("there is no U: ") + e.budget.notes.join(QLatin1Char(' '));
  return e;
}

std::optional<TargetOutcome> targetOutcome(const store::MatchRun& run, const store::SessionInfo& info) {
  // A run with a chosen N has no target, which is different from a target that was missed.
  if (!run.setup.targetUFs) return std::nullopt;
  TargetOutcome t;
  t.targetFs = *run.setup.targetUFs;
  t.taken = int(run.readings.size());
  if (const std::optional<MatchBudget> b = matchRunBudget(run, info)) t.expandedFs = b->expandedPercentFs;
  // Without a U the target counts as not met.
  t.met = t.expandedFs && *t.expandedFs <= t.targetFs;
  return t;
}

// The figures are rounded for the text only, while met was settled on the full values: a U of
// 0.05004 against 0.05 prints as 0.05 and still reads as not reached.
QString targetText(const TargetOutcome& t) {
  const QString u = t.expandedFs ? QStringLiteral("U = %1 % FS").arg(QString::number(*t.expandedFs, 'g', 3))
                                 : QStringLiteral("no U");
  return QStringLiteral("N = %1 for a target U of %2 % FS: %3, %4")
      .arg(t.taken)
      .arg(QString::number(t.targetFs, 'g', 3), u,
           t.met ? QStringLiteral("reached") : QStringLiteral("not reached within the most readings the list allows"));
}

std::optional<MatchBudget> pointBudget(const store::SessionRecord& session, int row) {
  // This is the last accepted run if there is one, so the budget may belong to an earlier run than
  // the point's latest.
  const store::OperationRecord* op = resultRun(session, row);
  if (!op || !op->match) return std::nullopt;
  return matchRunBudget(*op->match, session.info);
}

}  // namespace record::report
