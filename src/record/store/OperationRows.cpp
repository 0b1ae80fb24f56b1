// Each write is one statement and so one transaction of its own, committed
// before it returns, or deferred (Durability.h).

#include "record/store/OperationRows.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "link/RegisterTable.h"
#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/Snapshots.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreValues.h"

namespace record::store {

namespace {

// Finds each register's column by name, because load() selects every column of the table and the
// positions are not fixed here. The register table gives the names, as it does for the INSERT in
// addSnapshot().
core::journal::TransmitterSnapshot snapshotFrom(const QSqlQuery& q) {
  const QSqlRecord r = q.record();
  auto reg = [&](const QString& name) { return optText(q.value(r.indexOf(name))); };
  core::journal::TransmitterSnapshot s;
  for (const comms::tx::RegisterInfo& info : comms::tx::SnapshotRegisters())
    s.set(info.number, reg(QLatin1String(info.column)));
  return s;
}

}  // namespace

// Inserts the row without an end or an outcome; end() fills those in. The `seq` given here is the
// `opSeq` that later calls use to find this row.
bool OperationRows::begin(const QString& uid, qint64 seq, core::journal::Operation kind, const QDateTime& start) {
  if (!connection_.ready()) return false;
  const QString sql =
      QStringLiteral("INSERT INTO operations (session_uid, seq, kind, started_utc) VALUES (?, ?, ?, ?)");
  Binder qb;
  qb.add(str(uid));
  qb.add(seq);
  qb.add(codes::operation(kind));
  qb.add(str(codes::time(start)));
  // While rows are deferred, true means kept in the file of pending rows: a read of the database
  // may not see the row yet.
  return durability_.write("begin operation", sql, qb);
}

bool OperationRows::setNote(const QString& uid, qint64 opSeq, const QString& note) {
  if (!connection_.ready()) return false;
  // The revision is raised inside the statement, so no read is needed first, which would miss rows
  // still pending.
  const QString sql =
      QStringLiteral("UPDATE operations SET note = ?, revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(str(note));
  qb.add(str(uid));
  qb.add(opSeq);
  return durability_.write("operation note", sql, qb);
}

// The row from begin() must come first: an UPDATE that matches no row is no error in SQL, and the
// end would be lost silently. Deferred rows are committed in order, which keeps the INSERT ahead
// of this.
bool OperationRows::end(const QString& uid, qint64 opSeq, const QDateTime& end, core::journal::Outcome outcome,
                        const QString& message) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "UPDATE operations SET ended_utc = ?, outcome = ?, message = ?, "
      "revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(str(codes::time(end)));
  qb.add(codes::outcome(outcome));
  qb.add(str(message));
  qb.add(str(uid));
  qb.add(opSeq);
  return durability_.write("end operation", sql, qb);
}

bool OperationRows::addRegisterRead(const QString& uid, qint64 seq, qint64 opSeq,
                                    const core::journal::RegisterRead& r) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO register_reads (session_uid, seq, op_seq, reg, received, shown) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  // Values are bound by position, so this order must stay that of the column list above.
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq), QVariant(r.reg), str(r.received), str(r.shown)})
    qb.add(v);
  return durability_.write("register read", sql, qb);
}

bool OperationRows::addCommand(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::CommandSent& c) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO commands (session_uid, seq, op_seq, command, answered, reply) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v :
       {str(uid), QVariant(seq), QVariant(opSeq), str(c.command), QVariant(c.answered ? 1 : 0), str(c.reply)})
    qb.add(v);
  return durability_.write("command", sql, qb);
}

bool OperationRows::addReadBack(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::ReadBack& r) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO read_backs (session_uid, seq, op_seq, reg, sent_value, held) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  Binder qb;
  for (const QVariant& v : {str(uid), QVariant(seq), QVariant(opSeq), QVariant(r.reg), str(r.sent)}) qb.add(v);
  // Bound apart from the others because the held value may be absent; load() reads it back with
  // optText().
  qb.add(text(r.held));
  return durability_.write("read-back", sql, qb);
}

bool OperationRows::addSnapshot(const QString& uid, qint64 seq, qint64 opSeq, SnapshotRole role,
                                const core::journal::TransmitterSnapshot& s, bool fullRead) {
  if (!connection_.ready()) return false;
  // Columns and values from the one register table, in the same order.
  static const QString sql = [] {
    // Built once, on the first call. For two registers with columns a and b, `columns` becomes ",
    // a, b" and the placeholders ", ?, ?", following the five fixed ones. The values bound below
    // walk the same table, so a register added there needs no change here.
    QString columns;
    for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
      columns += QStringLiteral(", ") + QLatin1String(r.column);
    return QStringLiteral(
               "INSERT INTO snapshots (session_uid, seq, op_seq, role, full_read%1) VALUES (?, ?, ?, ?, ?%2)")
        .arg(columns, QStringLiteral(", ?").repeated(qsizetype(comms::tx::SnapshotRegisters().size())));
  }();
  Binder qb;
  qb.add(str(uid));
  qb.add(seq);
  qb.add(opSeq);
  // load() compares these words: it tests for "before" and "written" and takes any other role as a
  // read's result, so a new role needs a branch there too.
  qb.add(role == SnapshotRole::Before  ? QStringLiteral("before")
         : role == SnapshotRole::After ? QStringLiteral("after")
                                       : QStringLiteral("written"));
  qb.add(fullRead ? 1 : 0);
  for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters()) qb.add(text(s.value(r.number)));
  if (!durability_.write("snapshot", sql, qb)) return false;
  // Only an After snapshot says how complete the operation's read was, so the other roles leave
  // the operation's row alone.
  if (role != SnapshotRole::After) return true;
  const QString opSql =
      QStringLiteral("UPDATE operations SET full_read = ?, revision = revision + 1 WHERE session_uid = ? AND seq = ?");
  Binder opb;
  opb.add(fullRead ? 1 : 0);
  opb.add(str(uid));
  opb.add(opSeq);
  return durability_.write("snapshot's operation", opSql, opb);
}

