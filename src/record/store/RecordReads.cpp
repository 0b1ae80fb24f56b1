// The store read back into the plain values of SessionRecord.h.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <map>

#include "link/RegisterTable.h"
#include "record/store/Codes.h"
#include "record/store/RecordStore.h"
#include "record/store/Schema.h"
#include "record/store/Snapshots.h"
#include "record/store/StoreValues.h"

namespace record::store {

namespace {

// Keeps a NULL time apart from a written one: NULL becomes no value, while text goes through
// codes::timeFrom. A session or operation whose ended_utc is NULL therefore loads with no end.
// list() also hands this function to schema::summaryFromRow.
std::optional<QDateTime> optTime(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return codes::timeFrom(v.toString());
}

// Needs `q` to stand on a row that holds the columns of sessions, as after the SELECT * and next()
// in loadUid. Columns are found by name, so their order in the table doesn't matter, but renaming
// one in the schema means renaming it here too.
SessionInfo sessionFrom(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
  // A name the row lacks gives index -1, for which QSqlQuery::value returns an invalid QVariant.
  // The field then reads as empty or 0 and the load goes on, so a misspelt name doesn't stop it.
  auto v = [&](const char* name) { return q.value(r.indexOf(QLatin1String(name))); };
  SessionInfo s;
  s.id = v("id").toLongLong();
  s.uid = v("uid").toString();
  s.start = codes::timeFrom(v("started_utc").toString());
  s.end = optTime(v("ended_utc"));
  s.utcOffsetSeconds = v("utc_offset").toInt();
  s.host = v("host").toString();
  s.osUser = v("os_user").toString();
  s.version = v("program_version").toString();
  s.com7K4 = v("com_7k4").toInt();
  s.com9M2 = v("com_9m2").toInt();
  s.path7K4 = v("path_7k4").toString();
  s.path9M2 = v("path_9m2").toString();
  s.interrupted = v("interrupted").toInt() != 0;
  s.incomplete = v("incomplete").toInt() != 0;
  Identity& id = s.identity;
  id.tag = v("tag").toString();
  id.serial = v("serial").toString();
  id.workOrder = v("work_order").toString();
  id.technician = v("technician").toString();
  id.meterSerial = v("meter_serial").toString();
  if (const auto due = optText(v("meter_due"))) {
    // Text that is no real ISO date, such as 2025-02-30, parses to an invalid QDate. The field is
    // then left unset instead of holding that date.
    const QDate d = QDate::fromString(*due, Qt::ISODate);
    if (d.isValid()) id.meterDue = d;
  }
  id.meterOverdue = v("meter_overdue").toInt() != 0;
  Conditions& c = s.conditions;
  c.customer = v("customer").toString();
  c.receipt = v("receipt_condition").toString();
  c.temperatureC = optNumber(v("ambient_temperature"));
  c.pressureKPa = optNumber(v("ambient_pressure"));
  c.humidityPercent = optNumber(v("ambient_humidity"));
  LabSettings& l = s.lab;
  l.name = v("lab_name").toString();
  l.address = v("lab_address").toString();
  l.procedure = v("procedure_name").toString();
  l.revision = v("procedure_revision").toString();
  // A key that ruleFromKey doesn't know reads as Simple, so an odd value in this column doesn't
  // keep the session from loading.
  l.rule = ruleFromKey(v("decision_rule").toString()).value_or(DecisionRule::Simple);
  l.secondPerson = v("second_person").toInt() != 0;
  l.country = v("lab_country").toString();
  ReferenceData& ref = s.reference;
  ref.certificate = v("ref_certificate").toString();
  if (const auto cal = optText(v("ref_calibrated"))) {
    const QDate d = QDate::fromString(*cal, Qt::ISODate);
    if (d.isValid()) ref.calibrated = d;
  }
  ref.percentOfReading = optNumber(v("ref_u_percent"));
  ref.offset = optNumber(v("ref_u_offset"));
  ref.k = optNumber(v("ref_k"));
  ref.driftPercentPerYear = optNumber(v("ref_drift_per_year"));
  return s;
}

// Takes one column for each entry of comms::tx::SnapshotRegisters(), by that entry's column name,
// and files the value under the register's number. A register added to that table is read here
// without a change, provided the snapshots table has its column.
core::journal::TransmitterSnapshot snapshotFrom(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
  auto reg = [&](const QString& name) { return optText(q.value(r.indexOf(name))); };
  core::journal::TransmitterSnapshot s;
  for (const comms::tx::RegisterInfo& info : comms::tx::SnapshotRegisters())
    s.set(info.number, reg(QLatin1String(info.column)));
  return s;
}

}  // namespace

// The other tables refer to a session by its uid, not by this row id, so the id is first turned
// into the uid and loadUid does the rest. An unknown id and a failed query both give no value.
std::optional<SessionRecord> RecordStore::load(qint64 id) const {
  if (!st_) return std::nullopt;
  // The `false` asks Qt for the connection as it is: a closed one is not opened by reading from
  // it.
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("SELECT uid FROM sessions WHERE id = ?"));
  q.addBindValue(id);
  if (!run("load session", q) || !q.next()) return std::nullopt;
  return loadUid(q.value(0).toString());
}

