// The store's statements for what is written beside an operation's rows: a
// session's traffic in batches, the certificate numbers, and the one
// transaction that issues a number with its certificate. None is deferred:
// each runs on the connection at once.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

#include "record/store/Codes.h"
#include "record/store/RecordStore.h"

namespace record::store {

// Starts a span that commitTransaction or rollbackTransaction has to end. toSeal_ is emptied
// first, so that sessions noted earlier are not linked along with the rows of this one.
bool RecordStore::beginTransaction() {
  toSeal_.clear();
  // With false Qt does not open a closed connection here; transaction() then fails and the caller
  // gets lastError_.
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (db.transaction()) return true;
  lastError_ = db.lastError().text();
  return false;
}

// Seals the sessions noted in toSeal_ and commits, so rows and their links reach the file together
// or not at all. When it returns false the transaction has not been ended here;
// rollbackTransaction does that.
bool RecordStore::commitTransaction() {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // The rows written in it are linked into the chain in it.
  QString why;
  // std::exchange empties the member while the loop walks the old set. The last argument keeps
  // seal from issuing its own BEGIN, which SQLite refuses inside an open transaction.
  for (const QString& uid : std::exchange(toSeal_, {}))
    if (!chain::seal(db, uid, QDateTime::currentDateTimeUtc(), &why, false)) {
      lastError_ = QStringLiteral("link the rows into the record's chain: %1").arg(why);
      return false;
    }
  if (db.commit()) return true;
  lastError_ = db.lastError().text();
  return false;
}

// The noted sessions go with the rows: what was rolled back needs no link.
void RecordStore::rollbackTransaction() {
  toSeal_.clear();
  QSqlDatabase::database(connection_, false).rollback();
}

// Takes one of two ways. While deferring_ is set the rows are only queued, so true then means
// accepted, not yet stored. Otherwise the batch is written in a transaction of its own, and one
// failing row undoes the rows before it.
bool RecordStore::addTrafficRows(const QString& uid, const std::vector<TrafficRow>& rows) {
  static const QString kWhat = QStringLiteral("the traffic was not recorded");
  static const QString kInsert = QStringLiteral(
      "INSERT INTO traffic (session_uid, seq, port, direction, data, mono_ns, wall_utc) VALUES (?, ?, ?, ?, ?, ?, ?)");
  // The values stand in the order of the seven columns in kInsert, the session's uid first; a
  // change to one needs the same change in the other.
  const auto row = [&](const TrafficRow& r) {
    return PendingRows::Row{kWhat, kInsert, {QVariant(uid), r.seq, r.port, r.direction, r.data, r.monoNs, r.wallUtc}};
  };
  if (deferring_) {
    // In with the operation's next commit of its rows, in their
    // transaction. Not in the file of pending rows: the log they come from
    // is not kept against a kill either.
    for (const TrafficRow& r : rows) trafficQueue_.push_back(row(r));
    return true;
  }
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!st_ || !db.isOpen() || !db.transaction()) {
    lastError_ = QStringLiteral("the record is not open for the traffic: %1").arg(db.lastError().text());
    return false;
  }
  // Each through the statement prepared once for the session.
  for (const TrafficRow& r : rows)
    if (!exec(row(r))) {
      db.rollback();
      return false;
    }
  // A commit can fail and leave SQLite's transaction open, so it is rolled back to free the
  // connection for the next one. The error text is taken before that call.
  if (!db.commit()) {
    lastError_ = QStringLiteral("%1: %2").arg(kWhat, db.lastError().text());
    db.rollback();
    return false;
  }
  return true;
}

// Gives nullopt when the query fails and an empty vector when the session has no traffic, so a
// caller can tell the two apart.
std::optional<std::vector<RecordStore::TrafficRow>> RecordStore::trafficRows(const QString& uid) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT seq, port, direction, data, mono_ns, wall_utc FROM traffic WHERE session_uid = ? "
                     "ORDER BY seq"));
  q.addBindValue(uid);
  if (!q.exec()) {
    lastError_ = QStringLiteral("the traffic cannot be read: %1").arg(q.lastError().text());
    return std::nullopt;
  }
  std::vector<TrafficRow> out;
  while (q.next()) out.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
  return out;
}