// Loads the operations first, then attaches each kind of step through `opAt`. On false, `rec` may
// already hold part of the session.
bool OperationRows::load(const QString& uid, SessionRecord& rec, std::map<qint64, std::size_t>& opAt) const {
  const QSqlDatabase db = connection_.database();
  auto select = [&](QSqlQuery& s, const QString& sql) {
    // Must be set before the query runs; the rows are walked once, so none need to be cached.
    s.setForwardOnly(true);
    s.prepare(sql);
    s.addBindValue(uid);
    return connection_.run("load session", s);
  };
  QSqlQuery ops(db);
  if (!select(ops, QStringLiteral("SELECT seq, kind, started_utc, ended_utc, outcome, message, full_read, note "
                                  "FROM operations WHERE session_uid = ? ORDER BY seq")))
    return false;
  while (ops.next()) {
    OperationRecord op;
    op.id = ops.value(0).toLongLong();
    // A kind this program does not know is shown as ReadSettings instead of failing the whole
    // session.
    op.kind = codes::operationFrom(ops.value(1).toString()).value_or(core::journal::Operation::ReadSettings);
    op.start = codes::timeFrom(ops.value(2).toString());
    op.end = optTime(ops.value(3));
    // Null for an operation that never reached end(), such as one cut off by a kill; its outcome
    // then stays unset.
    if (!ops.value(4).isNull()) op.outcome = codes::outcomeFrom(ops.value(4).toString());
    op.message = ops.value(5).toString();
    op.fullRead = ops.value(6).toInt() != 0;
    op.note = ops.value(7).toString();
    // Taken before the push, so the first operation gets 0. A place is kept, not a pointer, since
    // the vector may move its elements as it grows.
    opAt[op.id] = rec.operations.size();
    rec.operations.push_back(std::move(op));
  }
  // The pointer is good only while rec.operations does not grow, which holds from here on. Null
  // for a step whose operation was not loaded; the loops below skip such a step.
  auto opOf = [&](const QVariant& opSeq) -> OperationRecord* {
    const auto it = opAt.find(opSeq.toLongLong());
    return it == opAt.end() ? nullptr : &rec.operations[it->second];
  };

  QSqlQuery s(db);
  if (!select(s, QStringLiteral("SELECT op_seq, reg, received, shown, seq FROM register_reads "
                                "WHERE session_uid = ? ORDER BY seq")))
    return false;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      op->reads.push_back(
          {{s.value(1).toInt(), s.value(2).toString(), s.value(3).toString()}, s.value(4).toLongLong()});
  if (!select(s, QStringLiteral("SELECT op_seq, command, answered, reply FROM commands "
                                "WHERE session_uid = ? ORDER BY seq")))
    return false;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      // A write's register and value are kept in its read-back and the
      // operation's written snapshot, not in the command's row.
      op->commands.push_back({s.value(1).toString(), s.value(2).toInt() != 0, s.value(3).toString(), 0, QString()});
  if (!select(s, QStringLiteral("SELECT op_seq, reg, sent_value, held, seq FROM read_backs "
                                "WHERE session_uid = ? ORDER BY seq")))
    return false;
  while (s.next())
    if (auto* op = opOf(s.value(0)))
      op->readBacks.push_back(
          {{s.value(1).toInt(), s.value(2).toString(), optText(s.value(3))}, s.value(4).toLongLong()});
  // The order by seq matters here beyond display: what was found and what was left are worked out
  // from the snapshots in turn.
  if (!select(s, QStringLiteral("SELECT * FROM snapshots WHERE session_uid = ? ORDER BY seq"))) return false;
  while (s.next()) {
    auto* op = opOf(s.value(s.record().indexOf(QStringLiteral("op_seq"))));
    if (!op) continue;
    const QString role = s.value(s.record().indexOf(QStringLiteral("role"))).toString();
    const bool full = s.value(s.record().indexOf(QStringLiteral("full_read"))).toInt() != 0;
    const auto snap = snapshotFrom(s);
    if (role == QLatin1String("before")) {
      // A later snapshot of the same role replaces an earlier one, so the last one stands.
      op->before = snap;
      continue;
    }
    if (role == QLatin1String("written")) {
      op->written = snap;
      continue;
    }
    op->after = snap;
    // Kept from the same row as `after`, so both name the last such snapshot.
    op->afterSeq = s.value(s.record().indexOf(QStringLiteral("seq"))).toLongLong();
    // The first full read fixes what was found; partial ones never do. With After snapshots at seq
    // 5 (partial), 9 (full) and 14 (partial), asFound is the one at 9, while asLeft starts with 5
    // and has 9 and then 14 merged into it. Before and written snapshots have left the loop
    // already and count for neither.
    if (full && !rec.asFound) rec.asFound = snap;
    rec.asLeft = rec.asLeft ? mergedSnapshot(*rec.asLeft, snap) : snap;
  }
  return true;
}

}  // namespace record::store
