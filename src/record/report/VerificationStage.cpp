/*
 * Derives the stage of each verification from its position among the session's adjusting
 * operations, and words the outcome for the reader. Everything rests on adjusts(), so a change to
 * what counts as an adjustment moves every stage, statement and search here. Nothing is cached: a
 * stage is worked out anew from the operation list on each call, and the returned pointers refer
 * into the session passed in.
 */
#include "record/report/VerificationStage.h"

#include "record/report/PointResults.h"

namespace record::report {

bool adjusts(const store::OperationRecord& op) { return !op.commands.empty(); }

const store::OperationRecord* firstAdjustment(const store::SessionRecord& session) {
  for (const store::OperationRecord& op : session.operations)
    if (adjusts(op)) return &op;
  return nullptr;
}

const store::OperationRecord* lastAdjustment(const store::SessionRecord& session) {
  // The index is unsigned, so it is tested before it is decremented; the loop reaches index 0 and
  // does not run at all for an empty session.
  for (std::size_t i = session.operations.size(); i-- > 0;)
    if (adjusts(session.operations[i])) return &session.operations[i];
  return nullptr;
}

QString adjustmentText(const store::OperationRecord& op) {
  using core::journal::Operation;
  switch (op.kind) {
    case Operation::Zero:
      return QStringLiteral("the zero (ZERO 7K4)");
    case Operation::Preset:
      return QStringLiteral("the preset (PRESET 7K4)");
    case Operation::ResetTable:
      return QStringLiteral("the reset of the table (Reset Linear Table)");
    case Operation::Restore:
      return QStringLiteral("the restore of a recorded table (Restore\u2026)");
    case Operation::PointMatch:
      // The match details are optional, so a match without them gets a text that names no row.
      if (op.match)
        return QStringLiteral("the match of %1").arg(comms::tx::LinearTable::rowCaption(op.match->setup.row));
      return QStringLiteral("a match");
    default:
      return QStringLiteral("an operation");
  }
}

QString utcText(const QDateTime& t) {
  return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" UTC")
                     : QStringLiteral("\u2014");
}

VerificationStage verificationStage(const store::SessionRecord& session, std::size_t opIndex) {
  // Both flags start true and each adjustment clears one. With adjustments at indices 2 and 5,
  // operation 1 is as found, 3 is intermediate and 6 is as left; without adjustments both flags
  // stay true.
  VerificationStage stage{true, true};
  for (std::size_t i = 0; i < session.operations.size(); ++i) {
    // The operation's own commands are left out, so it does not count as an adjustment before or
    // after itself.
    if (i == opIndex || !adjusts(session.operations[i])) continue;
    if (i < opIndex) stage.asFound = false;
    if (i > opIndex) stage.asLeft = false;
  }
  return stage;
}

QString stageText(const VerificationStage& stage) {
  // The case with both flags has to come first, or a session without adjustments would read as "as
  // found" only.
  if (stage.asFound && stage.asLeft) return QStringLiteral("as found and as left");
  if (stage.asFound) return QStringLiteral("as found");
  if (stage.asLeft) return QStringLiteral("as left");
  return QStringLiteral("intermediate");
}

QString asFoundStatement(const store::SessionRecord& session) {
  bool verified = false, foundVerified = false, leftVerified = false;
  for (std::size_t i = 0; i < session.operations.size(); ++i) {
    const store::OperationRecord& op = session.operations[i];
    // Only verifications with a result count, so one that was broken off before the first
    // adjustment does not make an as-found result.
    if (!op.verification || !op.verification->result) continue;
    verified = true;
    const VerificationStage stage = verificationStage(session, i);
    foundVerified = foundVerified || stage.asFound;
    leftVerified = leftVerified || stage.asLeft;
  }
  if (!verified) return QString();
  const store::OperationRecord* first = firstAdjustment(session);
  if (!first) return QStringLiteral("No adjustment was made in this session: as found equals as left.");
  const QString when = QStringLiteral("%1 at %2").arg(adjustmentText(*first), utcText(first->start));
  // This return comes before the as-left wording, so the sentences below can assume that a
  // verification preceded the first adjustment.
  if (!foundVerified)
    return QStringLiteral(
               "No as-found result was taken: the session's first verification came after its first adjustment, "
               "%1. The errors below are not those of the transmitter as received.")
        .arg(when);
  // An adjustment exists at this point, so last is not null. It is the same pointer as first when
  // the session made exactly one, and the text then does not name that adjustment twice.
  const store::OperationRecord* last = lastAdjustment(session);
  QString text = QStringLiteral("As found: verified before the session's first adjustment, %1.").arg(when);
  if (!leftVerified)
    text += QStringLiteral(" No verification followed the last adjustment: there is no as-left result.");
  else if (last != first)
    text += QStringLiteral(" As left: verified after its last adjustment, %1 at %2.")
                .arg(adjustmentText(*last), utcText(last->start));
  else
    text += QStringLiteral(" As left: verified after it.");
  return text;
}

// The walk goes from the newest operation back, so the first hit is the latest. The row and result
// are tested before the stage because each stage takes a pass over all operations.
const store::VerificationRun* latestVerification(const store::SessionRecord& session, int row, bool asLeft) {
  for (std::size_t i = session.operations.size(); i-- > 0;) {
    const store::OperationRecord& op = session.operations[i];
    if (!op.verification || op.verification->setup.point.row != row || !op.verification->result) continue;
    const VerificationStage stage = verificationStage(session, i);
    if (asLeft ? stage.asLeft : stage.asFound) return &*op.verification;
  }
  return nullptr;
}

// A run without a result is accepted here, unlike in latestVerification. The index is written only
// on a hit; otherwise the caller's value stays as it was.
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
