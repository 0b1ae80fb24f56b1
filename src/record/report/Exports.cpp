/*
 * Makes a session's certificate documents and writes them, or its CSV, to files.
 * issueCertificate() owns the transaction in which a number is issued and hands `produce` a
 * function that commits it; the save functions call that function from the callback they give
 * common::replaceFileWhole(), so that the commit is a step within the writing of the file.
 * Failures come back as text in ExportResult, with `ok` left false.
 */
#include "record/report/Exports.h"

#include <QBuffer>
#include <QDir>
#include <QSysInfo>

#include "common/WholeFile.h"
#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/Dcc.h"
#include "record/report/PointResults.h"
#include "record/store/CertificateRows.h"
#include "record/store/SessionRecord.h"
#include "record/store/SessionRows.h"

namespace record::report {

namespace {

QString cannotWrite(const QString& path, const QString& why) {
  return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString cannotMake(const store::SessionRecord& session) {
  return QStringLiteral("cannot make the certificate of session %1").arg(session.info.id);
}

// A certificate's files: the PDF, and its DCC made from that PDF (empty for
// a draft). None when the PDF cannot be made.
struct Documents {
  QByteArray pdf;
  QByteArray dcc;
};

// Builds both documents in memory before any file is touched. The PDF has to come first, because
// dccXml() takes its bytes; the buffer writes them straight into made.pdf.
std::optional<Documents> documents(const store::SessionRecord& session, const CertificateIssue& issue,
                                   const QPageSize& paper) {
  Documents made;
  QBuffer buffer(&made.pdf);
  buffer.open(QIODevice::WriteOnly);
  if (!writeCertificatePdf(buffer, session, issue, paper)) return std::nullopt;
  if (!whyNoDcc(session)) made.dcc = dccXml(session, issue, made.pdf);
  return made;
}

}  // namespace

ExportResult issueCertificate(store::CertificateRows& certificates, const store::SessionRecord& session,
                              const QString& host, const ProduceCertificate& produce) {
  ExportResult result;
  // Refused before the transaction is opened, so there is nothing to undo.
  if (const std::optional<QString> why = whyNotCertifiable(session)) {
    result.error = *why;
    return result;
  }
  // A new number and its certificate are one step: the number is issued in
  // a transaction that commits only once the certificate that bears it is
  // made (a file: on the disk, just before it takes the target's place). A
  // failed certificate issues no number. A reprint writes nothing.
  if (!certificates.beginTransaction()) {
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(certificates.lastError());
    return result;
  }
  QString why;
  const std::optional<IssuedCertificate> issued = certificateNumberFor(
      certificates, session, QDate::currentDate(), host.isEmpty() ? QSysInfo::machineHostName() : host, &why);
  if (!issued) {
    // From here on each way out has to end the transaction, by a rollback or by the commit inside
    // produce().
    certificates.rollbackTransaction();
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(why);
    return result;
  }
  CertificateIssue issue = issueByThisProgram(issued->number, issued->issued);
  issue.replaces = issued->replaces;
  bool committed = false;
  std::optional<QString> numberFailed;
  // The number is kept only if `produce` calls the function it is given. One that returns no
  // failure without having called it leaves `committed` false, and the certificate counts as not
  // made.
  const std::optional<QString> failed = produce(issue, [&](const QByteArray& dcc) -> std::optional<QString> {
    // A reprint keeps the DCC its number was issued with.
    if (!issued->reprint && !dcc.isEmpty() && !certificates.setDcc(issued->number, dcc)) {
      numberFailed = QStringLiteral("cannot keep the DCC in the record: %1").arg(certificates.lastError());
      return numberFailed;
    }
    // An assignment on purpose: the code after produce() needs to know whether the transaction is
    // still open.
    if ((committed = certificates.commitTransaction())) return std::nullopt;
    numberFailed = QStringLiteral("cannot issue a certificate number in the record: %1").arg(certificates.lastError());
    return numberFailed;
  });
  // A failure can also come after the commit. It is reported all the same, but the transaction is
  // over and the number stays issued.
  if (failed || !committed) {
    if (!committed) certificates.rollbackTransaction();
    // The record's own error goes first, as it names the cause; then the producer's; the fixed
    // text serves a producer that gave no reason and did not commit.
    result.error = numberFailed ? *numberFailed : failed.value_or(QStringLiteral("the certificate was not made"));
    return result;
  }
  result.number = issued->number;
  result.replaces = issued->replaces;
  result.reprint = issued->reprint;
  result.ok = true;
  return result;
}

namespace {

// Issues the session's number (or reprints it) and writes one of its
// documents to `path`; the number is kept only once the file is whole.
ExportResult saveDocument(store::CertificateRows& certificates, const store::SessionRecord& session,
                          const QString& path, const QPageSize& paper, const QString& host,
                          const common::WriteOptions& how, QByteArray Documents::*which) {
  // `which` chooses only the content of the file. Both documents are made in either case, so
  // saving the PDF alone still puts the DCC in the record with a new number.
  return issueCertificate(
      certificates, session, host,
      [&](const CertificateIssue& issue, const CommitNumber& commit) -> std::optional<QString> {
        const std::optional<Documents> made = documents(session, issue, paper);
        if (!made) return cannotMake(session);
        std::optional<QString> numberFailed;
        // The commit's outcome is copied to `numberFailed`, because replaceFileWhole() returns one
        // text for whatever stopped it. A failed commit is thus reported as such, and only a
        // failed write names the path.
        const std::optional<QString> failed = common::replaceFileWhole(
            path, (*made).*which, [&]() -> std::optional<QString> { return numberFailed = commit(made->dcc); }, how);
        if (failed) return numberFailed ? *numberFailed : cannotWrite(path, *failed);
        return std::nullopt;
      });
}

}  // namespace

ExportResult saveCertificate(store::CertificateRows& certificates, const store::SessionRecord& session,
                             const QString& path, const QPageSize& paper, const QString& host,
                             const common::WriteOptions& how) {
  return saveDocument(certificates, session, path, paper, host, how, &Documents::pdf);
}

ExportResult saveDcc(store::CertificateRows& certificates, const store::SessionRecord& session, const QString& path,
                     const QPageSize& paper, const QString& host, const common::WriteOptions& how) {
  // A draft's DCC is empty, so without this check an empty file would be written and a number
  // spent on it.
  if (const std::optional<QString> why = whyNoDcc(session)) {
    ExportResult refused;
    refused.error = *why;
    return refused;
  }
  return saveDocument(certificates, session, path, paper, host, how, &Documents::dcc);
}

// Nests one whole-file write in the callback of another, with the commit innermost: the PDF's
// content is written, then the DCC's, then the number is committed, then the DCC takes its place
// and the PDF last.
ExportResult saveCertificateFiles(store::CertificateRows& certificates, const store::SessionRecord& session,
                                  const QString& folder, const QPageSize& paper, const QString& host,
                                  const common::WriteOptions& how) {
  QString pdfPath;
  QString dccPath;
  ExportResult result = issueCertificate(
      certificates, session, host,
      [&](const CertificateIssue& issue, const CommitNumber& commit) -> std::optional<QString> {
        const std::optional<Documents> made = documents(session, issue, paper);
        if (!made) return cannotMake(session);
        const QDir dir(folder);
        // The names need the number, which is known only in here; the paths are declared outside
        // so that the result can carry them. An empty dccPath marks a draft from here on.
        pdfPath = dir.filePath(issue.number + QStringLiteral(".pdf"));
        dccPath = made->dcc.isEmpty() ? QString() : dir.filePath(issue.number + QStringLiteral(".xml"));
        // Both on the disk before the number is kept: the DCC is written
        // while the PDF waits to take its place.
        std::optional<QString> numberFailed;
        std::optional<QString> dccFailed;
        const std::optional<QString> failed =
            common::replaceFileWhole(pdfPath, made->pdf, [&]() -> std::optional<QString> {
              if (dccPath.isEmpty()) return numberFailed = commit(QByteArray());
              dccFailed = common::replaceFileWhole(
                  dccPath, made->dcc, [&]() -> std::optional<QString> { return numberFailed = commit(made->dcc); },
                  how);
              // A failed commit makes the DCC's write fail too, so it is tested first; otherwise
              // it would be reported as a file that cannot be written.
              if (numberFailed) return numberFailed;
              if (dccFailed) return dccFailed = cannotWrite(dccPath, *dccFailed);
              return std::nullopt;
            }, how);
        // The PDF's write fails for each of the inner reasons as well. The more exact ones are
        // tested first, and what is left concerns the PDF itself.
        if (numberFailed) return numberFailed;
        if (dccFailed) return dccFailed;
        if (failed) return cannotWrite(pdfPath, *failed);
        return std::nullopt;
      });
  // After a failure the paths stay empty in the result, even if they were already worked out.
  if (result.ok) {
    result.pdfPath = pdfPath;
    result.dccPath = dccPath;
    if (dccPath.isEmpty()) result.noDcc = whyNoDcc(session).value_or(QString());
  }
  return result;
}

// Issues nothing and leaves the record alone. The result is also empty when the PDF cannot be
// made.
QByteArray dccOf(const store::SessionRecord& session, const CertificateIssue& issue, const QPageSize& paper) {
  const std::optional<Documents> made = documents(session, issue, paper);
  return made ? made->dcc : QByteArray();
}

std::vector<HistoryEntry> earlierSessions(const store::SessionRows& sessions, const store::SessionRecord& session) {
  std::vector<HistoryEntry> entries;
  // Without a serial nothing ties other sessions to this one.
  if (session.info.identity.serial.isEmpty()) return entries;
  for (const store::SessionSummary& summary : sessions.list(session.info.identity.serial)) {
    // Passes over the session itself and those that began at the same time or later; one that
    // cannot be loaded is left out without an error. The order is that of sessions.list().
    if (summary.uid == session.info.uid || summary.start >= session.info.start) continue;
    const std::optional<store::SessionRecord> earlier = sessions.loadUid(summary.uid);
    if (earlier) entries.push_back({summary, acceptedXBits(*earlier)});
  }
  return entries;
}

ExportResult saveCsv(const store::SessionRows& sessions, const store::SessionRecord& session, const QString& path,
                     QChar separator, const common::WriteOptions& how) {
  ExportResult result;
  // The empty braces stand for the callback before the replacement: a CSV has no number to commit.
  if (const std::optional<QString> why =
          common::replaceFileWhole(path, sessionCsv(session, earlierSessions(sessions, session), separator), {}, how))
    result.error = cannotWrite(path, *why);
  else
    result.ok = true;
  return result;
}

}  // namespace record::report
