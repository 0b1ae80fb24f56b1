/*
 * Works out the figures of a verification run from its reading pairs. indicationOf gives one
 * pair's indicated flow through the transmitter's table, and verificationResult averages the pairs
 * and judges the mean error. It uses the indications stored with the pairs and does not work them
 * out again.
 */
#include "record/store/Verification.h"

#include <cmath>

#include "metrology/Conformity.h"
#include "metrology/Indication.h"
#include "metrology/Statistics.h"
#include "metrology/VerificationError.h"

namespace record::store {

std::optional<double> indicationOf(const core::journal::VerificationSetup& setup, const core::journal::Reading& reading) {
  return metrology::IndicatedFlow(reading.xBits, metrology::TableFromReplies(setup.table), setup.point.fullScale);
}

std::optional<VerificationResult> verificationResult(const core::journal::VerificationSetup& setup,
                                                     const std::vector<VerificationReading>& readings,
                                                     std::optional<core::journal::VerificationEnd> end) {
  // The errors are divided by the full scale and the means by the count, so neither may be 0.
  if (end != core::journal::VerificationEnd::Completed || readings.empty() || setup.point.fullScale == 0)
    return std::nullopt;
  VerificationResult r;
  r.count = int(readings.size());
  r.fullScale = setup.point.fullScale;
  r.mpe = setup.mpe;
  double reference = 0, indicated = 0;
  for (const VerificationReading& p : readings) {
    // One pair without an indication leaves the whole run without a result; a mean over the others
    // would pass for a complete run.
    if (!p.indicated) return std::nullopt;
    reference += p.reading.flow;
    indicated += *p.indicated;
    r.pairErrorsFs.push_back(metrology::errorPercentFs(*p.indicated, p.reading.flow, r.fullScale));
  }
  r.referenceMean = reference / r.count;
  r.indicatedMean = indicated / r.count;
  double sum = 0;
  for (double e : r.pairErrorsFs) sum += e;
  // At full scale 100, with references 50 and 50 and indications 50.2 and 50.4, the pair errors
  // are 0.2 and 0.4 and errorFs is 0.3; errorReading is 100 * 0.3 / 50 = 0.6.
  r.errorFs = sum / r.count;
  // Dividing by the magnitude keeps the sign of the error at a negative mean: -49 against -50
  // gives +2, not -2.
  if (r.referenceMean != 0)
    r.errorReading = 100.0 * (r.indicatedMean - r.referenceMean) / std::fabs(r.referenceMean);
  r.stdDev = metrology::sampleStdDev(r.pairErrorsFs);
  if (r.stdDev) r.stdError = metrology::standardError(*r.stdDev, r.count);
  // The record keeps PASS or FAIL by the error alone (simple acceptance),
  // whatever the lab's rule; the reports state the decision under that.
  r.pass = metrology::decide(metrology::DecisionRule::Simple, r.errorFs, 0, r.mpe) == metrology::Conformity::Pass;
  return r;
}

}  // namespace record::store
