#pragma once
// A small fixed calibration record for the certificate and export tests:
// one session with a full read as found, a partial read that finds the
// gain, an accepted (written and read back)
// +20 % point, a rejected -20 % point, and a gain that was not read as
// found. Every figure in it is chosen so that a test can name it.

#include "record/store/SessionRecord.h"

namespace record {
class RecordStore;
}

namespace sample {

record::SessionRecord session();

// The run of a match: `flows` with their Y and X bits, ending as `result`;
// `writes` are the registers and values it wrote (all answered, then "!SU"
// and "!SC"), not read back.
using Writes = std::vector<std::pair<int, QString>>;
record::OperationRecord matchRun(int row, double low, double high, const std::vector<double>& flows,
                                 const std::vector<double>& xBits, core::journal::MatchResult result,
                                 const Writes& writes = {});

// A session written through the store's own writes: the sample's as-found
// read and one accepted +20 % point with `xBits`. True when all was kept.
bool writeSession(record::RecordStore& store, const QString& uid, const QString& serial, const QDateTime& start,
                  double xBits);

}  // namespace sample
