/*
 * Builds fixed calibration records by three routes: session() and the match and verification
 * helpers fill structs in memory, writeSession() writes rows through a RecordStore, and recordS9()
 * drives a Recorder with scripted journal calls. signedSession() extends session(), and
 * writeSession() takes its as-found snapshot and accepted run from it, so a change there reaches
 * both. Verification results are worked out by the record code from the pairs, not written in by
 * hand.
 */
#include "support/SampleRecord.h"

#include <QStringList>
#include <cmath>

#include "link/RegisterTable.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "record/store/Verification.h"
#include "support/JournalScript.h"

namespace sample {

using comms::tx::LinearTable;

namespace {

// An empty gain leaves its register unset instead of holding an empty text; session() uses this
// for an as-found state whose gain is unknown.
core::journal::TransmitterSnapshot snapshot(const QString& gain, const QStringList& table) {
  core::journal::TransmitterSnapshot s;
  if (!gain.isEmpty()) s.set(comms::tx::kRegGain, gain);
  s.set(comms::tx::kRegPressureUnit, QStringLiteral("0"));      // Pa
  s.set(comms::tx::kRegPressureDecimals, QStringLiteral("2"));  // unit 0: two decimals
  s.set(comms::tx::kRegDpLow, QStringLiteral("-5000"));         // -50 Pa: CZ scale
  s.set(comms::tx::kRegDpHigh, QStringLiteral("5000"));
  s.set(comms::tx::kRegDisplayDecimals, QStringLiteral("1"));
  s.set(comms::tx::kRegDisplayLow, QStringLiteral("-5000"));  // -500
  s.set(comms::tx::kRegDisplayHigh, QStringLiteral("5000"));  // 500
  s.set(comms::tx::kRegDisplayUnit, QStringLiteral("14"));    // ltr/min
  s.set(comms::tx::kRegRangeConstants, QStringLiteral("5000,500,5000,5099,2007,3750,148,0,13378,1092,0"));
  // value(i) gives an empty string past the end of the list, so a short table sets empty registers
  // and does not fail.
  for (int i = 0; i < 20; ++i) s.set(LinearTable::registerAt(int(size_t(i))), table.value(i));
  return s;
}

// Gives the same twenty texts as straightTable(): k restarts in each row, so the sixth entry is
// 5000 again.
QStringList defaultTable() {
  QStringList t;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 5; ++k) t << QString::number(5000 * (k + 1));
  return t;
}

}  // namespace

// Needs at least two flows, since the deviation divides by their number less one, and an xBits
// entry for each flow, since it is read by the same index. The limits are stored as given and not
// checked against the flows or the result.
record::store::OperationRecord matchRun(int row, double low, double high, const std::vector<double>& flows,
                                        const std::vector<double>& xBits, core::journal::MatchResult result,
                                        const Writes& writes) {
  record::store::OperationRecord op;
  op.kind = core::journal::Operation::PointMatch;
  op.start = QDateTime(QDate(2026, 12, 30), QTime(9, 20), Qt::UTC);
  record::store::MatchRun run;
  // Rows 0 to 4 stand for +20 to +100 % and rows 5 to 9 for -20 to -100 %: row 5 gives -20 * (5 -
  // 4) = -20.
  run.setup = {row,
               row < 5 ? 20 * (row + 1) : -20 * (row - 4),
               low,
               high,
               int(flows.size()),
               QStringLiteral("1.0 %"),
               500,
               QStringLiteral("ltr/min"),
               false};
  double sum = 0;
  for (size_t i = 0; i < flows.size(); ++i) {
    record::store::RecordedReading r;
    r.index = int(i) + 1;
    r.time = op.start.addSecs(qint64(i) * 2);
    // Two decimals, padded on the left to eight characters: 100.5 becomes "  100.50".
    r.meterField = QString::number(flows[i], 'f', 2).rightJustified(8);
    r.flow = flows[i];
    // Full scale 500 maps to 25000 bits. floor() rounds towards minus infinity, so a flow of
    // -91.01, which is -4550.5 bits, becomes -4551.
    r.yBits = std::floor(flows[i] / 500 * 25000);
    r.xBits = xBits[i];
    r.transmitterReply = QStringLiteral("M READING    :%1").arg(xBits[i], 6);
    run.readings.push_back(r);
    sum += flows[i];
  }
  record::store::FlowStatistics stats;
  stats.count = int(flows.size());
  stats.mean = sum / double(flows.size());
  double squares = 0;
  for (double f : flows) squares += (f - stats.mean) * (f - stats.mean);
  // The sample deviation, over n - 1. For 100.5, 101.0 and 101.5 the mean is 101, the squares add
  // up to 0.5, and the root of 0.5 / 2 is 0.5.
  stats.stdDev = std::sqrt(squares / double(flows.size() - 1));
  stats.min = *std::min_element(flows.begin(), flows.end());
  stats.max = *std::max_element(flows.begin(), flows.end());
  run.stats = stats;
  // The average texts stay empty even for an accepted run; the mean is found in run.stats.
  run.end = core::journal::MatchEnd{result, {}, {}, {}};
  for (const auto& [reg, value] : writes) {
    op.commands.push_back({comms::tx::WriteCommand(reg, value).chopped(1), true, QStringLiteral("OK"), reg, value});
    // Created at the first write, so a run without writes has no written snapshot at all, rather
    // than an empty one.
    if (!op.written) op.written = core::journal::TransmitterSnapshot{};
    op.written->set(reg, value);
  }
  // Save and commit follow once after the last register write, and not after a run that wrote
  // nothing. They carry register 0 and an empty value.
  if (!writes.empty())
    for (const QString& c : {comms::tx::SaveCommand(), comms::tx::CommitCommand()})
      op.commands.push_back({c.chopped(1), true, QStringLiteral("OK"), 0, QString()});
  op.match = run;
  // Every result other than Accepted becomes Rejected here, an aborted or failed match included.
  op.outcome = result == core::journal::MatchResult::Accepted ? core::journal::Outcome::Completed : core::journal::Outcome::Rejected;
  return op;
}

