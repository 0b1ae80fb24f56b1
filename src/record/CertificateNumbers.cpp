/*
 * Builds certificate numbers and enters them in the store's certificates table.
 * issueCertificateNumber counts the rows that share the prefix, then tries to insert the numbers
 * that follow until one goes in. It works on the store's own named connection, so a transaction
 * the caller has open there covers the insert as well.
 */
#include "record/CertificateNumbers.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "record/Codes.h"
#include "record/RecordStore.h"

namespace record {

namespace {

// A dash becomes "_" too, which keeps "-" as the separator between the parts: "SN 47-11" gives
// "SN_47_11".
QString cleaned(const QString& text) {
  QString out;
  for (const QChar c : text.trimmed()) out += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
  return out;
}

bool exists(QSqlDatabase& db, const QString& number) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT 1 FROM certificates WHERE number = ?"));
  q.addBindValue(number);
  return q.exec() && q.next();
}

// Compares with substr, as LIKE would read the "_" from cleaned as a wildcard. nullopt means a
// failed query, 0 an unused prefix.
std::optional<int> issuedBefore(QSqlDatabase& db, const QString& prefix) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM certificates WHERE substr(number, 1, ?) = ?"));
  q.addBindValue(int(prefix.size()));
  q.addBindValue(prefix);
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toInt();
}

}  // namespace

QString certificatePrefix(const QString& serial, const QDate& issued, const QString& host) {
  const QString s = cleaned(serial);
  // Only the host name's first label is used: "rig-2.lab.local" gives "RIG_2".
  const QString h = cleaned(host.section(QLatin1Char('.'), 0, 0)).toUpper();
  return QStringLiteral("%1-%2-%3-")
      .arg(s.isEmpty() ? QStringLiteral("NOSERIAL") : s, issued.toString(QStringLiteral("yyyyMMdd")),
           h.isEmpty() ? QStringLiteral("RIG") : h);
}

std::optional<QString> issueCertificateNumber(RecordStore& store, const QString& sessionUid, const QString& serial,
                                              const QDate& issued, const QString& host, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(store.connectionName(), false);
  const QString prefix = certificatePrefix(serial, issued, host);
  const std::optional<int> before = issuedBefore(db, prefix);
  if (!before) {
    if (error) *error = db.lastError().text();
    return std::nullopt;
  }
  // Another rig on a shared database may take a number between the count
  // and the insert: then the next one is tried.
  for (int n = *before + 1; n <= *before + 100; ++n) {
    // With 3 rows counted, the tries run from 4 to 103.
    const QString number = prefix + QString::number(n);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) VALUES (?, ?, ?)"));
    q.addBindValue(number);
    q.addBindValue(sessionUid);
    q.addBindValue(codes::time(QDateTime::currentDateTimeUtc()));
    if (q.exec()) return number;
    // The number is not there, so the insert failed for a reason other than a clash, and the loop
    // ends.
    if (!exists(db, number)) {
      if (error) *error = q.lastError().text();
      return std::nullopt;
    }
  }
  if (error) *error = QStringLiteral("no free certificate number after %1").arg(prefix);
  return std::nullopt;
}

}  // namespace record
