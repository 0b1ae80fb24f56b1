// Each write is one statement and so one transaction of its own, committed
// before it returns, or deferred (Durability.h); the session's own row is
// never deferred: each write of it is judged by what its statement found.

#include "record/store/SessionRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <map>

#include "record/store/ApprovalRows.h"
#include "record/store/ChainRows.h"
#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/OperationRows.h"
#include "record/store/RunRows.h"
#include "record/store/Schema.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreValues.h"
#include "record/store/VerificationRows.h"

namespace record::store {

namespace {

// Columns are looked up by name, so the SELECT * of loadUid does not depend on the table's column
// order. A name the row lacks gives index -1 and an invalid QVariant, which reads as empty text or
// 0 without failing the load.
SessionInfo sessionFrom(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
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
  // Text that is no ISO date leaves meterDue empty, so an optional that holds a value holds a
  // valid date.
  if (const auto due = optText(v("meter_due"))) {
    const QDate d = QDate::fromString(*due, Qt::ISODate);
    if (d.isValid()) id.meterDue = d;
  }
  // Taken as stored, not worked out again from the due date, so it keeps the judgement made when
  // the row was written.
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
  // A key that ruleFromKey does not know reads back as Simple, and the caller cannot tell it from
  // a stored Simple.
  l.rule = metrology::ruleFromKey(v("decision_rule").toString()).value_or(metrology::DecisionRule::Simple);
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

}  // namespace

// Works in two passes: it first collects the open sessions whose owner is gone, then marks and
// seals them one by one. With three open sessions, one of them exceptUid and one whose owner still
// runs, it marks the third and returns 1. A failure part way returns -1 but does not undo the
// sessions already handled.
int SessionRows::markInterrupted(const QString& exceptUid, const std::function<bool(const QString&)>& ownerRuns) {
  if (!connection_.ready()) return -1;
  QSqlDatabase db = connection_.database();
  QSqlQuery open(db);
  open.prepare(QStringLiteral("SELECT uid FROM sessions WHERE ended_utc IS NULL AND interrupted = 0 AND uid <> ?"));
  // A NULL bound here would match no row at all, as uid <> NULL is never true in SQL.
  open.addBindValue(str(exceptUid));
  if (!connection_.run("find open sessions", open)) return -1;
  QStringList gone;
  while (open.next())
    if (const QString uid = open.value(0).toString(); !ownerRuns(uid)) gone << uid;
  // Every candidate's owner has been asked by now; the SELECT is closed before updates to the same
  // table begin.
  open.finish();
  int marked = 0;
  QSqlQuery q(db);
  // The conditions of the SELECT are repeated because another process may have ended or marked the
  // session in between; such a row is then left as it is.
  q.prepare(
      QStringLiteral("UPDATE sessions SET interrupted = 1, revision = revision + 1 "
                     "WHERE uid = ? AND ended_utc IS NULL AND interrupted = 0"));
  for (const QString& uid : gone) {
    q.addBindValue(uid);
    if (!durability_.write("mark interrupted sessions", q)) return -1;
    // Adds 0 when the row no longer met the conditions, so the result counts only the rows changed
    // here. The session is sealed either way.
    marked += q.numRowsAffected();
    // The mark, and the rows a killed program left that came in at the
    // start, are the program's own: linked now.
    if (!chain_.seal(uid, QDateTime::currentDateTimeUtc())) return -1;
  }
  return marked;
}

// Inserts the identity along with the start data. Conditions, lab and reference are not part of
// this statement; updateContext fills them in later.
bool SessionRows::begin(const SessionInfo& s) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral(
      "INSERT INTO sessions (uid, started_utc, utc_offset, host, os_user, program_version, com_7k4, com_9m2, "
      "path_7k4, path_9m2, tag, serial, work_order, technician, meter_serial, meter_due, meter_overdue) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // The binding is by position and must follow the column list: these ten values, then five
  // identity texts, the due date and the overdue flag, 17 in all.
  for (const QVariant& v :
       {str(s.uid), str(codes::time(s.start)), QVariant(s.utcOffsetSeconds), str(s.host), str(s.osUser), str(s.version),
        QVariant(s.com7K4), QVariant(s.com9M2), str(s.path7K4), str(s.path9M2)})
    q.addBindValue(v);
  const Identity& id = s.identity;
  for (const QString& v : {id.tag, id.serial, id.workOrder, id.technician, id.meterSerial}) q.addBindValue(str(v));
  // Stored as ISO text, the format sessionFrom parses.
  q.addBindValue(text(id.meterDue ? std::optional(id.meterDue->toString(Qt::ISODate)) : std::nullopt));
  q.addBindValue(id.meterOverdue ? 1 : 0);
  return durability_.write("begin session", q);
}

// Runs an UPDATE of one session row and judges that it found the row.
bool SessionRows::touch(const QString& uid, const char* what, QSqlQuery& q) {
  // The uid is bound last, so each statement passed in must have its other values bound already
  // and end in "WHERE uid = ?".
  q.addBindValue(str(uid));
  // The flag stays set once failed() raises it, so it is cleared first to speak for this write
  // alone. Only a failing file or disk lets the update be kept for later: native code 778 masks to
  // 10 and raises the flag, while a refused row's 1555 masks to 19 and does not.
  connection_.clearNotWritten();
  // The disk would not take it: committed with the rows waiting, or
  // replayed by the next open, as they are.
  if (!durability_.write(what, q)) return connection_.notWritten() && durability_.keepForLater(what, q);
  // An UPDATE that matches no row is no SQL error, so an unknown uid shows only in this count. An
  // update kept for later has returned above without this check.
  if (q.numRowsAffected() == 1) return true;
  connection_.setError(QStringLiteral("%1: no session %2").arg(QLatin1String(what), uid));
  return false;
}

// The row is updated before the seal, since the chain has to cover the end time too. While writes
// are deferred the seal is passed over and the result is still true. False can also mean that the
// end was written but the seal failed.
bool SessionRows::end(const QString& uid, const QDateTime& end) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  // The revision rises by one with each update of a session's row, here as in the other UPDATE
  // statements of sessions below and above.
  q.prepare(QStringLiteral("UPDATE sessions SET ended_utc = ?, revision = revision + 1 WHERE uid = ?"));
  q.addBindValue(str(codes::time(end)));
  // The session's rows, its end among them, linked into the chain.
  return touch(uid, "end session", q) && (durability_.deferring() || chain_.seal(uid, end));
}

// Replaces all seven identity columns at once, so the caller must pass the whole identity: a field
// left empty overwrites what was stored.
bool SessionRows::updateIdentity(const QString& uid, const Identity& id) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(
      QStringLiteral("UPDATE sessions SET tag = ?, serial = ?, work_order = ?, technician = ?, "
                     "meter_serial = ?, meter_due = ?, meter_overdue = ?, revision = revision + 1 "
                     "WHERE uid = ?"));
  for (const QString& v : {id.tag, id.serial, id.workOrder, id.technician, id.meterSerial}) q.addBindValue(str(v));
  q.addBindValue(text(id.meterDue ? std::optional(id.meterDue->toString(Qt::ISODate)) : std::nullopt));
  q.addBindValue(id.meterOverdue ? 1 : 0);
  return touch(uid, "update identity", q);
}