// The order of the operations matters: 0 and 1 are the reads, 2 is the accepted match and 3 the
// rejected one. writeSession() picks operations[2] by its index, so add new operations at the end.
record::store::SessionRecord session() {
  record::store::SessionRecord s;
  s.info.id = 7;
  s.info.uid = QStringLiteral("5d0c7e52-8a43-4c9e-9a51-2f7b9e3c1a60");
  s.info.start = QDateTime(QDate(2026, 12, 30), QTime(9, 15), Qt::UTC);
  s.info.end = QDateTime(QDate(2026, 12, 30), QTime(10, 5), Qt::UTC);
  s.info.utcOffsetSeconds = 3600;
  s.info.host = QStringLiteral("rig-2");
  s.info.version = QStringLiteral("1.2");
  s.info.identity = {QStringLiteral("FT-101"),
                     QStringLiteral("SN4711"),
                     QStringLiteral("WO-2026-88"),
                     QStringLiteral("Ann Tech"),
                     QStringLiteral("M9-0042"),
                     QDate(2026, 12, 1),
                     true};
  s.asFound = snapshot(QString(), defaultTable());  // gain not read
  s.asLeft = snapshot(QStringLiteral("9876"), defaultTable());
  // The reads: as found, then one that also finds the gain.
  for (const auto& found : {*s.asFound, *s.asLeft}) {
    record::store::OperationRecord read;
    read.kind = core::journal::Operation::ReadSettings;
    read.start = QDateTime(QDate(2026, 12, 30), QTime(9, 16), Qt::UTC);
    read.outcome = core::journal::Outcome::Completed;
    read.after = found;
    // The list is empty only before the first read, so that one is marked full and the second
    // partial.
    read.fullRead = s.operations.empty();
    s.operations.push_back(read);
  }
  // +20 %: X 5120 and Y 5050 written and read back.
  s.operations.push_back(matchRun(0, 95, 105, {100.5, 101.0, 101.5}, {5110, 5120, 5130}, core::journal::MatchResult::Accepted,
                                  {{43, QStringLiteral("5120")}, {48, QStringLiteral("5050")}}));
  // matchRun() records no read-backs, so they are added here, each holding the value that was
  // sent. The pairs must match the writes passed above.
  for (const auto& [reg, value] : sample::Writes{{43, QStringLiteral("5120")}, {48, QStringLiteral("5050")}})
    s.operations.back().readBacks.push_back({{reg, value, value}, 0});
  // Both flows, mean -91.1, fall short of -95. On this negative point the limit nearer zero is
  // passed as the low one. No writes are given, so nothing counts as written.
  s.operations.push_back(
      matchRun(5, -95, -105, {-91.0, -91.2}, {-4400, -4410}, core::journal::MatchResult::RejectedOutsideWindow));
  return s;
}

