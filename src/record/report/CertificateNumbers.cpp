/*
 * Gives certificates their numbers and decides when a new one is needed. A session's certificate
 * is rendered with a blank issue and hashed; if the hash equals that of the session's latest
 * certificate, that number is used again as a reprint. Otherwise the next free number under the
 * serial, date and host prefix is taken in the store, and its content hash and the number it
 * replaces are saved after it. Failures come back as an empty result with the store's error text.
 */
#include "record/report/CertificateNumbers.h"

#include <QCryptographicHash>
#include <QDateTime>

#include "record/report/Certificate.h"
#include "record/store/CertificateRows.h"

namespace record::report {

namespace {

// Keeps ASCII letters and digits and turns each other character into an underscore, after
// trimming: " AB 12/3 " becomes "AB_12_3". Hyphens are replaced as well, so the ones in a number
// only separate its parts.
QString cleaned(const QString& text) {
  QString out;
  for (const QChar c : text.trimmed()) out += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
  return out;
}

}  // namespace

QString certificatePrefix(const QString& serial, const QDate& issued, const QString& host) {
  const QString s = cleaned(serial);
  // Only the host name up to its first dot is used. Serial "AB 12/3" issued on 5 March 2024 on
  // host "rig2.lab" gives "AB_12_3-20240305-RIG2-".
  const QString h = cleaned(host.section(QLatin1Char('.'), 0, 0)).toUpper();
  return QStringLiteral("%1-%2-%3-")
      .arg(s.isEmpty() ? QStringLiteral("NOSERIAL") : s, issued.toString(QStringLiteral("yyyyMMdd")),
           h.isEmpty() ? QStringLiteral("RIG") : h);
}

std::optional<QString> issueCertificateNumber(store::CertificateRows& certificates, const QString& sessionUid,
                                              const QString& serial, const QDate& issued, const QString& host,
                                              QString* error) {
  const QString prefix = certificatePrefix(serial, issued, host);
  const std::optional<int> before = certificates.countWithPrefix(prefix);
  // No count means the query failed, which is not the same as a count of 0; numbering from 1 here
  // would hide the error.
  if (!before) {
    if (error) *error = certificates.lastError();
    return std::nullopt;
  }
  // Another rig on a shared database may take a number between the count
  // and the insert: then the next one is tried.
  for (int n = *before + 1; n <= *before + 100; ++n) {
    // With three numbers already under the prefix, the attempts run from 4 to 103.
    const QString number = prefix + QString::number(n);
    if (certificates.add(number, sessionUid, QDateTime::currentDateTimeUtc())) return number;
    // Read before holds() is called, since that makes its own use of the store and could change
    // the last error.
    const QString why = certificates.lastError();
    // If the number is not in the store, the insert failed for some reason other than a clash, and
    // trying further numbers would not help.
    if (!certificates.holds(number)) {
      if (error) *error = why;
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

// An empty result means the session can be certified; otherwise all the reasons are gathered into
// one message, so the user sees them together.
std::optional<QString> whyNotCertifiable(const store::SessionRecord& session) {
  QStringList missing;
  if (session.info.identity.serial.trimmed().isEmpty())
    missing << QStringLiteral("it has no serial number (type the transmitter's serial on the Calibration Record tab)");
  // A transmitter found in tolerance and left alone is certified on its
  // verifications alone.
  bool finished = false;
  for (const store::OperationRecord& op : session.operations) {
    if (op.verification && op.verification->result) finished = true;
    // A run counts once it has ended with a judgement, whether accepted, rejected or refused. A
    // run with no recorded end, or one that ended in another way, does not.
    if (op.match && op.match->end)
      finished = finished || op.match->end->result == core::journal::MatchResult::Accepted ||
                 op.match->end->result == core::journal::MatchResult::RejectedOutsideWindow ||
                 op.match->end->result == core::journal::MatchResult::RejectedWrongSign ||
                 op.match->end->result == core::journal::MatchResult::RefusedCrossing ||
                 op.match->end->result == core::journal::MatchResult::RefusedUnconfirmed;
  }
  if (!finished)
    missing << QStringLiteral(
        "it has no finished point run and no completed verification (match or verify a point first)");
  if (missing.isEmpty()) return std::nullopt;
  return QStringLiteral("session %1 cannot be certified: %2").arg(session.info.id).arg(missing.join(QStringLiteral("; ")));
}

namespace {

IssuedCertificate issuedFrom(const store::CertificateRows::Row& row) {
  IssuedCertificate c;
  c.number = row.number;
  c.sessionUid = row.sessionUid;
  // The store is given the time of issue in UTC, so it is converted before the date is taken;
  // otherwise an issue near midnight could show the neighbouring day.
  c.issued = row.issued.toLocalTime().date();
  c.content = row.content;
  c.replaces = row.replaces;
  return c;
}

}  // namespace

std::vector<IssuedCertificate> issuedCertificates(const store::CertificateRows& certificates,
                                                  const QString& sessionUid) {
  std::vector<IssuedCertificate> out;
  // The store's order is kept, and certificateNumberFor treats the last entry as the current
  // certificate, so ofSession has to return them oldest first.
  for (const store::CertificateRows::Row& row : certificates.ofSession(sessionUid)) out.push_back(issuedFrom(row));
  return out;
}

std::optional<IssuedCertificate> issuedCertificate(const store::CertificateRows& certificates, const QString& number) {
  const std::optional<store::CertificateRows::Row> row = certificates.find(number);
  if (!row) return std::nullopt;
  return issuedFrom(*row);
}

std::optional<IssuedCertificate> certificateNumberFor(store::CertificateRows& certificates,
                                                      const store::SessionRecord& session, const QDate& today,
                                                      const QString& host, QString* error) {
  const QString content = certificateContent(session);
  const std::vector<IssuedCertificate> issued = issuedCertificates(certificates, session.info.uid);
  // Only the latest certificate is compared. If the content goes from A to B and back to A, the
  // third issue gets a new number replacing B's, because A's certificate has already been
  // withdrawn.
  if (!issued.empty() && issued.back().content == content) {
    IssuedCertificate again = issued.back();
    again.reprint = true;
    return again;
  }
  const std::optional<QString> number =
      issueCertificateNumber(certificates, session.info.uid, session.info.identity.serial, today, host, error);
  if (!number) return std::nullopt;
  IssuedCertificate c{*number, session.info.uid, today, content, issued.empty() ? QString() : issued.back().number,
                      false};
  // This fills in the row that issueCertificateNumber has just added, so it can only come after
  // the number is taken.
  if (!certificates.setContent(c.number, c.content, c.replaces)) {
    if (error) *error = certificates.lastError();
    return std::nullopt;
  }
  return c;
}

}  // namespace record::report
