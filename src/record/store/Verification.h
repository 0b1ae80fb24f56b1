#pragma once
// What a verification run found: the transmitter's error at one point,
// measured without writing anything. A reading pair is one reading of the
// reference meter and the flow the transmitter indicated for the X bits
// measured with it (metrology/Indication.h: through the table it holds).
// Where a run stands in its session: record/report/VerificationStage.h.

#include <QString>
#include <optional>
#include <vector>

#include "core/Journal.h"

namespace record::store {

// One reading pair of a verification.
struct VerificationReading {
  core::journal::Reading reading;          // as a match reading is kept
  std::optional<double> indicated;   // the flow the table gives; none: it gives none
};

// The result of a completed verification run: every figure in the flow
// units of the run, errors in % of full scale unless named otherwise.
struct VerificationResult {
  int count = 0;              // reading pairs, N
  double fullScale = 0;       // of the run
  double referenceMean = 0;   // mean of the reference readings
  double indicatedMean = 0;   // mean of the indications
  double errorFs = 0;         // mean error (indicated - reference), % of full scale
  std::optional<double> errorReading;  // the same in % of the reference mean; none at a mean of 0
  // Each pair's error, % of full scale, in the order taken; their sample
  // standard deviation (none for N < 2) and its standard error s / sqrt(N).
  std::vector<double> pairErrorsFs;
  std::optional<double> stdDev;
  std::optional<double> stdError;
  double mpe = 0;             // the permissible error chosen, % of full scale
  bool pass = false;          // |errorFs| <= mpe: simple acceptance (metrology/Conformity.h)
};

// One verification run as recorded.
struct VerificationRun {
  core::journal::VerificationSetup setup;
  std::vector<VerificationReading> readings;
  // Taken while it waited for a steady flow, before the counted ones.
  std::vector<core::journal::SettlingReading> settling;
  std::optional<core::journal::VerificationEnd> end;  // none: it never ended
  std::optional<VerificationResult> result;     // a completed run's, with every indication
};

// The indication of one reading under the run's setup.
std::optional<double> indicationOf(const core::journal::VerificationSetup& setup, const core::journal::Reading& reading);

// The result of a run whose readings all came (end Completed) and each gave
// an indication; none otherwise.
std::optional<VerificationResult> verificationResult(const core::journal::VerificationSetup& setup,
                                                     const std::vector<VerificationReading>& readings,
                                                     std::optional<core::journal::VerificationEnd> end);

}  // namespace record::store