record::store::SessionRecord signedSession() {
  using record::store::Approval;
  record::store::SessionRecord s = session();
  s.info.lab = {QStringLiteral("Quernvale Flow Laboratory"),
                QStringLiteral("1 Weir Road\nQuernvale QV1 2AB"),
                QStringLiteral("FP-7 Flow transmitter calibration"),
                QStringLiteral("C"),
                metrology::DecisionRule::Guarded,
                true,
                QString()};
  s.info.reference = {QStringLiteral("DKD-K-12345/2026"), QDate(2026, 6, 1), 0.5, 0, 2, std::nullopt};
  s.info.conditions = {QStringLiteral("Acme Water Ltd"), QStringLiteral("housing dented"), 21.5, 101.3, 45};
  // In calibration on the day (the sample's own is overdue).
  s.info.identity.meterDue = QDate(2027, 6, 1);
  // The flag is stored, not worked out from meterDue here, so the two have to be changed together.
  s.info.identity.meterOverdue = false;
  // 11:00 lies after the session's end at 10:05, and the approval follows the review by 600
  // seconds; keep this order when changing any of the times.
  const QDateTime at(QDate(2026, 12, 30), QTime(11, 0), Qt::UTC);
  s.approvals.push_back({Approval::Role::Reviewed, QStringLiteral("Cy Review"), QStringLiteral("cy"), at,
                         record::store::defaultMeaning(Approval::Role::Reviewed), {}});
  s.approvals.push_back({Approval::Role::Approved, QStringLiteral("Bob Jones"), QStringLiteral("bob"), at.addSecs(600),
                         record::store::defaultMeaning(Approval::Role::Approved), QStringLiteral("bob_lab")});
  return s;
}

// The table must hold at least twenty entries, as they are read by index without a check. The
// setup has to be complete before the readings are made, because indicationOf() works from it.
record::store::OperationRecord verificationThrough(double xBits, const QStringList& table, double mpe) {
  record::store::OperationRecord op;
  op.kind = core::journal::Operation::Verify;
  op.start = QDateTime(QDate(2026, 12, 30), QTime(9, 18), Qt::UTC);
  op.outcome = core::journal::Outcome::Completed;
  record::store::VerificationRun run;
  run.setup.point = {0, 20, 95, 105, 10, QStringLiteral("1.0 %"), 500, QStringLiteral("ltr/min"), false};
  run.setup.mpe = mpe;
  run.setup.permissibleError = QStringLiteral("%1 %").arg(mpe);
  for (int i = 0; i < 20; ++i) run.setup.table[size_t(i)] = table[i];
  for (int i = 0; i < 10; ++i) {
    record::store::VerificationReading v;
    v.reading.index = i + 1;
    // Five readings of each value give a mean of 101.0 with a small spread, while the X bits stay
    // the same throughout.
    v.reading.flow = i % 2 ? 101.1 : 100.9;
    v.reading.meterField = QString::number(v.reading.flow, 'f', 2);
    v.reading.xBits = xBits;
    v.indicated = record::store::indicationOf(run.setup, v.reading);
    run.readings.push_back(v);
  }
  run.end = core::journal::VerificationEnd::Completed;
  // Takes the setup, the pairs and the end as input, so it has to come after all three are filled
  // in.
  run.result = record::store::verificationResult(run.setup, run.readings, run.end);
  op.verification = run;
  return op;
}

// i % 5 restarts each row: i = 7 gives 5000 * (2 + 1) = 15000.
QStringList straightTable() {
  QStringList t;
  for (int i = 0; i < 20; ++i) t << QString::number(5000 * (i % 5 + 1));
  return t;
}

// Every step is chained on ok, so after the first failure no later write is tried and the session
// is not ended. A false return can therefore leave part of the session in the store.
bool writeSession(record::store::RecordStore& store, const QString& uid, const QString& serial, const QDateTime& start,
                  double xBits) {
  record::store::SessionInfo info;
  info.uid = uid;
  info.start = start;
  info.host = QStringLiteral("rig-2");
  info.version = QStringLiteral("1.2");
  info.identity.serial = serial;
  info.identity.tag = QStringLiteral("FT-101");
  info.identity.technician = QStringLiteral("Ann Tech");
  bool ok = store.sessions().begin(info) && store.sessions().updateIdentity(uid, info.identity);
  const record::store::SessionRecord sample = session();
  // The numbers are one sequence within the session, and later rows name earlier ones: 1 is the
  // read, 2 its snapshot, 3 the match operation and 4 its run.
  ok = ok && store.operations().begin(uid, 1, core::journal::Operation::ReadSettings, start.addSecs(10)) &&
       store.operations().addSnapshot(uid, 2, 1, record::store::OperationRows::SnapshotRole::After, *sample.asFound,
                                      true) &&
       store.operations().end(uid, 1, start.addSecs(20), core::journal::Outcome::Completed, QString());
  const record::store::MatchRun& run = *sample.operations[2].match;  // the accepted +20 %
  ok = ok && store.operations().begin(uid, 3, core::journal::Operation::PointMatch, start.addSecs(30)) &&
       store.runs().begin(uid, 4, 3, run.setup);
  // Goes on after the fixed numbers 1 to 4. The three readings take 5 to 7, the command 8, its
  // read-back 9 and the written snapshot 10.
  qint64 seq = 5;
  // Each reading gets the caller's X bits in place of the sample's; flow, Y bits and also the time
  // stay those of the sample, whatever `start` is.
  for (const record::store::RecordedReading& r : run.readings)
    ok = ok && store.runs().addReading(uid, seq++, 4,
                                       {r.index, r.time, r.meterField, r.flow, r.yBits, xBits, r.transmitterReply});
  // Keeps six significant digits: 5120 gives "5120", but 1234567 would give "1.23457e+06". This
  // text serves as average, command, written value and read-back, so they agree.
  const QString x = QString::number(xBits);
  ok = ok && store.runs().end(uid, 4,
                              {core::journal::MatchResult::Accepted, QStringLiteral("101"), QStringLiteral("5050"), x},
                              run.stats, false);
  // Written, read back holding it, and the answered write kept.
  core::journal::TransmitterSnapshot written;
  // Only register 43 is written here, while the sample's own run also writes 48.
  written.set(43, x);
  ok = ok && store.operations().addCommand(uid, seq++, 3, {QStringLiteral("!SE 43 ") + x, true, QString(), 43, x}) &&
       store.operations().addReadBack(uid, seq++, 3, {43, x, x}) &&
       store.operations().addSnapshot(uid, seq++, 3, record::store::OperationRows::SnapshotRole::Written, written,
                                      false) &&
       store.operations().end(uid, 3, start.addSecs(60), core::journal::Outcome::Completed, QString());
  return ok && store.sessions().end(uid, start.addSecs(3600));
}

