#include "record/store/Verification.h"

#include <algorithm>
#include <cmath>

#include "link/Indication.h"

namespace record::store {

std::optional<double> indicationOf(const core::journal::VerificationSetup& setup, const core::journal::Reading& reading) {
  return comms::tx::IndicatedFlow(reading.xBits, comms::tx::TableFromReplies(setup.table), setup.point.fullScale);
}

std::optional<VerificationResult> verificationResult(const core::journal::VerificationSetup& setup,
                                                     const std::vector<VerificationReading>& readings,
                                                     std::optional<core::journal::VerificationEnd> end) {
  if (end != core::journal::VerificationEnd::Completed || readings.empty() || setup.point.fullScale == 0)
    return std::nullopt;
  VerificationResult r;
  r.count = int(readings.size());
  r.fullScale = setup.point.fullScale;
  r.mpe = setup.mpe;
  double reference = 0, indicated = 0;
  for (const VerificationReading& p : readings) {
    if (!p.indicated) return std::nullopt;
    reference += p.reading.flow;
    indicated += *p.indicated;
    r.pairErrorsFs.push_back(100.0 * (*p.indicated - p.reading.flow) / r.fullScale);
  }
  r.referenceMean = reference / r.count;
  r.indicatedMean = indicated / r.count;
  double sum = 0;
  for (double e : r.pairErrorsFs) sum += e;
  r.errorFs = sum / r.count;
  if (r.referenceMean != 0)
    r.errorReading = 100.0 * (r.indicatedMean - r.referenceMean) / std::fabs(r.referenceMean);
  if (r.count >= 2) {
    // Equal errors have no spread, though their mean, rounded, may differ
    // from each by a last bit.
    const auto [low, high] = std::minmax_element(r.pairErrorsFs.begin(), r.pairErrorsFs.end());
    double squares = 0;
    if (*low != *high)
      for (double e : r.pairErrorsFs) squares += (e - r.errorFs) * (e - r.errorFs);
    r.stdDev = std::sqrt(squares / (r.count - 1));
    r.stdError = *r.stdDev / std::sqrt(double(r.count));
  }
  r.pass = std::fabs(r.errorFs) <= r.mpe;
  return r;
}

}  // namespace record::store
