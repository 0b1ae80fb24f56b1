#pragma once
// Certificate numbers, handed out by the store so that none is given twice:
//   <serial>-<yyyymmdd>-<host>-<n>
// the transmitter's serial, the date of issue, the rig's host name and a
// count from 1 for that serial, day and rig. The host keeps numbers apart
// when several rigs keep their own stores and send them to one lab
// database; the store's unique key keeps them apart on one database.

#include <QDate>
#include <QString>
#include <optional>

#include "record/store/SessionRecord.h"

namespace record::store {
class CertificateRows;
}

namespace record::report {

// The number's text before its count: "SN4711-20261231-RIG2-". Characters
// that do not belong in a number become "_"; an empty serial is "NOSERIAL".
QString certificatePrefix(const QString& serial, const QDate& issued, const QString& host);

// Issues the next free number for the session and keeps it in the store
// with the session's uid and the time of issue. nullopt (with `error`)
// when the store cannot be written.
std::optional<QString> issueCertificateNumber(store::CertificateRows& certificates, const QString& sessionUid,
                                              const QString& serial, const QDate& issued, const QString& host,
                                              QString* error = nullptr);

// A number means one certificate: the content it was issued for is kept
// with it (a SHA-256 of the certificate without its number and dates).
QString certificateContent(const store::SessionRecord& session);

// Why the session cannot be certified ("it has no serial number", "it has
// no finished point run"), or nothing.
std::optional<QString> whyNotCertifiable(const store::SessionRecord& session);

struct IssuedCertificate {
  QString number;
  QString sessionUid;
  QDate issued;      // the date of issue, local
  QString content;   // certificateContent() when issued
  QString replaces;  // the number it replaces; "" for the first
  bool reprint = false;  // issued before, for the same content
};

// The certificates issued for the session, oldest first.
std::vector<IssuedCertificate> issuedCertificates(const store::CertificateRows& certificates,
                                                  const QString& sessionUid);
// The certificate that bears `number`, if any.
std::optional<IssuedCertificate> issuedCertificate(const store::CertificateRows& certificates, const QString& number);

// The number for the session's certificate: the latest one issued when its
// content is the session's content now (a reprint, nothing written), or a
// new number that replaces the latest, kept in the store with the content
// (inside the caller's transaction, which commits it only with the file).
std::optional<IssuedCertificate> certificateNumberFor(store::CertificateRows& certificates,
                                                      const store::SessionRecord& session, const QDate& today,
                                                      const QString& host, QString* error = nullptr);

}  // namespace record::report
