/*
 * Gathers the inputs of the uncertainty budget from one verification run and its session, and
 * passes them to errorStatement. The decision and the per-point statements both go through
 * verificationStatement, so the same run gives the same outcome in each.
 */
#include "record/report/VerificationBudget.h"

#include <cmath>

#include "record/report/VerificationStage.h"
#include "record/store/SessionRecord.h"

namespace record::report {

std::optional<ErrorStatement> verificationStatement(const store::VerificationRun& run, const store::SessionInfo& info) {
  if (!run.result || run.readings.empty()) return std::nullopt;
  const store::VerificationResult& r = *run.result;
  const core::journal::MatchSetup& point = run.setup.point;
  RunBudgetInputs in;
  in.unit = point.units;
  in.referenceMean = r.referenceMean;
  // The pair errors are in percent of full scale and the budget takes them in the unit of the
  // point: 0.5 % of 1500 becomes 7.5.
  for (double e : r.pairErrorsFs) in.differences.push_back(e * r.fullScale / 100.0);
  std::vector<QString> fields;
  double x = 0;
  for (const store::VerificationReading& v : run.readings) {
    fields.push_back(v.reading.meterField);
    x += v.reading.xBits;
  }
  in.referenceDigit = referenceDigit(fields, point.timesThousand);
  // One X bit at the run's mean X bits, away from zero, through the table
  // the indication was computed with.
  core::journal::Reading at = run.readings.front().reading;
  // X bits of 100, 101 and 101 have a mean of 100.67, so the step is taken from 101 to 102; at
  // -101 it goes to -102, and at 0 it goes to 1.
  at.xBits = std::round(x / double(run.readings.size()));
  core::journal::Reading next = at;
  next.xBits += at.xBits < 0 ? -1 : 1;
  const std::optional<double> a = store::indicationOf(run.setup, at);
  const std::optional<double> b = store::indicationOf(run.setup, next);
  // If either indication cannot be computed, transmitterStep keeps its default.
  if (a && b) in.transmitterStep = std::fabs(*b - *a);
  in.reference = info.reference;
  in.referenceMissing = store::missingReferenceData(info.reference, info.identity.meterSerial, info.identity.meterDue);
  in.yearsSinceReferenceCalibration = driftYears(info);
  in.referenceOverdue = referenceOverdue(info);
  return errorStatement(in, r.errorFs, r.mpe, r.fullScale, info.lab.rule);
}

std::optional<metrology::Conformity> verificationDecision(const store::VerificationRun& run, const store::SessionInfo& info) {
  const std::optional<ErrorStatement> e = verificationStatement(run, info);
  return e ? e->decision : std::nullopt;
}

PointConformity pointConformity(const store::SessionRecord& session, int row) {
  PointConformity p;
  // The run pointers refer into the session, which must outlive the result. A stage without a
  // completed run keeps a null pointer and no statement.
  p.asFoundRun = latestVerification(session, row, false);
  p.asLeftRun = latestVerification(session, row, true);
  if (p.asFoundRun) p.asFound = verificationStatement(*p.asFoundRun, session.info);
  if (p.asLeftRun) p.asLeft = verificationStatement(*p.asLeftRun, session.info);
  return p;
}

}  // namespace record::report