// Each port number is followed by its path, in the statement as in the bindings. SQLite would not
// refuse two numbers swapped, so the order has to be kept by hand.
bool SessionRows::updatePorts(const QString& uid, int com7K4, const QString& path7K4, int com9M2,
                              const QString& path9M2) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(
      QStringLiteral("UPDATE sessions SET com_7k4 = ?, path_7k4 = ?, com_9m2 = ?, path_9m2 = ?, "
                     "revision = revision + 1 WHERE uid = ?"));
  q.addBindValue(com7K4);
  q.addBindValue(str(path7K4));
  q.addBindValue(com9M2);
  q.addBindValue(str(path9M2));
  return touch(uid, "update ports", q);
}

// Nothing here sets the flag back to 0. A repeated call leaves it at 1 but still raises the
// revision.
bool SessionRows::markIncomplete(const QString& uid) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("UPDATE sessions SET incomplete = 1, revision = revision + 1 WHERE uid = ?"));
  return touch(uid, "mark incomplete", q);
}

// Overwrites 18 columns together, so info must carry all of the context and not just what changed.
// The received date, contact, deviations and MPE source are left out: they go to session_details
// through addDetails.
bool SessionRows::updateContext(const QString& uid, const SessionInfo& info) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral(
      "UPDATE sessions SET customer = ?, receipt_condition = ?, ambient_temperature = ?, "
      "ambient_pressure = ?, ambient_humidity = ?, lab_name = ?, lab_address = ?, procedure_name = ?, "
      "procedure_revision = ?, decision_rule = ?, second_person = ?, lab_country = ?, ref_certificate = ?, "
      "ref_calibrated = ?, ref_u_percent = ?, ref_u_offset = ?, ref_k = ?, ref_drift_per_year = ?, "
      "revision = revision + 1 WHERE uid = ?"));
  const Conditions& c = info.conditions;
  q.addBindValue(str(c.customer));
  q.addBindValue(str(c.receipt));
  for (const auto& v : {c.temperatureC, c.pressureKPa, c.humidityPercent}) q.addBindValue(number(v));
  const LabSettings& l = info.lab;
  for (const QString& v : {l.name, l.address, l.procedure, l.revision}) q.addBindValue(str(v));
  // Stored as the rule's key, which sessionFrom turns back with ruleFromKey.
  q.addBindValue(metrology::ruleKey(l.rule));
  q.addBindValue(l.secondPerson ? 1 : 0);
  q.addBindValue(str(l.country));
  const ReferenceData& r = info.reference;
  q.addBindValue(str(r.certificate));
  q.addBindValue(text(r.calibrated ? std::optional(r.calibrated->toString(Qt::ISODate)) : std::nullopt));
  for (const auto& v : {r.percentOfReading, r.offset, r.k, r.driftPercentPerYear}) q.addBindValue(number(v));
  return touch(uid, "update the session's context", q);
}

