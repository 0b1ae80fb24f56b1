// The store's writes. Each is one statement and so one transaction of its
// own, committed before it returns (or deferred, RecordStore.h). The
// statements an operation writes are prepared once each and kept.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "link/RegisterTable.h"
#include "record/store/Codes.h"
#include "record/store/RecordStore.h"
#include "record/store/StoreStatements.h"
#include "record/store/StoreValues.h"

namespace record::store {

// Looks the statement up by its SQL text and prepares it on first use, so a given text is parsed
// once per cache. The pointer returned is into the cache, which keeps the query. On failure it
// returns null and lastError_ reads, for example, "reading: " followed by the driver's words.
QSqlQuery* RecordStore::statement(const QString& sql, const QString& what) {
  auto it = st_->bySql.find(sql);
  if (it != st_->bySql.end()) return &it->second;
  // The false keeps database() from opening a closed connection as a side effect; the query is
  // built inside the map.
  it = st_->bySql.emplace(sql, QSqlQuery(QSqlDatabase::database(connection_, false))).first;
  if (it->second.prepare(sql)) return &it->second;
  // The error text is copied out before the erase below destroys the query that holds it.
  lastError_ = QStringLiteral("%1: %2").arg(what, it->second.lastError().text());
  st_->bySql.erase(it);  // tried again next time
  return nullptr;
}

// Makes the cache st_, which the public writes here test first: while it is null they return
// false, or -1 from markInterrupted, without touching the database.
bool RecordStore::prepareStatements() {
  st_ = new Statements;
  // The readings' inserts, which a match runs in its loop, are prepared
  // now: a store that cannot take them is not opened.
  for (const QString& sql : {kReadingSql, kVerificationReadingSql}) {
    // Stored under its SQL text, the key statement() searches by, so a later lookup with the same
    // constant finds this query already prepared.
    QSqlQuery& q = st_->bySql.emplace(sql, QSqlQuery(QSqlDatabase::database(connection_, false))).first->second;
    if (!q.prepare(sql)) {
      lastError_ = q.lastError().text();
      return false;
    }
  }
  return true;
}

// Returns how many sessions were marked, 0 when there were none, or -1 when the store is not ready
// or a step failed. A session counts as interrupted when it has no end, is not the caller's own
// and ownerRuns says its program is gone.
int RecordStore::markInterrupted(const QString& exceptUid, const std::function<bool(const QString&)>& ownerRuns) {
  if (!st_) return -1;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery open(db);
  open.prepare(QStringLiteral("SELECT uid FROM sessions WHERE ended_utc IS NULL AND interrupted = 0 AND uid <> ?"));
  open.addBindValue(str(exceptUid));
  if (!run("find open sessions", open)) return -1;
  // The uids are gathered first and the SELECT finished, so that no cursor is open over sessions
  // while the loop below updates that table.
  QStringList gone;
  while (open.next())
    if (const QString uid = open.value(0).toString(); !ownerRuns(uid)) gone << uid;
  open.finish();
  int marked = 0;
  QSqlQuery q(db);
  // The conditions of the SELECT are repeated because the session may have been ended or marked by
  // another program since. Such a row is left alone and adds 0 to the count: of three uids with
  // one ended meanwhile, the result is 2.
  q.prepare(
      QStringLiteral("UPDATE sessions SET interrupted = 1, revision = revision + 1 "
                     "WHERE uid = ? AND ended_utc IS NULL AND interrupted = 0"));
  for (const QString& uid : gone) {
    q.addBindValue(uid);
    // Each update is its own transaction, so a failure here returns -1 while the sessions handled
    // before it stay marked.
    if (!run("mark interrupted sessions", q)) return -1;
    marked += q.numRowsAffected();
    // The mark, and the rows a killed program left that came in at the
    // start, are the program's own: linked now.
    if (!sealSession(uid, QDateTime::currentDateTimeUtc())) return -1;
  }
  return marked;
}

// Inserts the session's row with 17 values bound by position: ten from the session, five identity
// texts, then the two meter due fields. A column added to the list needs its placeholder and its
// bind at the same position.
bool RecordStore::beginSession(const SessionInfo& s) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral(
      "INSERT INTO sessions (uid, started_utc, utc_offset, host, os_user, program_version, com_7k4, com_9m2, "
      "path_7k4, path_9m2, tag, serial, work_order, technician, meter_serial, meter_due, meter_overdue) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const QVariant& v :
       {str(s.uid), str(codes::time(s.start)), QVariant(s.utcOffsetSeconds), str(s.host), str(s.osUser), str(s.version),
        QVariant(s.com7K4), QVariant(s.com9M2), str(s.path7K4), str(s.path9M2)})
    q.addBindValue(v);
  // The identity follows the ports in the column list, so these binds must come after the loop
  // above.
  const Identity& id = s.identity;
  for (const QString& v : {id.tag, id.serial, id.workOrder, id.technician, id.meterSerial}) q.addBindValue(str(v));
  // A due date is stored as ISO text such as 2031-04-09, which sorts in date order; without one,
  // text() is given nullopt.
  q.addBindValue(text(id.meterDue ? std::optional(id.meterDue->toString(Qt::ISODate)) : std::nullopt));
  q.addBindValue(id.meterOverdue ? 1 : 0);
  return run("begin session", q);
}