// Leaves the session open, so ending it is up to the caller. The result tells only whether it
// began; the calls after that are not checked.
bool recordS9(record::store::Recorder& rec, const QString& path) {
  if (!rec.beginSession(path, record::store::SessionInfo{})) return false;
  std::vector<int> table(20);
  for (int i = 0; i < 20; ++i) table[size_t(i)] = 1000 * (i + 1);
  journalscript::readSettings(rec, journalscript::snapshot(table), true);
  // The mean is 800 / 4 = 200, the middle of the window, though neighbouring readings lie 10 to 12
  // apart. Being accepted, the script also reports writes to registers 43 and 48.
  journalscript::matchRun(rec, journalscript::setupRow0(4), {195, 205, 194, 206}, core::journal::MatchResult::Accepted);
  // Keeps the full scale, units and tolerance of row 0. 60 % of 1000 is 600, with 10 on either
  // side; both flows lie above 610.
  auto row2 = journalscript::setupRow0(2);
  row2.row = 2;
  row2.percent = 60;
  row2.lowerLimit = 590;
  row2.upperLimit = 610;
  journalscript::matchRun(rec, row2, {650, 652}, core::journal::MatchResult::RejectedOutsideWindow);
  record::store::Identity id;
  id.serial = QStringLiteral("S-9");
  id.meterDue = QDate(2001, 1, 1);
  // The session began with an empty SessionInfo, so the serial and the due date arrive only here,
  // after the runs.
  rec.setIdentity(id);
  return true;
}

// Start, outcome, percent, limits and table keep their defaults; verifiedPoint() also sets a time
// and the percent.
record::store::OperationRecord verification(int row, double reference, double indicated, double mpe) {
  record::store::OperationRecord op;
  op.kind = core::journal::Operation::Verify;
  record::store::VerificationRun v;
  v.setup.point.row = row;
  v.setup.point.fullScale = 500;
  v.setup.mpe = mpe;
  record::store::VerificationReading p;
  p.reading.flow = reference;
  p.indicated = indicated;
  v.readings = {p};
  v.end = core::journal::VerificationEnd::Completed;
  v.result = record::store::verificationResult(v.setup, v.readings, v.end);
  op.verification = v;
  return op;
}

// `indicated` is stored as given and not worked out from the X bits through a table, so a test can
// choose the error freely. Start and readings share `at`: the three pairs are taken at 0, 1 and 2
// seconds after it.
record::store::OperationRecord verifiedPoint(int row, const QDateTime& at, double reference, double indicated,
                                             double mpe) {
  record::store::OperationRecord op;
  op.kind = core::journal::Operation::Verify;
  op.start = at;
  record::store::VerificationRun v;
  v.setup.point.row = row;
  v.setup.point.percent = LinearTable::rowPercent(row);
  v.setup.point.fullScale = 500;
  v.setup.point.readings = 3;
  v.setup.mpe = mpe;
  for (int i = 0; i < 3; ++i) {
    record::store::VerificationReading p;
    p.reading.index = i + 1;
    p.reading.time = at.addSecs(i);
    p.reading.meterField = QStringLiteral("  %1").arg(reference, 0, 'f', 2);
    p.reading.flow = reference;
    p.reading.xBits = 5000;
    p.indicated = indicated;
    v.readings.push_back(p);
  }
  v.end = core::journal::VerificationEnd::Completed;
  v.result = record::store::verificationResult(v.setup, v.readings, v.end);
  op.verification = v;
  return op;
}

}  // namespace sample
