#pragma once
// The certificate's account of the transmitter's error at each point, as
// the verifications of the session measured it: as found and as left, each
// with the permissible error and its decision, and the error plot. A point
// never verified says so.

#include <QString>

#include "record/store/SessionRecord.h"

namespace record::report::certificate {

QString verificationResults(const store::SessionRecord& session);

}  // namespace record::report::certificate