// Runs an UPDATE of one session row and judges that it found the row.
bool RecordStore::touchSession(const QString& uid, const char* what, QSqlQuery& q) {
  // The uid is bound last, so a caller's SQL must end in "WHERE uid = ?" and its other values must
  // be bound before the call.
  q.addBindValue(str(uid));
  // Cleared first, so that the test after run() speaks of this statement and not of an earlier
  // one.
  notWritten_ = false;
  // The disk would not take it: committed with the rows waiting, or
  // replayed by the next open, as they are.
  if (!run(what, q)) return notWritten_ && keepForLater(what, q);
  // An UPDATE that matches no row is no error to SQLite, so only the row count shows that the
  // session is missing.
  if (q.numRowsAffected() == 1) return true;
  lastError_ = QStringLiteral("%1: no session %2").arg(QLatin1String(what), uid);
  return false;
}

// Stores the end, then seals the session's rows. While deferring_ is set the seal is left out and
// the update alone decides the result. Otherwise a failed seal gives false although the end is
// already stored.
bool RecordStore::endSession(const QString& uid, const QDateTime& end) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("UPDATE sessions SET ended_utc = ?, revision = revision + 1 WHERE uid = ?"));
  q.addBindValue(str(codes::time(end)));
  // The session's rows, its end among them, linked into the chain.
  return touchSession(uid, "end session", q) && (deferring_ || sealSession(uid, end));
}

// Replaces the seven identity columns together, so the caller passes the whole identity: a field
// left empty overwrites what the row held.
bool RecordStore::updateIdentity(const QString& uid, const Identity& id) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(
      QStringLiteral("UPDATE sessions SET tag = ?, serial = ?, work_order = ?, technician = ?, "
                     "meter_serial = ?, meter_due = ?, meter_overdue = ?, revision = revision + 1 "
                     "WHERE uid = ?"));
  // The same order as the SET list; all five are texts, so a swap would go unnoticed by the
  // database.
  for (const QString& v : {id.tag, id.serial, id.workOrder, id.technician, id.meterSerial}) q.addBindValue(str(v));
  q.addBindValue(text(id.meterDue ? std::optional(id.meterDue->toString(Qt::ISODate)) : std::nullopt));
  q.addBindValue(id.meterOverdue ? 1 : 0);
  return touchSession(uid, "update identity", q);
}

// Each port's number is bound next to its path here, whereas beginSession binds both numbers and
// then both paths.
bool RecordStore::updatePorts(const QString& uid, int com7K4, const QString& path7K4, int com9M2,
                              const QString& path9M2) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(
      QStringLiteral("UPDATE sessions SET com_7k4 = ?, path_7k4 = ?, com_9m2 = ?, path_9m2 = ?, "
                     "revision = revision + 1 WHERE uid = ?"));
  q.addBindValue(com7K4);
  q.addBindValue(str(path7K4));
  q.addBindValue(com9M2);
  q.addBindValue(str(path9M2));
  return touchSession(uid, "update ports", q);
}

// Sets the flag to 1 whatever it was, so a repeat succeeds too, though it raises the revision
// again.
bool RecordStore::markIncomplete(const QString& uid) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("UPDATE sessions SET incomplete = 1, revision = revision + 1 WHERE uid = ?"));
  return touchSession(uid, "mark incomplete", q);
}

