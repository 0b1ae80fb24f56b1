/*
 * Writes approvals to the database and reads them back in sequence order. An added row is first
 * written through the durability layer and then sealed into the session's chain, and add reports
 * success only when both worked. load appends to the approvals already in the record and does not
 * clear them.
 */
#include "record/store/ApprovalRows.h"

#include <QSqlQuery>
#include <QVariant>

#include "record/store/ChainRows.h"
#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreValues.h"

namespace record::store {

bool ApprovalRows::add(const QString& uid, const Approval& a) {
  if (!connection_.ready()) return false;
  QSqlQuery q(connection_.database());
  // One statement: the number and the row together, in one transaction.
  q.prepare(QStringLiteral(
      "INSERT INTO approvals (session_uid, seq, role, person, os_user, at_utc, meaning, authenticated_as) "
      "SELECT s.uid, (SELECT COALESCE(MAX(a.seq), 0) + 1 FROM approvals a WHERE a.session_uid = s.uid), "
      "?, ?, ?, ?, ?, ? FROM sessions s WHERE s.uid = ?"));
  // The values are bound by position: six for the new row in the order of the column list, then
  // the uid for the WHERE clause. Changing the columns means changing this order too.
  q.addBindValue(roleKey(a.role));
  q.addBindValue(str(a.person));
  q.addBindValue(str(a.osUser));
  q.addBindValue(str(codes::time(a.at)));
  q.addBindValue(str(a.meaning));
  q.addBindValue(text(a.authenticatedAs));
  q.addBindValue(str(uid));
  if (!durability_.write("add approval", q)) return false;
  // The insert selects from sessions, so an unknown uid inserts no row without an SQL error; the
  // row count is what reveals it. The sequence number is the session's highest plus one: after 1
  // and 2 comes 3, and the first is 1.
  if (q.numRowsAffected() == 1) return chain_.seal(uid, QDateTime::currentDateTimeUtc());
  connection_.setError(QStringLiteral("add approval: no session %1").arg(uid));
  return false;
}

bool ApprovalRows::load(const QString& uid, SessionRecord& rec) const {
  QSqlQuery s(connection_.database());
  s.setForwardOnly(true);
  s.prepare(
      QStringLiteral("SELECT role, person, os_user, at_utc, meaning, authenticated_as FROM approvals "
                     "WHERE session_uid = ? ORDER BY seq"));
  s.addBindValue(uid);
  if (!connection_.run("load session", s)) return false;
  while (s.next()) {
    Approval a;
    // A role key that is not recognised loads as a review, not as an approval, and does not fail
    // the load.
    a.role = roleFromKey(s.value(0).toString()).value_or(Approval::Role::Reviewed);
    a.person = s.value(1).toString();
    a.osUser = s.value(2).toString();
    a.at = codes::timeFrom(s.value(3).toString());
    a.meaning = s.value(4).toString();
    // NULL leaves the field unset, which keeps it distinct from an empty text.
    if (!s.value(5).isNull()) a.authenticatedAs = s.value(5).toString();
    rec.approvals.push_back(a);
  }
  return true;
}

}  // namespace record::store