// Builds the record from the outside in: the session's row, its operations, the steps of each
// operation, then runs, verifications, details and approvals. A query that fails on the way gives
// up the whole record, so the caller doesn't get a partly filled one. An unknown uid gives no
// value as well.
std::optional<SessionRecord> RecordStore::loadUid(const QString& uid) const {
  if (!st_) return std::nullopt;
  const QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM sessions WHERE uid = ?"));
  q.addBindValue(uid);
  if (!run("load session", q) || !q.next()) return std::nullopt;
  SessionRecord rec;
  rec.info = sessionFrom(q);

  // Operations in order, then each kind of step into its operation.
  std::map<qint64, std::size_t> opAt;  // op seq -> index in rec.operations
  // Prepares, binds and runs in one go, so one QSqlQuery can serve several selects in turn. It
  // binds the uid and nothing else: the SQL passed in must have exactly one placeholder.
  auto select = [&](QSqlQuery& s, const QString& sql) {
    s.setForwardOnly(true);
    s.prepare(sql);
    s.addBindValue(uid);
    return run("load session", s);
  };
  QSqlQuery ops(db);
  if (!select(ops, QStringLiteral("SELECT seq, kind, started_utc, ended_utc, outcome, message, full_read, note "
                                  "FROM operations WHERE session_uid = ? ORDER BY seq")))
    return std::nullopt;
  while (ops.next()) {
    OperationRecord op;
    op.id = ops.value(0).toLongLong();
    // A kind the code table doesn't know is shown as ReadSettings, so the operation and its steps
    // are kept.
    op.kind = codes::operationFrom(ops.value(1).toString()).value_or(core::journal::Operation::ReadSettings);
    op.start = codes::timeFrom(ops.value(2).toString());
    op.end = optTime(ops.value(3));
    // A NULL outcome leaves the field unset, which keeps an operation with no outcome recorded
    // apart from one that has any.
    if (!ops.value(4).isNull()) op.outcome = codes::outcomeFrom(ops.value(4).toString());
    op.message = ops.value(5).toString();
    op.fullRead = ops.value(6).toInt() != 0;
    op.note = ops.value(7).toString();
    // The size before push_back is the index the operation is about to get: with two already
    // stored, the third is filed under 2. Indices are kept here because the vector may move its
    // elements while it grows, which would leave pointers dangling.
    opAt[op.id] = rec.operations.size();
    rec.operations.push_back(std::move(op));
  }
  // Gives nullptr for a step whose op_seq names no operation of this session, and the loops below
  // pass over such a row. The pointer is into rec.operations, so use it before anything is added
  // there.
  auto opOf = [&](const QVariant& opSeq) -> OperationRecord* {
    const auto it = opAt.find(opSeq.toLongLong());
    return it == opAt.end() ? nullptr : &rec.operations[it->second];
  };

  QSqlQuery s(db);
  if (!select(s, QStringLiteral("SELECT op_seq, reg, received, shown, seq FROM register_reads "
                                "WHERE session_uid = ? ORDER BY seq")))
    return std::nullopt;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      op->reads.push_back(
          {{s.value(1).toInt(), s.value(2).toString(), s.value(3).toString()}, s.value(4).toLongLong()});
  if (!select(s, QStringLiteral("SELECT op_seq, command, answered, reply FROM commands "
                                "WHERE session_uid = ? ORDER BY seq")))
    return std::nullopt;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      // A write's register and value are kept in its read-back and the
      // operation's written snapshot, not in the command's row.
      op->commands.push_back({s.value(1).toString(), s.value(2).toInt() != 0, s.value(3).toString(), 0, QString()});
  if (!select(s, QStringLiteral("SELECT op_seq, reg, sent_value, held, seq FROM read_backs "
                                "WHERE session_uid = ? ORDER BY seq")))
    return std::nullopt;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      op->readBacks.push_back(
          {{s.value(1).toInt(), s.value(2).toString(), optText(s.value(3))}, s.value(4).toLongLong()});
  // Selects every column because snapshotFrom looks up one for each register by name; op_seq,
  // role, full_read and seq are found by name for the same reason.
  if (!select(s, QStringLiteral("SELECT * FROM snapshots WHERE session_uid = ? ORDER BY seq"))) return std::nullopt;
  while (s.next()) {
    auto* op = opOf(s.value(s.record().indexOf(QStringLiteral("op_seq"))));
    if (!op) continue;
    const QString role = s.value(s.record().indexOf(QStringLiteral("role"))).toString();
    const bool full = s.value(s.record().indexOf(QStringLiteral("full_read"))).toInt() != 0;
    const auto snap = snapshotFrom(s);
    // Only `before` and `written` are told apart by name. A row with any other role falls through
    // and counts as the state after the operation, which also feeds asFound and asLeft.
    if (role == QLatin1String("before")) {
      op->before = snap;
      continue;
    }
    if (role == QLatin1String("written")) {
      op->written = snap;
      continue;
    }
    op->after = snap;
    // Goes with op->after: should an operation have several such rows, both come from the one with
    // the highest seq.
    op->afterSeq = s.value(s.record().indexOf(QStringLiteral("seq"))).toLongLong();
    // As found is the first full read alone, while as left folds in every after snapshot in order
    // of seq. With a partial P, then a full F, then a partial Q, asFound is F, and asLeft is P
    // merged with F, then with Q.
    if (full && !rec.asFound) rec.asFound = snap;
    rec.asLeft = rec.asLeft ? mergedSnapshot(*rec.asLeft, snap) : snap;
  }
  // These come after the loop over operations because they find their operation through opAt,
  // which must be complete. loadDetails adds to the conditions that sessionFrom has already filled
  // in.
  if (!loadRuns(uid, rec, opAt) || !loadVerifications(uid, rec, opAt) || !loadDetails(uid, rec.info.conditions))
    return std::nullopt;
  if (!select(s, QStringLiteral("SELECT role, person, os_user, at_utc, meaning, authenticated_as FROM approvals "
                                "WHERE session_uid = ? ORDER BY seq")))
    return std::nullopt;
  while (s.next()) {
    Approval a;
    // An unknown role key reads as Reviewed, so the approval still appears in the record.
    a.role = roleFromKey(s.value(0).toString()).value_or(Approval::Role::Reviewed);
    a.person = s.value(1).toString();
    a.osUser = s.value(2).toString();
    a.at = codes::timeFrom(s.value(3).toString());
    a.meaning = s.value(4).toString();
    if (!s.value(5).isNull()) a.authenticatedAs = s.value(5).toString();
    rec.approvals.push_back(a);
  }
  return rec;
}