// Overwrites 18 columns from the conditions, the lab settings and the reference in one statement,
// so a reader cannot see half of a change. The received date, contact, deviations and MPE source
// are not among them: addSessionDetails keeps those.
bool RecordStore::updateContext(const QString& uid, const SessionInfo& info) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(
      QStringLiteral("UPDATE sessions SET customer = ?, receipt_condition = ?, ambient_temperature = ?, "
                     "ambient_pressure = ?, ambient_humidity = ?, lab_name = ?, lab_address = ?, procedure_name = ?, "
                     "procedure_revision = ?, decision_rule = ?, second_person = ?, lab_country = ?, ref_certificate = ?, "
                     "ref_calibrated = ?, ref_u_percent = ?, ref_u_offset = ?, ref_k = ?, ref_drift_per_year = ?, "
                     "revision = revision + 1 WHERE uid = ?"));
  const Conditions& c = info.conditions;
  q.addBindValue(str(c.customer));
  q.addBindValue(str(c.receipt));
  // The columns carry no unit; the order here, temperature, pressure, humidity, is what puts each
  // number in its place.
  for (const auto& v : {c.temperatureC, c.pressureKPa, c.humidityPercent}) q.addBindValue(number(v));
  const LabSettings& l = info.lab;
  for (const QString& v : {l.name, l.address, l.procedure, l.revision}) q.addBindValue(str(v));
  q.addBindValue(ruleKey(l.rule));
  q.addBindValue(l.secondPerson ? 1 : 0);
  // The country is bound apart from the other lab texts because its column stands after
  // second_person.
  q.addBindValue(str(l.country));
  const ReferenceData& r = info.reference;
  q.addBindValue(str(r.certificate));
  q.addBindValue(text(r.calibrated ? std::optional(r.calibrated->toString(Qt::ISODate)) : std::nullopt));
  for (const auto& v : {r.percentOfReading, r.offset, r.k, r.driftPercentPerYear}) q.addBindValue(number(v));
  return touchSession(uid, "update the session's context", q);
}

// Numbers approvals within their session: COALESCE turns the missing maximum of a first approval
// into 0, giving 1, and a session that holds 1 and 2 gets 3. Since the row is selected from
// sessions, an unknown uid inserts nothing instead of failing.
bool RecordStore::addApproval(const QString& uid, const Approval& a) {
  if (!st_) return false;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  // One statement: the number and the row together, in one transaction.
  q.prepare(QStringLiteral(
      "INSERT INTO approvals (session_uid, seq, role, person, os_user, at_utc, meaning, authenticated_as) "
      "SELECT s.uid, (SELECT COALESCE(MAX(a.seq), 0) + 1 FROM approvals a WHERE a.session_uid = s.uid), "
      "?, ?, ?, ?, ?, ? FROM sessions s WHERE s.uid = ?"));
  // The session uid and the number come from the SELECT, so the role is the first value bound and
  // the uid, for the WHERE, the last.
  q.addBindValue(roleKey(a.role));
  q.addBindValue(str(a.person));
  q.addBindValue(str(a.osUser));
  q.addBindValue(str(codes::time(a.at)));
  q.addBindValue(str(a.meaning));
  q.addBindValue(text(a.authenticatedAs));
  q.addBindValue(str(uid));
  if (!run("add approval", q)) return false;
  // The new row is linked into the chain at once, with the present time and not the approval's
  // own. A false from the seal leaves the approval stored.
  if (q.numRowsAffected() == 1) return sealSession(uid, QDateTime::currentDateTimeUtc());
  lastError_ = QStringLiteral("add approval: no session %1").arg(uid);
  return false;
}

// Inserts the operation with its start only; endOperation fills in the end, outcome and message
// later. Here and in the writes that pass a Binder, the SQL must stay the same from call to call
// with the values in the Binder, because statements are kept by their text.
bool RecordStore::beginOperation(const QString& uid, qint64 seq, core::journal::Operation kind, const QDateTime& start) {
  if (!st_) return false;
  const QString sql = QStringLiteral("INSERT INTO operations (session_uid, seq, kind, started_utc) VALUES (?, ?, ?, ?)");
  Binder qb;
  qb.add(str(uid));
  qb.add(seq);
  qb.add(codes::operation(kind));
  qb.add(str(codes::time(start)));
  return run("begin operation", sql, qb);
}

// Replaces an earlier note. Unlike touchSession, nothing here looks at the number of rows changed.
bool RecordStore::setOperationNote(const QString& uid, qint64 opSeq, const QString& note) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("UPDATE operations SET note = ?, revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(str(note));
  qb.add(str(uid));
  qb.add(opSeq);
  return run("operation note", sql, qb);
}

