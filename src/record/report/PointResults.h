#pragma once
// The ten calibration points of a recorded session, one view for the
// certificate, the exports, the Record tab and the record's window: what the
// transmitter's table held for each point when found and when left, its last
// run, and its result. A point's result is its last accepted run (what the
// transmitter was left holding); a point never accepted shows its last run;
// a point never run is "not matched". An accepted point whose registers a
// later operation wrote again (a Restore, a Reset) is "replaced": what it
// wrote is not what was left.

#include <QString>
#include <array>
#include <optional>

#include "record/store/SessionRecord.h"

namespace record::report {

enum class Decision { NotMatched, Pass, Fail, Aborted, NoReply, Interrupted, Replaced };

QString decisionText(Decision);

struct WrittenValue {
  QString value;          // as sent
  bool answered = false;  // the transmitter replied to the write
};

struct PointResult {
  int row = 0;      // 0..9
  int percent = 0;  // +20..+100, -20..-100
  QString label;    // "+ 20%" .. "- 100%"
  int xIndex = 0;   // the table entries (0..19, register 43 + index) of the point
  int yIndex = 0;
  std::optional<double> foundX, foundY;
  std::optional<double> leftX, leftY;
  // As left is what the transmitter holds (record/report/Holdings.h); written:
  // known only from an answered write that was not read back.
  bool leftWritten = false;
  // The point's last run, whatever its end (into the session given), and its
  // error (as errorPercentFs below).
  const store::MatchRun* lastRun = nullptr;
  std::optional<double> lastRunErrorPercentFs;

  // The result.
  Decision decision = Decision::NotMatched;
  int runs = 0;  // how many runs the point had in the session
  // Replaced: the operation that wrote the point's registers after its
  // accepted run (into the session given).
  const store::OperationRecord* replacedBy = nullptr;
  // All below are empty for a point never run, and each is empty when
  // the run ended before it was known.
  std::optional<double> nominal;  // percent of full scale, signed
  std::optional<double> windowLow;
  std::optional<double> windowHigh;
  QString tolerance;
  QString units;
  std::optional<int> readings;  // N taken
  std::optional<double> mean;
  int flowDecimals = 3;  // the reference meter's, in the run (quantities::flowDecimals)
  std::optional<double> stdDev;
  std::optional<double> errorPercentFs;  // (mean - nominal) / FS x 100
  std::optional<WrittenValue> xWritten;
  std::optional<WrittenValue> yWritten;
  bool unsteady = false;
};

// The rows a verification may have, the zero first: what the certificate
// and the exports state of the transmitter's error.
inline constexpr int kVerifiedRows[11] = {comms::tx::LinearTable::kZeroRow, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

std::array<PointResult, 10> pointResults(const store::SessionRecord& session);

// One point match run on its own (its decision is its own result; the
// table's values are not filled).
PointResult runResult(const store::OperationRecord& op);

// The run a point's result is taken from (its last accepted run, else its
// last run); null for a point never run.
const store::OperationRecord* resultRun(const store::SessionRecord& session, int row);

// The error of a run's average flow against its point, in % of full scale;
// none without an average or a full scale.
std::optional<double> runErrorPercentFs(const store::MatchRun& run);

// A table entry (0..19) as a number, decoded as the register table says.
std::optional<double> tableValue(const std::optional<core::journal::TransmitterSnapshot>& s, int index);

// Whether `op` wrote register `reg` (sent it, answered or not).
bool wroteRegister(const store::OperationRecord& op, int reg);

// The X bits the transmitter holds for each point that a match of the
// point left there, per row; empty where no accepted run left them (never
// accepted, or a later Reset or Restore replaced them). For the history of
// a serial.
std::array<std::optional<QString>, 10> acceptedXBits(const store::SessionRecord& session);

}  // namespace record::report
