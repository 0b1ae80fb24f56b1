/*
 * Keeps certificate rows in SQLite and notes in toSeal_ which sessions they belong to, so that the
 * rows and their chain links are committed together. The order is beginTransaction(), then add(),
 * setContent() and setDcc() as needed, then commitTransaction(), which seals each noted session
 * before it commits. After a false return the caller ends the transaction with
 * rollbackTransaction(). The reads run on the same connection, so inside the transaction they see
 * its own uncommitted rows.
 */
#include "record/store/CertificateRows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <utility>

#include "record/store/Codes.h"
#include "record/store/RecordChain.h"
#include "record/store/StoreConnection.h"

namespace record::store {

QString CertificateRows::lastError() const { return connection_.lastError(); }

namespace {

// certificateFrom() reads these by position, 0 to 4, so a change of order here needs the same
// change there.
const QString kCertificateColumns = QStringLiteral("number, session_uid, issued_utc, content, replaces");

CertificateRows::Row certificateFrom(const QSqlQuery& q) {
  return {q.value(0).toString(), q.value(1).toString(), codes::timeFrom(q.value(2).toString()), q.value(3).toString(),
          q.value(4).toString()};
}

}  // namespace

// Compares the leading characters with substr() instead of LIKE, so '%' or '_' in a prefix stands
// for itself and case counts. With the prefix "AB-", the first three characters of each number
// must equal "AB-".
std::optional<int> CertificateRows::countWithPrefix(const QString& prefix) const {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM certificates WHERE substr(number, 1, ?) = ?"));
  q.addBindValue(int(prefix.size()));
  q.addBindValue(prefix);
  if (!q.exec() || !q.next()) {
    connection_.setError(connection_.database().lastError().text());
    return std::nullopt;
  }
  return q.value(0).toInt();
}

bool CertificateRows::holds(const QString& number) const {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("SELECT 1 FROM certificates WHERE number = ?"));
  q.addBindValue(number);
  return q.exec() && q.next();
}

// Runs two inserts, and the session is noted for sealing when both succeed. If the second fails,
// the certificate's row is already in the open transaction, and the rollback takes it out.
bool CertificateRows::add(const QString& number, const QString& sessionUid, const QDateTime& issued) {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) VALUES (?, ?, ?)"));
  q.addBindValue(number);
  q.addBindValue(sessionUid);
  q.addBindValue(codes::time(issued));
  if (!q.exec()) {
    connection_.setError(q.lastError().text());
    return false;
  }
  // A certificate of a session kept from the lab database is kept from it
  // too, and the lab told so (record/store/SCHEMA.md, withheld).
  QSqlQuery w(connection_.database());
  // The SELECT yields its row of bound values when the session itself has a withheld row, and
  // otherwise nothing, so for an ordinary session this succeeds without inserting. The session's
  // uid is therefore bound twice, as a value and in the condition.
  w.prepare(QStringLiteral("INSERT OR IGNORE INTO withheld (table_name, row_key, session_uid, withheld_utc) "
                           "SELECT 'certificates', ?, ?, ? WHERE EXISTS (SELECT 1 FROM withheld "
                           "WHERE table_name = 'sessions' AND row_key = ?)"));
  w.addBindValue(number);
  w.addBindValue(sessionUid);
  w.addBindValue(codes::time(issued));
  w.addBindValue(sessionUid);
  if (w.exec()) return toSeal_.insert(sessionUid), true;
  connection_.setError(w.lastError().text());
  return false;
}

bool CertificateRows::setContent(const QString& number, const QString& content, const QString& replaces) {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("UPDATE certificates SET content = ?, replaces = ? WHERE number = ?"));
  q.addBindValue(content);
  q.addBindValue(replaces.isNull() ? QStringLiteral("") : replaces);  // a null text binds as NULL
  q.addBindValue(number);
  if (!q.exec()) {
    connection_.setError(q.lastError().text());
    return false;
  }
  // The caller gives just the number, so the session to seal is read back from the row.
  if (const std::optional<Row> row = find(number)) toSeal_.insert(row->sessionUid);
  return true;
}

bool CertificateRows::setDcc(const QString& number, const QByteArray& xml) {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("UPDATE certificates SET dcc = ? WHERE number = ?"));
  q.addBindValue(QString::fromUtf8(xml));
  q.addBindValue(number);
  // An UPDATE that matches no row is no SQL error, so the count tells an unknown number apart. The
  // database then has no error text, and the message below is made here.
  if (q.exec() && q.numRowsAffected() == 1) {
    if (const std::optional<Row> row = find(number)) toSeal_.insert(row->sessionUid);
    return true;
  }
  connection_.setError(q.lastError().text().isEmpty()
                           ? QStringLiteral("certificate %1 is not in the record").arg(number)
                           : q.lastError().text());
  return false;
}

std::optional<QByteArray> CertificateRows::dcc(const QString& number) const {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("SELECT dcc FROM certificates WHERE number = ?"));
  q.addBindValue(number);
  // None means no such number or a failed query. A certificate whose dcc is NULL gives an empty
  // array instead.
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toString().toUtf8();
}

std::vector<CertificateRows::Row> CertificateRows::ofSession(const QString& sessionUid) const {
  std::vector<Row> out;
  QSqlQuery q(connection_.database());
  // The stored times have a fixed width, so ordering their text orders them in time. Two
  // certificates of the same millisecond fall back to rowid.
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE session_uid = ? ORDER BY issued_utc, rowid")
                .arg(kCertificateColumns));
  q.addBindValue(sessionUid);
  if (!q.exec()) return out;
  while (q.next()) out.push_back(certificateFrom(q));
  return out;
}

std::optional<CertificateRows::Row> CertificateRows::find(const QString& number) const {
  QSqlQuery q(connection_.database());
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE number = ?").arg(kCertificateColumns));
  q.addBindValue(number);
  if (!q.exec() || !q.next()) return std::nullopt;
  return certificateFrom(q);
}

bool CertificateRows::beginTransaction() {
  // Sessions noted before this transaction are dropped, so the commit seals what was written after
  // this point.
  toSeal_.clear();
  QSqlDatabase db = connection_.database();
  if (db.transaction()) return true;
  connection_.setError(db.lastError().text());
  return false;
}

bool CertificateRows::commitTransaction() {
  QSqlDatabase db = connection_.database();
  // The rows written in it are linked into the chain in it.
  QString why;
  // The exchange empties the set first, so a failed commit leaves no session behind for the next
  // one. As a set it holds a session once, however many of its rows were written.
  for (const QString& uid : std::exchange(toSeal_, {}))
    if (!chain::seal(db, uid, QDateTime::currentDateTimeUtc(), &why, false)) {
      connection_.setError(QStringLiteral("link the rows into the record's chain: %1").arg(why));
      return false;
    }
  if (db.commit()) return true;
  connection_.setError(db.lastError().text());
  return false;
}

void CertificateRows::rollbackTransaction() {
  toSeal_.clear();
  connection_.database().rollback();
}

}  // namespace record::store
