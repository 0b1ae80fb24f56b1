#pragma once
// Where a verification stands in its session. As found, intermediate and
// as left are derived from the session, never chosen: a verification before
// the session's first adjustment is as found, one after its last
// adjustment as left, one in between intermediate. An adjustment is an
// operation that sent the transmitter a command (the journal's
// commandSent: a write of the table or a setting, its save and commit, a
// zero), answered or not: a command the transmitter took without its answer
// coming back changed it all the same. Reads, read-backs and readings are
// no commands in that sense. A session that adjusted nothing leaves its
// verifications both as found and as left.

#include <QString>
#include <cstddef>

#include "record/store/SessionRecord.h"

namespace record::report {

// Where a verification stands in its session.
struct VerificationStage {
  bool asFound = false;  // before any adjustment in the session
  bool asLeft = false;   // after the last one
  bool intermediate() const { return !asFound && !asLeft; }
};
// The stage of operation `opIndex` of the session (a verification).
VerificationStage verificationStage(const store::SessionRecord& session, std::size_t opIndex);
// "as found", "as left", "as found and as left" or "intermediate".
QString stageText(const VerificationStage& stage);

// Whether the operation changed (or may have changed) what the transmitter
// indicates.
bool adjusts(const store::OperationRecord& op);
// The session's first and last adjustment; null when it made none.
const store::OperationRecord* firstAdjustment(const store::SessionRecord& session);
const store::OperationRecord* lastAdjustment(const store::SessionRecord& session);
// An adjustment in words, with its button: "the zero (ZERO 7K4)", "the match
// of + 20%", ...
QString adjustmentText(const store::OperationRecord& op);
// A time as the certificate states it: "2027-01-04 10:31:05 UTC".
QString utcText(const QDateTime& t);

// What the session's verifications say of the transmitter as received, in
// one sentence: no adjustment (as found equals as left), verified before its
// first adjustment (which, and when), or no as-found result taken because
// the first verification came after the first adjustment. Empty for a
// session without a completed verification.
QString asFoundStatement(const store::SessionRecord& session);

// The latest completed verification of match row `row` (0..9) in the
// session that is as found (asLeft false) or as left (true); none when there
// is none.
const store::VerificationRun* latestVerification(const store::SessionRecord& session, int row, bool asLeft);
// The latest verification of the row, whatever its stage and end.
const store::VerificationRun* latestVerificationOfRow(const store::SessionRecord& session, int row,
                                                      std::size_t* opIndex = nullptr);

}  // namespace record::report
