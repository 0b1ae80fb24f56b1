#include "record/store/Verification.h"

#include <cmath>

#include "link/Indication.h"
#include "record/store/SessionRecord.h"

namespace record {

namespace {

bool WritesToTheTransmitter(const OperationRecord& op) {
  for (const core::journal::CommandSent& c : op.commands)
    if (c.command.startsWith(QLatin1String("!SE"))) return true;
  return false;
}

}  // namespace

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
    double squares = 0;
    for (double e : r.pairErrorsFs) squares += (e - r.errorFs) * (e - r.errorFs);
    r.stdDev = std::sqrt(squares / (r.count - 1));
    r.stdError = *r.stdDev / std::sqrt(double(r.count));
  }
  r.pass = std::fabs(r.errorFs) <= r.mpe;
  return r;
}

VerificationStage verificationStage(const SessionRecord& session, std::size_t opIndex) {
  VerificationStage stage{true, true};
  for (std::size_t i = 0; i < session.operations.size(); ++i) {
    if (i == opIndex || !WritesToTheTransmitter(session.operations[i])) continue;
    if (i < opIndex) stage.asFound = false;
    if (i > opIndex) stage.asLeft = false;
  }
  return stage;
}

QString stageText(const VerificationStage& stage) {
  if (stage.asFound && stage.asLeft) return QStringLiteral("as found and as left");
  if (stage.asFound) return QStringLiteral("as found");
  if (stage.asLeft) return QStringLiteral("as left");
  return QStringLiteral("intermediate");
}

const VerificationRun* latestVerification(const SessionRecord& session, int row, bool asLeft) {
  for (std::size_t i = session.operations.size(); i-- > 0;) {
    const OperationRecord& op = session.operations[i];
    if (!op.verification || op.verification->setup.point.row != row || !op.verification->result) continue;
    const VerificationStage stage = verificationStage(session, i);
    if (asLeft ? stage.asLeft : stage.asFound) return &*op.verification;
  }
  return nullptr;
}

const VerificationRun* latestVerificationOfRow(const SessionRecord& session, int row, std::size_t* opIndex) {
  for (std::size_t i = session.operations.size(); i-- > 0;) {
    const OperationRecord& op = session.operations[i];
    if (!op.verification || op.verification->setup.point.row != row) continue;
    if (opIndex) *opIndex = i;
    return &*op.verification;
  }
  return nullptr;
}

}  // namespace record