// Reads the runs first and notes where each one ended up, then hangs readings, settling readings
// and targets on them by run_seq. Returns false only when a query fails; rows that belong to no
// loaded operation or run are skipped.
bool RecordStore::loadRuns(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const {
  const QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT seq, op_seq, row_index, percent, lower_limit, upper_limit, readings, tolerance, full_scale, units, "
      "times_thousand, result, average_flow, average_y, average_x, taken, mean_flow, std_dev, std_error, min_flow, "
      "max_flow, unsteady FROM match_runs WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!run("load runs", q)) return false;
  // Points at runs inside rec.operations, so no operation may be added or removed until this
  // method returns.
  std::map<qint64, MatchRun*> runAt;
  while (q.next()) {
    const auto it = opAt.find(q.value(1).toLongLong());
    if (it == opAt.end()) continue;
    MatchRun run;
    // pointFrom starts at column 2, and the end of the run is read from column 11 on. All reads
    // here go by position, so a column added to the SELECT in the middle shifts every number after
    // it.
    run.setup = pointFrom(q, 2);
    // The result column decides whether the run has an end at all: NULL leaves run.end unset. A
    // result that is there but unknown counts as Failed, so it can't pass for an accepted one.
    if (!q.value(11).isNull()) {
      core::journal::MatchEnd e;
      e.result = codes::matchResultFrom(q.value(11).toString()).value_or(core::journal::MatchResult::Failed);
      e.averageFlow = q.value(12).toString();
      e.averageY = q.value(13).toString();
      e.averageX = q.value(14).toString();
      run.end = e;
    }
    // Statistics need at least one reading taken and a stored mean. With taken = 0 the run gets no
    // statistics, rather than a mean, minimum and maximum of 0 that look measured.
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
    // Taken after the move, from the run's final place in the operation; the local `run` is gone
    // at the end of this pass.
    runAt[q.value(0).toLongLong()] = &*op.match;
  }
  q.prepare(
      QStringLiteral("SELECT run_seq, reading_index, time_utc, meter_field, flow, y_bits, x_bits, "
                     "transmitter_reply, meter_reply_ms, transmitter_reply_ms FROM readings WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!run("load readings", q)) return false;
  while (q.next()) {
    const auto it = runAt.find(q.value(0).toLongLong());
    if (it == runAt.end()) continue;
    it->second->readings.push_back({q.value(1).toInt(), codes::timeFrom(q.value(2).toString()), q.value(3).toString(),
                                    q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble(),
                                    q.value(7).toString(), optNumber(q.value(8)), optNumber(q.value(9))});
  }
  // Both helpers look up their run through a callback, so they needn't know where runs are kept.
  // The && means targets are not read once settling readings have failed.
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

// Rows of session_details are not merged: the one with the highest seq stands for the session. A
// session without such a row is no failure, so the method returns true and leaves the conditions
// as they were.
bool RecordStore::loadDetails(const QString& uid, Conditions& c) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT received, contact, deviations, mpe_source FROM session_details "
                           "WHERE session_uid = ? ORDER BY seq DESC LIMIT 1"));
  q.addBindValue(uid);
  if (!run("load session details", q)) return false;
  if (!q.next()) return true;
  if (const auto d = optText(q.value(0))) {
    const QDate date = QDate::fromString(*d, Qt::ISODate);
    if (date.isValid()) c.received = date;
  }
  c.contact = q.value(1).toString();
  c.deviations = q.value(2).toString();
  c.mpeSource = mpeSourceFrom(q.value(3).toString()).value_or(MpeSource::Lab);
  return true;
}

// Writes into the setup that pointFrom made, so it must run after the runs are loaded. Rows come
// in order of seq: if a run has two targets, the later one stands. A run with no row keeps the
// targetUFs it had.
bool RecordStore::loadTargets(const QString& uid,
                              const std::function<core::journal::MatchSetup*(qint64 runSeq)>& setupOf) const {
  const QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT run_seq, target_u_fs FROM run_targets WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!run("load run targets", q)) return false;
  while (q.next())
    if (core::journal::MatchSetup* into = setupOf(q.value(0).toLongLong())) into->targetUFs = q.value(1).toDouble();
  return true;
}