// Completes the row beginOperation made, found by session and operation number together, since the
// numbers are used within a session.
bool RecordStore::endOperation(const QString& uid, qint64 opSeq, const QDateTime& end, core::journal::Outcome outcome,
                               const QString& message) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("UPDATE operations SET ended_utc = ?, outcome = ?, message = ?, "
                     "revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(str(codes::time(end)));
  qb.add(codes::outcome(outcome));
  qb.add(str(message));
  qb.add(str(uid));
  qb.add(opSeq);
  return run("end operation", sql, qb);
}

// The row has its own number, seq, and points to its operation through op_seq; the text received
// and the text shown are kept side by side.
bool RecordStore::addRegisterRead(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::RegisterRead& r) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("INSERT INTO register_reads (session_uid, seq, op_seq, reg, received, shown) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq), QVariant(r.reg), str(r.received), str(r.shown)})
    qb.add(v);
  return run("register read", sql, qb);
}

// Keeps the command and reply as text. The register and value that CommandSent also carries are
// not columns of this table.
bool RecordStore::addCommand(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::CommandSent& c) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("INSERT INTO commands (session_uid, seq, op_seq, command, answered, reply) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v :
       {str(uid), QVariant(seq), QVariant(opSeq), str(c.command), QVariant(c.answered ? 1 : 0), str(c.reply)})
    qb.add(v);
  return run("command", sql, qb);
}

// The value held goes through text(), as the optional values do, while the value sent is bound as
// a plain string.
bool RecordStore::addReadBack(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::ReadBack& r) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("INSERT INTO read_backs (session_uid, seq, op_seq, reg, sent_value, held) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq), QVariant(r.reg), str(r.sent)}) qb.add(v);
  qb.add(text(r.held));
  return run("read-back", sql, qb);
}

// Adds one row with a column for each register of the table. For the After role it goes on to
// update the operation, as a second statement: if that one fails the result is false, though the
// snapshot itself was written.
bool RecordStore::addSnapshot(const QString& uid, qint64 seq, qint64 opSeq, SnapshotRole role,
                              const core::journal::TransmitterSnapshot& s, bool fullRead) {
  if (!st_) return false;
  // Columns and values from the one register table, in the same order.
  static const QString sql = [] {
    // Built once, on the first call. With registers in columns a and b the list becomes ", a, b"
    // and the placeholders ", ?, ?", giving seven of each with the five fixed ones. Column names
    // cannot be bound, so they are joined into the text.
    QString columns;
    for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
      columns += QStringLiteral(", ") + QLatin1String(r.column);
    return QStringLiteral("INSERT INTO snapshots (session_uid, seq, op_seq, role, full_read%1) VALUES (?, ?, ?, ?, ?%2)")
        .arg(columns, QStringLiteral(", ?").repeated(qsizetype(comms::tx::SnapshotRegisters().size())));
  }();
  Binder qb;
  qb.add(str(uid));
  qb.add(seq);
  qb.add(opSeq);
  qb.add(role == SnapshotRole::Before  ? QStringLiteral("before")
         : role == SnapshotRole::After ? QStringLiteral("after")
                                       : QStringLiteral("written"));
  qb.add(fullRead ? 1 : 0);
  // One value is bound for each register, in the order the columns were joined, so the number of
  // values fits the placeholders.
  for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters()) qb.add(text(s.value(r.number)));
  if (!run("snapshot", sql, qb)) return false;
  // Only the After snapshot says whether the operation read everything; Before and Written leave
  // the operation's full_read as it was.
  if (role != SnapshotRole::After) return true;
  const QString opSql = QStringLiteral(
      "UPDATE operations SET full_read = ?, revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder opb;
  opb.add(fullRead ? 1 : 0);
  opb.add(str(uid));
  opb.add(opSeq);
  return run("snapshot's operation", opSql, opb);
}

