#pragma once
// A small fixed calibration record for the certificate and export tests:
// one session with a full read as found, a partial read that finds the
// gain, an accepted (written and read back)
// +20 % point, a rejected -20 % point, and a gain that was not read as
// found. Every figure in it is chosen so that a test can name it.

#include "record/store/SessionRecord.h"

namespace record::store {
class RecordStore;
class Recorder;
}  // namespace record::store

namespace sample {

record::store::SessionRecord session();

// The run of a match: `flows` with their Y and X bits, ending as `result`;
// `writes` are the registers and values it wrote (all answered, then "!SU"
// and "!SC"), not read back.
using Writes = std::vector<std::pair<int, QString>>;
record::store::OperationRecord matchRun(int row, double low, double high, const std::vector<double>& flows,
                                        const std::vector<double>& xBits, core::journal::MatchResult result,
                                        const Writes& writes = {});

// A completed verification of match row `row` (full scale 500): one pair,
// the reference's `reference` against the transmitter's `indicated`,
// against the permissible error `mpe` (% FS).
record::store::OperationRecord verification(int row, double reference, double indicated, double mpe);
// A completed verification of match row `row` (full scale 500) taken at
// `at`: three identical pairs, the reference reading `reference` (its field
// with two decimals, X bits 5000) against the transmitter's `indicated`,
// against the permissible error `mpe` (% FS).
record::store::OperationRecord verifiedPoint(int row, const QDateTime& at, double reference, double indicated,
                                             double mpe);


// The sample session as a lab signs it: the lab's settings (guarded
// acceptance), the reference's calibration data (0.5 % of reading, k = 2),
// the customer and conditions, reviewed and then approved after its last
// operation: a certificate that is no draft.
record::store::SessionRecord signedSession();

// A verification of the +20 % point (full scale 500) with the transmitter
// at `xBits` through `table` (the twenty entries), ten pairs with the
// reference reading 100.9 and 101.1 in turn, against `mpe` (% FS).
record::store::OperationRecord verificationThrough(double xBits, const QStringList& table, double mpe);

// The table 5000, 10000 .. 25000 on each of its four rows.
QStringList straightTable();

// A session of serial S-9 recorded into the store at `path` through the
// recorder: a full read (table X = Y = 1000, 2000, ... 20000), an accepted
// but unsteady run of 4 readings on row 0 (195, 205, 194, 206), a run of
// row 2 (60 %) rejected outside its window (650, 652), a reference meter
// due 2001-01-01. True when the session began.
bool recordS9(record::store::Recorder& rec, const QString& path);

// A session written through the store's own writes: the sample's as-found
// read and one accepted +20 % point with `xBits`. True when all was kept.
bool writeSession(record::store::RecordStore& store, const QString& uid, const QString& serial, const QDateTime& start,
                  double xBits);

}  // namespace sample
