#include "record/report/VerificationStage.h"

namespace record::report {

namespace {

bool WritesToTheTransmitter(const store::OperationRecord& op) {
  for (const core::journal::CommandSent& c : op.commands)
    if (c.command.startsWith(QLatin1String("!SE"))) return true;
  return false;
}

}  // namespace

VerificationStage verificationStage(const store::SessionRecord& session, std::size_t opIndex) {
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

const store::VerificationRun* latestVerification(const store::SessionRecord& session, int row, bool asLeft) {
  for (std::size_t i = session.operations.size(); i-- > 0;) {
    const store::OperationRecord& op = session.operations[i];
    if (!op.verification || op.verification->setup.point.row != row || !op.verification->result) continue;
    const VerificationStage stage = verificationStage(session, i);
    if (asLeft ? stage.asLeft : stage.asFound) return &*op.verification;
  }
  return nullptr;
}

const store::VerificationRun* latestVerificationOfRow(const store::SessionRecord& session, int row,
                                                      std::size_t* opIndex) {
  for (std::size_t i = session.operations.size(); i-- > 0;) {
    const store::OperationRecord& op = session.operations[i];
    if (!op.verification || op.verification->setup.point.row != row) continue;
    if (opIndex) *opIndex = i;
    return &*op.verification;
  }
  return nullptr;
}

}  // namespace record::report
