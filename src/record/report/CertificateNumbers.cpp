#include "record/report/CertificateNumbers.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <QCryptographicHash>

#include "record/report/Certificate.h"
#include "record/store/Codes.h"
#include "record/store/RecordStore.h"

namespace record::report {

namespace {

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
  const QString h = cleaned(host.section(QLatin1Char('.'), 0, 0)).toUpper();
  return QStringLiteral("%1-%2-%3-")
      .arg(s.isEmpty() ? QStringLiteral("NOSERIAL") : s, issued.toString(QStringLiteral("yyyyMMdd")),
           h.isEmpty() ? QStringLiteral("RIG") : h);
}

std::optional<QString> issueCertificateNumber(store::RecordStore& store, const QString& sessionUid,
                                              const QString& serial, const QDate& issued, const QString& host,
                                              QString* error) {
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
    const QString number = prefix + QString::number(n);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) VALUES (?, ?, ?)"));
    q.addBindValue(number);
    q.addBindValue(sessionUid);
    q.addBindValue(store::codes::time(QDateTime::currentDateTimeUtc()));
    if (q.exec()) return number;
    if (!exists(db, number)) {
      if (error) *error = q.lastError().text();
      return std::nullopt;
    }
  }
  if (error) *error = QStringLiteral("no free certificate number after %1").arg(prefix);
  return std::nullopt;
}

QString certificateContent(const store::SessionRecord& session) {
  // Without what differs between two prints of one certificate.
  const CertificateIssue blank = issueByThisProgram(QString(), QDate());
  const QString html = certificateHtml(session, blank, standardLookups());
  return QString::fromLatin1(QCryptographicHash::hash(html.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> whyNotCertifiable(const store::SessionRecord& session) {
  QStringList missing;
  if (session.info.identity.serial.trimmed().isEmpty())
    missing << QStringLiteral("it has no serial number (type the transmitter's serial on the Calibration Record tab)");
  bool finished = false;
  for (const store::OperationRecord& op : session.operations)
    if (op.match && op.match->end)
      finished = finished || op.match->end->result == core::journal::MatchResult::Accepted ||
                 op.match->end->result == core::journal::MatchResult::RejectedOutsideWindow ||
                 op.match->end->result == core::journal::MatchResult::RejectedWrongSign;
  if (!finished) missing << QStringLiteral("it has no finished point run (match a point first)");
  if (missing.isEmpty()) return std::nullopt;
  return QStringLiteral("session %1 cannot be certified: %2").arg(session.info.id).arg(missing.join(QStringLiteral("; ")));
}

namespace {

IssuedCertificate issuedFrom(const QSqlQuery& q) {
  IssuedCertificate c;
  c.number = q.value(0).toString();
  c.sessionUid = q.value(1).toString();
  c.issued = store::codes::timeFrom(q.value(2).toString()).toLocalTime().date();
  c.content = q.value(3).toString();
  c.replaces = q.value(4).toString();
  return c;
}

const QString kIssuedColumns = QStringLiteral("number, session_uid, issued_utc, content, replaces");

}  // namespace

std::vector<IssuedCertificate> issuedCertificates(const store::RecordStore& store, const QString& sessionUid) {
  std::vector<IssuedCertificate> out;
  QSqlQuery q(QSqlDatabase::database(store.connectionName(), false));
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE session_uid = ? ORDER BY issued_utc, rowid")
                .arg(kIssuedColumns));
  q.addBindValue(sessionUid);
  if (!q.exec()) return out;
  while (q.next()) out.push_back(issuedFrom(q));
  return out;
}

std::optional<IssuedCertificate> issuedCertificate(const store::RecordStore& store, const QString& number) {
  QSqlQuery q(QSqlDatabase::database(store.connectionName(), false));
  q.prepare(QStringLiteral("SELECT %1 FROM certificates WHERE number = ?").arg(kIssuedColumns));
  q.addBindValue(number);
  if (!q.exec() || !q.next()) return std::nullopt;
  return issuedFrom(q);
}

std::optional<IssuedCertificate> certificateNumberFor(store::RecordStore& store, const store::SessionRecord& session,
                                                      const QDate& today, const QString& host, QString* error) {
  const QString content = certificateContent(session);
  const std::vector<IssuedCertificate> issued = issuedCertificates(store, session.info.uid);
  if (!issued.empty() && issued.back().content == content) {
    IssuedCertificate again = issued.back();
    again.reprint = true;
    return again;
  }
  const std::optional<QString> number =
      issueCertificateNumber(store, session.info.uid, session.info.identity.serial, today, host, error);
  if (!number) return std::nullopt;
  IssuedCertificate c{*number, session.info.uid, today, content, issued.empty() ? QString() : issued.back().number,
                      false};
  QSqlQuery q(QSqlDatabase::database(store.connectionName(), false));
  q.prepare(QStringLiteral("UPDATE certificates SET content = ?, replaces = ? WHERE number = ?"));
  q.addBindValue(c.content);
  q.addBindValue(c.replaces.isNull() ? QStringLiteral("") : c.replaces);  // a null text binds as NULL
  q.addBindValue(c.number);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return std::nullopt;
  }
  return c;
}

}  // namespace record::report
