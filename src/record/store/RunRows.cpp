// Each write is one statement and so one transaction of its own, committed
// before it returns, or deferred (Durability.h). The reading's insert, in
// the loop of a run, is prepared once (record/store/StoreStatements.h).

#include "record/store/RunRows.h"

#include <QSqlQuery>
#include <QVariant>

#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreStatements.h"
#include "record/store/StoreValues.h"

namespace record::store {

// Inserts the run with its setup only. The seq given here is the run's key from then on: for a run
// begun with seq 12, readings, settling readings and the target carry run_seq 12, and end()
// updates the row where seq = 12. The result columns are not named, and load() takes a NULL result
// as a run without an end. The target U is not in this row either; addTarget() stores it.
bool RunRows::begin(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::MatchSetup& m) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO match_runs (session_uid, seq, op_seq, row_index, percent, lower_limit, upper_limit, readings, "
      "tolerance, full_scale, units, times_thousand) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Binder qb;
  // The three keys go first, then bindPoint() has to supply the other nine values in column order,
  // row_index to times_thousand. The loop needs a list of one type, so bare numbers are wrapped in
  // QVariant.
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq)}) qb.add(v);
  bindPoint(qb, m);
  return durability_.write("begin run", sql, qb);
}

bool RunRows::addReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::Reading& r) {
  if (!connection_.ready()) return false;
  Binder qb;
  // The order must match the placeholders of kReadingSql, which is kept apart from this code. The
  // meter's text is stored beside the number in flow, and load() reads both back. seq sets the
  // order in which load() returns the readings; r.index is only stored with them.
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(runSeq), QVariant(r.index), str(codes::time(r.time)),
                            str(r.meterField), QVariant(r.flow), QVariant(r.yBits), QVariant(r.xBits),
                            str(r.transmitterReply), number(r.meterReplyMs), number(r.transmitterReplyMs)})
    qb.add(v);
  return durability_.write("reading", kReadingSql, qb);
}

bool RunRows::addSettlingReading(const QString& uid, qint64 seq, qint64 runSeq,
                                 const core::journal::SettlingReading& r) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO settling_readings (session_uid, seq, run_seq, reading_index, seconds, meter_field, flow) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(runSeq), QVariant(r.index), QVariant(r.seconds),
                            str(r.meterField), QVariant(r.flow)})
    qb.add(v);
  return durability_.write("settling reading", sql, qb);
}

bool RunRows::addTarget(const QString& uid, qint64 seq, qint64 runSeq, double targetUFs) {
  if (!connection_.ready()) return false;
  const QString sql =
      QStringLiteral("INSERT INTO run_targets (session_uid, seq, run_seq, target_u_fs) VALUES (?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(runSeq), QVariant(targetUFs)}) qb.add(v);
  return durability_.write("run target", sql, qb);
}

// Completes the row begin() inserted, so it has to come after it with the same uid and seq. Each
// call also raises the row's revision by one, in the statement itself.
bool RunRows::end(const QString& uid, qint64 runSeq, const core::journal::MatchEnd& e,
                  const std::optional<FlowStatistics>& stats, bool unsteady) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "UPDATE match_runs SET result = ?, average_flow = ?, average_y = ?, average_x = ?, taken = ?, mean_flow = ?, "
      "std_dev = ?, std_error = ?, min_flow = ?, max_flow = ?, unsteady = ?, revision = revision + 1 "
      "WHERE session_uid = ? AND seq = ?");
  Binder qb;
  // Bound by position: eleven values for SET, then uid and runSeq for WHERE. A column added to the
  // statement needs its value at the same place here.
  qb.add(codes::matchResult(e.result));
  qb.add(str(e.averageFlow));
  qb.add(str(e.averageY));
  qb.add(str(e.averageX));
  // Without statistics taken is 0 and the five figures are passed as nullopt; load() then leaves
  // the run's stats empty.
  qb.add(stats ? stats->count : 0);
  qb.add(number(stats ? std::optional(stats->mean) : std::nullopt));
  // stdDev and stdError are optional in themselves and can be missing while the mean is there.
  // mean, min and max are plain numbers, so they are wrapped to give both branches of the
  // conditional one type.
  qb.add(number(stats ? stats->stdDev : std::nullopt));
  qb.add(number(stats ? stats->stdError : std::nullopt));
  qb.add(number(stats ? std::optional(stats->min) : std::nullopt));
  qb.add(number(stats ? std::optional(stats->max) : std::nullopt));
  qb.add(unsteady ? 1 : 0);
  qb.add(str(uid));
  qb.add(runSeq);
  return durability_.write("end run", sql, qb);
}

