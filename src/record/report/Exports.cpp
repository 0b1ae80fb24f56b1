#include "record/report/Exports.h"

#include <QBuffer>
#include <QDir>
#include <QSysInfo>

#include "common/WholeFile.h"

#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/PointResults.h"
#include "record/store/RecordStore.h"
#include "record/store/SessionRecord.h"

namespace record::report {

namespace {

QString cannotWrite(const QString& path, const QString& why) {
  return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), why);
}

}  // namespace

ExportResult issueCertificate(store::RecordStore& store, const store::SessionRecord& session, const QString& host,
                              const ProduceCertificate& produce) {
  ExportResult result;
  if (const std::optional<QString> why = whyNotCertifiable(session)) {
    result.error = *why;
    return result;
  }
  // A new number and its certificate are one step: the number is issued in
  // a transaction that commits only once the certificate that bears it is
  // made (a file: on the disk, just before it takes the target's place). A
  // failed certificate issues no number. A reprint writes nothing.
  if (!store.beginTransaction()) {
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(store.lastError());
    return result;
  }
  QString why;
  const std::optional<IssuedCertificate> issued = certificateNumberFor(
      store, session, QDate::currentDate(), host.isEmpty() ? QSysInfo::machineHostName() : host, &why);
  if (!issued) {
    store.rollbackTransaction();
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(why);
    return result;
  }
  CertificateIssue issue = issueByThisProgram(issued->number, issued->issued);
  issue.replaces = issued->replaces;
  bool committed = false;
  std::optional<QString> numberFailed;
  const std::optional<QString> failed = produce(issue, [&]() -> std::optional<QString> {
    if ((committed = store.commitTransaction())) return std::nullopt;
    numberFailed = QStringLiteral("cannot issue a certificate number in the record: %1").arg(store.lastError());
    return numberFailed;
  });
  if (failed || !committed) {
    if (!committed) store.rollbackTransaction();
    result.error = numberFailed ? *numberFailed : failed.value_or(QStringLiteral("the certificate was not made"));
    return result;
  }
  result.number = issued->number;
  result.replaces = issued->replaces;
  result.reprint = issued->reprint;
  result.ok = true;
  return result;
}

ExportResult saveCertificate(store::RecordStore& store, const store::SessionRecord& session, const QString& path,
                             const QPageSize& paper, const QString& host) {
  return issueCertificate(
      store, session, host, [&](const CertificateIssue& issue, const CommitNumber& commit) -> std::optional<QString> {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        if (!writeCertificatePdf(buffer, session, issue, paper))
          return QStringLiteral("cannot make the certificate of session %1").arg(session.info.id);
        std::optional<QString> numberFailed;
        const std::optional<QString> failed =
            common::replaceFileWhole(path, pdf, [&]() -> std::optional<QString> { return numberFailed = commit(); });
        if (failed) return numberFailed ? *numberFailed : cannotWrite(path, *failed);
        return std::nullopt;
      });
}

std::vector<HistoryEntry> earlierSessions(const store::RecordStore& store, const store::SessionRecord& session) {
  std::vector<HistoryEntry> entries;
  if (session.info.identity.serial.isEmpty()) return entries;
  for (const store::SessionSummary& summary : store.list(session.info.identity.serial)) {
    if (summary.uid == session.info.uid || summary.start >= session.info.start) continue;
    const std::optional<store::SessionRecord> earlier = store.loadUid(summary.uid);
    if (earlier) entries.push_back({summary, acceptedXBits(*earlier)});
  }
  return entries;
}

ExportResult saveCsv(const store::RecordStore& store, const store::SessionRecord& session, const QString& path,
                     QChar separator) {
  ExportResult result;
  if (const std::optional<QString> why =
          common::replaceFileWhole(path, sessionCsv(session, earlierSessions(store, session), separator)))
    result.error = cannotWrite(path, *why);
  else
    result.ok = true;
  return result;
}

}  // namespace record::report