// Three values are bound here, and bindPoint has to supply the other nine in the column order from
// row_index to times_thousand.
bool RecordStore::beginRun(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::MatchSetup& m) {
  if (!st_) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO match_runs (session_uid, seq, op_seq, row_index, percent, lower_limit, upper_limit, readings, "
      "tolerance, full_scale, units, times_thousand) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq)}) qb.add(v);
  bindPoint(qb, m);
  return run("begin run", sql, qb);
}

// Uses the statement prepareStatements made ready when the store opened, so the first reading of a
// match need not wait for it to be parsed. The values must follow the column order of kReadingSql.
bool RecordStore::addReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::Reading& r) {
  if (!st_) return false;
  Binder qb;
  for (const QVariant& v :
       {str(uid), QVariant(seq), QVariant(runSeq), QVariant(r.index), str(codes::time(r.time)), str(r.meterField),
        QVariant(r.flow), QVariant(r.yBits), QVariant(r.xBits), str(r.transmitterReply), number(r.meterReplyMs),
        number(r.transmitterReplyMs)})
    qb.add(v);
  return run("reading", kReadingSql, qb);
}

// Settling readings have a table of their own, so a query over a run's readings does not pick them
// up.
bool RecordStore::addSettlingReading(const QString& uid, qint64 seq, qint64 runSeq,
                                     const core::journal::SettlingReading& r) {
  if (!st_) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO settling_readings (session_uid, seq, run_seq, reading_index, seconds, meter_field, flow) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(runSeq), QVariant(r.index), QVariant(r.seconds),
                            str(r.meterField), QVariant(r.flow)})
    qb.add(v);
  return run("settling reading", sql, qb);
}

// Inserts a row for each change under a new seq, so earlier details stay on record, where
// updateContext overwrites its columns.
bool RecordStore::addSessionDetails(const QString& uid, qint64 seq, const Conditions& c) {
  if (!st_) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO session_details (session_uid, seq, received, contact, deviations, mpe_source) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq),
                            text(c.received ? std::optional(c.received->toString(Qt::ISODate)) : std::nullopt),
                            str(c.contact), str(c.deviations), str(mpeSourceKey(c.mpeSource))})
    qb.add(v);
  return run("session details", sql, qb);
}

bool RecordStore::addRunTarget(const QString& uid, qint64 seq, qint64 runSeq, double targetUFs) {
  if (!st_) return false;
  const QString sql =
      QStringLiteral("INSERT INTO run_targets (session_uid, seq, run_seq, target_u_fs) VALUES (?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(runSeq), QVariant(targetUFs)}) qb.add(v);
  return run("run target", sql, qb);
}

// Closes the row beginRun made. Without statistics, taken is 0 and the flow figures are passed on
// as nullopt.
bool RecordStore::endRun(const QString& uid, qint64 runSeq, const core::journal::MatchEnd& e,
                         const std::optional<FlowStatistics>& stats, bool unsteady) {
  if (!st_) return false;
  const QString sql = QStringLiteral(
      "UPDATE match_runs SET result = ?, average_flow = ?, average_y = ?, average_x = ?, taken = ?, mean_flow = ?, "
      "std_dev = ?, std_error = ?, min_flow = ?, max_flow = ?, unsteady = ?, revision = revision + 1 "
      "WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(codes::matchResult(e.result));
  qb.add(str(e.averageFlow));
  qb.add(str(e.averageY));
  qb.add(str(e.averageX));
  qb.add(stats ? stats->count : 0);
  qb.add(number(stats ? std::optional(stats->mean) : std::nullopt));
  // stdDev and stdError are optional in themselves, so they can be absent even when the mean is
  // there; mean, min and max are plain numbers and are wrapped.
  qb.add(number(stats ? stats->stdDev : std::nullopt));
  qb.add(number(stats ? stats->stdError : std::nullopt));
  qb.add(number(stats ? std::optional(stats->min) : std::nullopt));
  qb.add(number(stats ? std::optional(stats->max) : std::nullopt));
  qb.add(unsteady ? 1 : 0);
  qb.add(str(uid));
  qb.add(runSeq);
  return run("end run", sql, qb);
}

// The bytes are stored as lower-case hex text, so the two bytes 0x01 0x0D become "010d" and zero
// bytes survive. This statement is prepared anew on each call and is not kept in the cache.
bool RecordStore::addTraffic(const TrafficChunk& c) {
  if (!st_) return false;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(
      QStringLiteral("INSERT INTO traffic (session_uid, seq, port, direction, data, mono_ns, wall_utc) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  for (const QVariant& v :
       {str(c.sessionUid), QVariant(c.seq), str(c.port),
        QVariant(c.outgoing ? QStringLiteral("out") : QStringLiteral("in")),
        QVariant(QString::fromLatin1(c.bytes.toHex())), QVariant(c.monoNs), str(codes::time(c.wall))})
    q.addBindValue(v);
  return run("traffic", q);
}

}  // namespace record::store
