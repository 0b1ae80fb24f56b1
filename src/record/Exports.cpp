/*
 * Turns a recorded session into a PDF certificate or a CSV file and reports the outcome in an
 * ExportResult. saveCertificate issues the number, renders the PDF in memory and hands both the
 * bytes and the commit to files::replaceFileWhole. saveCsv has no number to issue; it adds the
 * history that earlierSessions gathers from the store.
 */
#include "record/Exports.h"

#include <QBuffer>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSysInfo>

#include "common/WholeFile.h"

#include "record/Certificate.h"
#include "record/CertificateNumbers.h"
#include "record/PointResults.h"
#include "record/RecordStore.h"

namespace record {

namespace {

QString cannotWrite(const QString& path, const QString& why) {
  return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), why);
}

}  // namespace

ExportResult saveCertificate(RecordStore& store, const SessionRecord& session, const QString& path,
                             const QPageSize& paper, const QString& host) {
  ExportResult result;
  // The number and the file are one step: the number is issued in a
  // transaction that commits only once the certificate that bears it is on
  // the disk, and the file takes the target's place only once the number is
  // committed. A failed write issues no number.
  QSqlDatabase db = QSqlDatabase::database(store.connectionName(), false);
  // issueCertificateNumber looks up the same connection by name, so its insert falls inside this
  // transaction. Once it has begun, a return must leave it committed or rolled back.
  if (!db.transaction()) {
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(db.lastError().text());
    return result;
  }
  QString why;
  // Read once, so that the date in the number and the certificate's date of issue agree even
  // across midnight.
  const QDate today = QDate::currentDate();
  const std::optional<QString> number =
      issueCertificateNumber(store, session.info.uid, session.info.identity.serial, today,
                             host.isEmpty() ? QSysInfo::machineHostName() : host, &why);
  if (!number) {
    db.rollback();
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(why);
    return result;
  }
  // Made in memory, so that a failed rendering leaves the target file untouched.
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  if (!writeCertificatePdf(buffer, session, issueByThisProgram(*number, today), paper)) {
    db.rollback();
    result.error = QStringLiteral("cannot make the certificate of session %1").arg(session.info.id);
    return result;
  }
  // Tells a failure before the commit, which still needs a rollback, from one after it, when the
  // number is already in the record.
  bool committed = false;
  // Set when the commit fails, so that the message names the record and not the path as the cause.
  std::optional<QString> numberFailed;
  const std::optional<QString> failed = files::replaceFileWhole(path, pdf, [&]() -> std::optional<QString> {
    if ((committed = db.commit())) return std::nullopt;
    numberFailed = QStringLiteral("cannot issue a certificate number in the record: %1").arg(db.lastError().text());
    return numberFailed;
  });
  if (failed) {
    if (!committed) db.rollback();
    result.error = numberFailed ? *numberFailed : cannotWrite(path, *failed);
    return result;
  }
  result.number = *number;
  result.ok = true;
  return result;
}

std::vector<HistoryEntry> earlierSessions(const RecordStore& store, const SessionRecord& session) {
  std::vector<HistoryEntry> entries;
  if (session.info.identity.serial.isEmpty()) return entries;
  for (const SessionSummary& summary : store.list(session.info.identity.serial)) {
    // Leaves out the session itself and those begun at the same moment or later, so the export of
    // an old session shows only what came before it.
    if (summary.uid == session.info.uid || summary.start >= session.info.start) continue;
    const std::optional<SessionRecord> earlier = store.loadUid(summary.uid);
    if (earlier) entries.push_back({summary, acceptedXBits(*earlier)});
  }
  return entries;
}

ExportResult saveCsv(const RecordStore& store, const SessionRecord& session, const QString& path, QChar separator) {
  ExportResult result;
  if (const std::optional<QString> why =
          files::replaceFileWhole(path, sessionCsv(session, earlierSessions(store, session), separator)))
    result.error = cannotWrite(path, *why);
  else
    result.ok = true;
  return result;
}

}  // namespace record
