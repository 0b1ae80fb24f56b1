#pragma once
// What a verification run found: the transmitter's error at one point,
// measured without writing anything. A reading pair is one reading of the
// reference meter and the flow the transmitter indicated for the X bits
// measured with it (link/Indication.h: through the table it holds).
//
// As found, intermediate and as left are derived from the session, never
// chosen: a verification before the session's first write to the
// transmitter is as found, one after its last write as left, one in
// between intermediate. A session that wrote nothing leaves its
// verifications both as found and as left.

#include <QString>
#include <optional>
#include <vector>

#include "core/Journal.h"

namespace record {

struct SessionRecord;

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
  bool pass = false;          // |errorFs| <= mpe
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

// Where a verification stands in its session.
struct VerificationStage {
  bool asFound = false;  // before any write to the transmitter in the session
  bool asLeft = false;   // after the last write
  bool intermediate() const { return !asFound && !asLeft; }
};
// The stage of operation `opIndex` of the session (a verification).
VerificationStage verificationStage(const SessionRecord& session, std::size_t opIndex);
// "as found", "as left", "as found and as left" or "intermediate".
QString stageText(const VerificationStage& stage);

// The latest completed verification of match row `row` (0..9) in the
// session that is as found (asLeft false) or as left (true); none when there
// is none.
const VerificationRun* latestVerification(const SessionRecord& session, int row, bool asLeft);
// The latest verification of the row, whatever its stage and end.
const VerificationRun* latestVerificationOfRow(const SessionRecord& session, int row, std::size_t* opIndex = nullptr);

}  // namespace record