namespace {

// certificateFrom reads these columns by position, so the order here and there must stay the same.
// The dcc column is not among them; certificateDcc fetches it by itself.
const QString kCertificateColumns = QStringLiteral("number, session_uid, issued_utc, content, replaces");

RecordStore::CertificateRow certificateFrom(const QSqlQuery& q) {
  return {q.value(0).toString(), q.value(1).toString(), codes::timeFrom(q.value(2).toString()), q.value(3).toString(),
          q.value(4).toString()};
}

}  // namespace

// Compares the first characters instead of using LIKE, where % and _ in a prefix would match other
// text. For the prefix "AB-" the first 3 characters are compared: "AB-7" counts, "AC-7" does not.
std::optional<int> RecordStore::certificatesWithPrefix(const QString& prefix) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM certificates WHERE substr(number, 1, ?) = ?"));
  q.addBindValue(int(prefix.size()));
  q.addBindValue(prefix);
  if (!q.exec() || !q.next()) {
    lastError_ = QSqlDatabase::database(connection_, false).lastError().text();
    return std::nullopt;
  }
  return q.value(0).toInt();
}

bool RecordStore::holdsCertificate(const QString& number) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("SELECT 1 FROM certificates WHERE number = ?"));
  q.addBindValue(number);
  return q.exec() && q.next();
}

// Writes the number without content, which setCertificateContent fills in afterwards. The session
// is noted for sealing only once the insert succeeded; since beginTransaction empties that set and
// commitTransaction uses it up, the call belongs between the two.
bool RecordStore::addCertificate(const QString& number, const QString& sessionUid, const QDateTime& issued) {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) VALUES (?, ?, ?)"));
  q.addBindValue(number);
  q.addBindValue(sessionUid);
  q.addBindValue(codes::time(issued));
  if (q.exec()) return toSeal_.insert(sessionUid), true;
  lastError_ = q.lastError().text();
  return false;
}

bool RecordStore::setCertificateContent(const QString& number, const QString& content, const QString& replaces) {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("UPDATE certificates SET content = ?, replaces = ? WHERE number = ?"));
  q.addBindValue(content);
  q.addBindValue(replaces.isNull() ? QStringLiteral("") : replaces);  // a null text binds as NULL
  q.addBindValue(number);
  if (!q.exec()) {
    lastError_ = q.lastError().text();
    return false;
  }
  // The caller gives no session, so it is read back from the row; the changed row needs a new link
  // in that session's name.
  if (const std::optional<CertificateRow> row = certificate(number)) toSeal_.insert(row->sessionUid);
  return true;
}

// Stores the XML as text, which certificateDcc turns back into UTF-8 bytes.
bool RecordStore::setCertificateDcc(const QString& number, const QByteArray& xml) {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("UPDATE certificates SET dcc = ? WHERE number = ?"));
  q.addBindValue(QString::fromUtf8(xml));
  q.addBindValue(number);
  // An UPDATE that matches no row is no error to SQL. Asking for exactly one affected row makes an
  // unknown number a failure, and the message below is made for it because the driver has none.
  if (q.exec() && q.numRowsAffected() == 1) {
    if (const std::optional<CertificateRow> row = certificate(number)) toSeal_.insert(row->sessionUid);
    return true;
  }
  lastError_ = q.lastError().text().isEmpty() ? QStringLiteral("certificate %1 is not in the record").arg(number)
                                              : q.lastError().text();
  return false;
}

// nullopt means that no row could be read for the number; a certificate whose dcc is still NULL
// gives an empty array instead.
std::optional<QByteArray> RecordStore::certificateDcc(const QString& number) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("SELECT dcc FROM certificates WHERE number = ?"));
  q.addBindValue(number);
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toString().toUtf8();
}

std::vector<RecordStore::CertificateRow> RecordStore::certificates(const QString& sessionUid) const {
  std::vector<CertificateRow> out;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  // rowid decides between certificates issued at the same recorded time, so their order stays that
  // of insertion.
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE session_uid = ? ORDER BY issued_utc, rowid")
                .arg(kCertificateColumns));
  q.addBindValue(sessionUid);
  if (!q.exec()) return out;
  while (q.next()) out.push_back(certificateFrom(q));
  return out;
}

std::optional<RecordStore::CertificateRow> RecordStore::certificate(const QString& number) const {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE number = ?").arg(kCertificateColumns));
  q.addBindValue(number);
  if (!q.exec() || !q.next()) return std::nullopt;
  return certificateFrom(q);
}

}  // namespace record::store