// Appends to whatever list runOf returns for the run, in order of seq, and skips the row when it
// returns nullptr. It doesn't clear the list first, so calling it twice for the same runs would
// double their readings.
bool RecordStore::loadSettling(const QString& uid,
                               const std::function<std::vector<core::journal::SettlingReading>*(qint64)>& runOf) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT run_seq, reading_index, seconds, meter_field, flow FROM settling_readings "
                           "WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!run("load settling readings", q)) return false;
  while (q.next())
    if (auto* into = runOf(q.value(0).toLongLong()))
      into->push_back({q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toString(), q.value(4).toDouble()});
  return true;
}

// Gives the newest session first, and of two with the same start the one with the higher id. The
// count is of distinct rows with an accepted run: row 3 accepted twice and row 5 once make 2. A
// failed query gives an empty list, just as a store with no sessions does.
std::vector<SessionSummary> RecordStore::list(std::optional<QString> serial) const {
  std::vector<SessionSummary> out;
  if (!st_) return out;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  QString sql = QStringLiteral(
      "SELECT s.id, s.uid, s.started_utc, s.ended_utc, s.serial, s.tag, s.technician, s.host, s.interrupted, "
      "(SELECT COUNT(DISTINCT r.row_index) FROM match_runs r WHERE r.session_uid = s.uid AND r.result = 'accepted') "
      "FROM sessions s");
  // Adds the only placeholder, so the bind below hangs on the same condition; the two must change
  // together.
  if (serial) sql += QStringLiteral(" WHERE s.serial = ?");
  sql += QStringLiteral(" ORDER BY s.started_utc DESC, s.id DESC");
  q.prepare(sql);
  if (serial) q.addBindValue(*serial);
  if (!run("list sessions", q)) return out;
  while (q.next()) out.push_back(schema::summaryFromRow(q, optTime));
  return out;
}

}  // namespace record::store