bool RunRows::load(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const {
  const QSqlDatabase db = connection_.database();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT seq, op_seq, row_index, percent, lower_limit, upper_limit, readings, tolerance, full_scale, units, "
      "times_thousand, result, average_flow, average_y, average_x, taken, mean_flow, std_dev, std_error, min_flow, "
      "max_flow, unsteady FROM match_runs WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!connection_.run("load runs", q)) return false;
  // Points into rec.operations, so that vector must not grow or be reordered until the last lookup
  // below is done.
  std::map<qint64, MatchRun*> runAt;
  while (q.next()) {
    const auto it = opAt.find(q.value(1).toLongLong());
    // A run whose operation is not in opAt is left out. It gets no entry in runAt, so its
    // readings, settling readings and target are passed over too.
    if (it == opAt.end()) continue;
    MatchRun run;
    run.setup = pointFrom(q, 2);
    // A NULL result leaves run.end empty, which keeps a run that never ended apart from one that
    // ended as failed.
    if (!q.value(11).isNull()) {
      core::journal::MatchEnd e;
      // A result code that is not recognised is loaded as Failed, so the run still counts as
      // ended.
      e.result = codes::matchResultFrom(q.value(11).toString()).value_or(core::journal::MatchResult::Failed);
      e.averageFlow = q.value(12).toString();
      e.averageY = q.value(13).toString();
      e.averageX = q.value(14).toString();
      run.end = e;
    }
    // Both conditions must hold: a taken of 0, or a NULL mean, gives no statistics. With taken = 1
    // and a mean of 5.0 they are built, and the two deviations go through optNumber() because they
    // can be absent on their own.
    if (q.value(15).toInt() > 0 && !q.value(16).isNull()) {
      FlowStatistics st;
      st.count = q.value(15).toInt();
      st.mean = q.value(16).toDouble();
      st.stdDev = optNumber(q.value(17));
      st.stdError = optNumber(q.value(18));
      st.min = q.value(19).toDouble();
      st.max = q.value(20).toDouble();
      run.stats = st;
    }
    run.unsteady = q.value(21).toInt() != 0;
    auto& op = rec.operations[it->second];
    op.match = std::move(run);
    // The address is taken after the move, from the run inside the operation; the local one is
    // gone at the end of this pass.
    runAt[q.value(0).toLongLong()] = &*op.match;
  }
  q.prepare(QStringLiteral(
      "SELECT run_seq, reading_index, time_utc, meter_field, flow, y_bits, x_bits, "
      "transmitter_reply, meter_reply_ms, transmitter_reply_ms FROM readings WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!connection_.run("load readings", q)) return false;
  while (q.next()) {
    const auto it = runAt.find(q.value(0).toLongLong());
    if (it == runAt.end()) continue;
    // Filled by position, so the columns of the SELECT must follow the order of the fields in
    // Reading.
    it->second->readings.push_back({q.value(1).toInt(), codes::timeFrom(q.value(2).toString()), q.value(3).toString(),
                                    q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble(),
                                    q.value(7).toString(), optNumber(q.value(8)), optNumber(q.value(9))});
  }
  // Settling readings and targets are looked up through callbacks that return null for an unknown
  // run, and such rows are skipped. Targets are not read if the settling readings fail.
  return loadSettling(uid,
                      [&](qint64 runSeq) -> std::vector<core::journal::SettlingReading>* {
                        const auto it = runAt.find(runSeq);
                        return it == runAt.end() ? nullptr : &it->second->settling;
                      }) &&
         loadTargets(uid, [&](qint64 runSeq) -> core::journal::MatchSetup* {
           const auto it = runAt.find(runSeq);
           return it == runAt.end() ? nullptr : &it->second->setup;
         });
}
// Sets the target in the setup of a run already loaded; a run without a row here keeps the setup
// as it was. Rows come in order of seq, so with 0.5 and then 0.4 for the same run, 0.4 remains.
bool RunRows::loadTargets(const QString& uid,
                          const std::function<core::journal::MatchSetup*(qint64 runSeq)>& setupOf) const {
  const QSqlDatabase db = connection_.database();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT run_seq, target_u_fs FROM run_targets WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!connection_.run("load run targets", q)) return false;
  while (q.next())
    if (core::journal::MatchSetup* into = setupOf(q.value(0).toLongLong())) into->targetUFs = q.value(1).toDouble();
  return true;
}
bool RunRows::loadSettling(const QString& uid,
                           const std::function<std::vector<core::journal::SettlingReading>*(qint64)>& runOf) const {
  QSqlQuery q(connection_.database());
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT run_seq, reading_index, seconds, meter_field, flow FROM settling_readings "
                     "WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  // False means the query failed. A session without settling readings passes through the loop zero
  // times and returns true.
  if (!connection_.run("load settling readings", q)) return false;
  while (q.next())
    if (auto* into = runOf(q.value(0).toLongLong()))
      into->push_back({q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toString(), q.value(4).toDouble()});
  return true;
}

}  // namespace record::store