// Adds a new row instead of changing the last one, and loadDetails reads the row with the highest
// seq: of rows 4 and 9, row 9 counts. Rows are not merged, so c must hold all four details even if
// only one changed.
bool SessionRows::addDetails(const QString& uid, qint64 seq, const Conditions& c) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO session_details (session_uid, seq, received, contact, deviations, mpe_source) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v :
       {str(uid), QVariant(seq), text(c.received ? std::optional(c.received->toString(Qt::ISODate)) : std::nullopt),
        str(c.contact), str(c.deviations), str(mpeSourceKey(c.mpeSource))})
    qb.add(v);
  return durability_.write("session details", sql, qb);
}

// The other tables refer to a session by its uid, so the id is resolved to that first. An unknown
// id and a failed query both give an empty result.
std::optional<SessionRecord> SessionRows::load(qint64 id) const {
  if (!connection_.ready()) return std::nullopt;
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("SELECT uid FROM sessions WHERE id = ?"));
  q.addBindValue(id);
  if (!connection_.run("load session", q) || !q.next()) return std::nullopt;
  return loadUid(q.value(0).toString());
}

std::optional<SessionRecord> SessionRows::loadUid(const QString& uid) const {
  if (!connection_.ready()) return std::nullopt;
  const QSqlDatabase db = connection_.database();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM sessions WHERE uid = ?"));
  q.addBindValue(uid);
  if (!connection_.run("load session", q) || !q.next()) return std::nullopt;
  SessionRecord rec;
  // Filled before the parts are read, because loadDetails adds to these same conditions.
  rec.info = sessionFrom(q);

  // Operations in order, then each table's rows into their operation.
  std::map<qint64, std::size_t> opAt;  // op seq -> index in rec.operations
  // The operations must come first: they fill rec.operations and opAt, by which the runs and
  // verifications find their operation. The chain stops at the first failure, and the caller gets
  // nothing rather than a record with parts left out.
  if (!parts_.operations.load(uid, rec, opAt) || !parts_.runs.load(uid, rec, opAt) ||
      !parts_.verifications.load(uid, rec, opAt) || !loadDetails(uid, rec.info.conditions) ||
      !parts_.approvals.load(uid, rec))
    return std::nullopt;
  return rec;
}

bool SessionRows::loadDetails(const QString& uid, Conditions& c) const {
  QSqlQuery q(connection_.database());
  q.setForwardOnly(true);
  // Only the newest row is wanted; earlier ones remain in the table as they were.
  q.prepare(
      QStringLiteral("SELECT received, contact, deviations, mpe_source FROM session_details "
                     "WHERE session_uid = ? ORDER BY seq DESC LIMIT 1"));
  q.addBindValue(uid);
  if (!connection_.run("load session details", q)) return false;
  // A session without details is no failure: c keeps the values it came with.
  if (!q.next()) return true;
  if (const auto d = optText(q.value(0))) {
    const QDate date = QDate::fromString(*d, Qt::ISODate);
    if (date.isValid()) c.received = date;
  }
  c.contact = q.value(1).toString();
  c.deviations = q.value(2).toString();
  // A key that is not known falls back to Lab.
  c.mpeSource = mpeSourceFrom(q.value(3).toString()).value_or(MpeSource::Lab);
  return true;
}

// A failed query gives an empty list, just as a store without matching sessions does.
std::vector<SessionSummary> SessionRows::list(std::optional<QString> serial) const {
  std::vector<SessionSummary> out;
  if (!connection_.ready()) return out;
  QSqlQuery q(connection_.database());
  q.setForwardOnly(true);
  // The columns must stay in the order summaryFromRow expects. The subquery counts distinct
  // points, not runs: accepted runs of rows 1, 1 and 3 count as 2.
  QString sql = QStringLiteral(
      "SELECT s.id, s.uid, s.started_utc, s.ended_utc, s.serial, s.tag, s.technician, s.host, s.interrupted, "
      "(SELECT COUNT(DISTINCT r.row_index) FROM match_runs r WHERE r.session_uid = s.uid AND r.result = 'accepted') "
      "FROM sessions s");
  // An empty serial that is given still filters; only nullopt lists every session.
  if (serial) sql += QStringLiteral(" WHERE s.serial = ?");
  // The id settles the order of sessions that started at the same time.
  sql += QStringLiteral(" ORDER BY s.started_utc DESC, s.id DESC");
  q.prepare(sql);
  if (serial) q.addBindValue(*serial);
  if (!connection_.run("list sessions", q)) return out;
  while (q.next()) out.push_back(schema::summaryFromRow(q, optTime));
  return out;
}

}  // namespace record::store
