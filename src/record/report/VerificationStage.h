#pragma once
// Where a verification stands in its session. As found, intermediate and
// as left are derived from the session, never chosen: a verification before
// the session's first write to the transmitter is as found, one after its
// last write as left, one in between intermediate. A session that wrote
// nothing leaves its verifications both as found and as left.

#include <QString>
#include <cstddef>

#include "record/store/SessionRecord.h"

namespace record::report {

// Where a verification stands in its session.
struct VerificationStage {
  bool asFound = false;  // before any write to the transmitter in the session
  bool asLeft = false;   // after the last write
  bool intermediate() const { return !asFound && !asLeft; }
};
// The stage of operation `opIndex` of the session (a verification).
VerificationStage verificationStage(const store::SessionRecord& session, std::size_t opIndex);
// "as found", "as left", "as found and as left" or "intermediate".
QString stageText(const VerificationStage& stage);

// The latest completed verification of match row `row` (0..9) in the
// session that is as found (asLeft false) or as left (true); none when there
// is none.
const store::VerificationRun* latestVerification(const store::SessionRecord& session, int row, bool asLeft);
// The latest verification of the row, whatever its stage and end.
const store::VerificationRun* latestVerificationOfRow(const store::SessionRecord& session, int row,
                                                      std::size_t* opIndex = nullptr);

}  // namespace record::report
