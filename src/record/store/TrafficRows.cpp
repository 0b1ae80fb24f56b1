/*
 * Writes and reads the rows of the table `traffic` over the store's shared connection. A single
 * chunk goes through Durability::write; a batch is either queued with the deferred rows or written
 * in a transaction of its own. Failures of a batch or a read leave their words in the connection,
 * which lastError() passes on, so they should be fetched before another statement replaces them.
 */
#include "record/store/TrafficRows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreValues.h"

namespace record::store {

QString TrafficRows::lastError() const { return connection_.lastError(); }

bool TrafficRows::add(const TrafficChunk& c) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  q.prepare(
      QStringLiteral("INSERT INTO traffic (session_uid, seq, port, direction, data, mono_ns, wall_utc) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  // Bound by place: the order must stay that of the column list above.
  for (const QVariant& v :
       {str(c.sessionUid), QVariant(c.seq), str(c.port),
        QVariant(c.outgoing ? QStringLiteral("out") : QStringLiteral("in")),
        QVariant(QString::fromLatin1(c.bytes.toHex())), QVariant(c.monoNs), str(codes::time(c.wall))})
    q.addBindValue(v);
  return durability_.write("traffic", q);
}

bool TrafficRows::addRows(const QString& uid, const std::vector<Row>& rows) {
  static const QString kWhat = QStringLiteral("the traffic was not recorded");
  static const QString kInsert = QStringLiteral(
      "INSERT INTO traffic (session_uid, seq, port, direction, data, mono_ns, wall_utc) VALUES (?, ?, ?, ?, ?, ?, ?)");
  const auto row = [&](const Row& r) {
    return PendingRows::Row{kWhat, kInsert, {QVariant(uid), r.seq, r.port, r.direction, r.data, r.monoNs, r.wallUtc}};
  };
  // True here means queued, not written: a failure at the later commit is not reported by this
  // call.
  if (durability_.deferring()) {
    for (const Row& r : rows) durability_.queueTraffic(row(r));
    return true;
  }
  QSqlDatabase db = connection_.database();
  // transaction() is tried last, only on a ready and open connection; from here on every way out
  // must commit or roll back.
  if (!connection_.ready() || !db.isOpen() || !db.transaction()) {
    connection_.setError(QStringLiteral("the record is not open for the traffic: %1").arg(db.lastError().text()));
    return false;
  }
  // Each through the statement prepared once for the session.
  for (const Row& r : rows)
    if (!connection_.exec(row(r))) {
      // Takes back the rows already inserted, so the caller can offer the same batch again without
      // repeating any. The reason was left in lastError() by exec.
      db.rollback();
      return false;
    }
  if (!db.commit()) {
    // The words are taken before the rollback, which may replace them. SQLite can keep a
    // transaction open after a failed commit, and the next transaction() would then fail.
    connection_.setError(QStringLiteral("%1: %2").arg(kWhat, db.lastError().text()));
    db.rollback();
    return false;
  }
  return true;
}

// A session without rows gives an empty vector; nullopt means only that the query failed.
std::optional<std::vector<TrafficRows::Row>> TrafficRows::rows(const QString& uid) const {
  QSqlQuery q(connection_.database());
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT seq, port, direction, data, mono_ns, wall_utc FROM traffic WHERE session_uid = ? "
                     "ORDER BY seq"));
  q.addBindValue(uid);
  if (!q.exec()) {
    connection_.setError(QStringLiteral("the traffic cannot be read: %1").arg(q.lastError().text()));
    return std::nullopt;
  }
  std::vector<Row> out;
  while (q.next()) out.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
  return out;
}

}  // namespace record::store
