#include "record/Exports.h"

#include <QDir>
#include <QSaveFile>
#include <QSysInfo>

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
  QSaveFile file(path);
  // The file first: a number is issued only for a certificate that can be
  // written.
  if (!file.open(QIODevice::WriteOnly)) {
    result.error = cannotWrite(path, file.errorString());
    return result;
  }
  QString why;
  const QDate today = QDate::currentDate();
  const std::optional<QString> number =
      issueCertificateNumber(store, session.info.uid, session.info.identity.serial, today,
                             host.isEmpty() ? QSysInfo::machineHostName() : host, &why);
  if (!number) {
    result.error = QStringLiteral("cannot issue a certificate number in the record: %1").arg(why);
    return result;
  }
  result.number = *number;
  if (!writeCertificatePdf(file, session, issueByThisProgram(*number, today), paper) || !file.commit()) {
    result.error = cannotWrite(path, file.errorString());
    return result;
  }
  result.ok = true;
  return result;
}

std::vector<HistoryEntry> earlierSessions(const RecordStore& store, const SessionRecord& session) {
  std::vector<HistoryEntry> entries;
  if (session.info.identity.serial.isEmpty()) return entries;
  for (const SessionSummary& summary : store.list(session.info.identity.serial)) {
    if (summary.uid == session.info.uid || summary.start >= session.info.start) continue;
    const std::optional<SessionRecord> earlier = store.loadUid(summary.uid);
    if (earlier) entries.push_back({summary, acceptedXBits(*earlier)});
  }
  return entries;
}

ExportResult saveCsv(const RecordStore& store, const SessionRecord& session, const QString& path, QChar separator) {
  ExportResult result;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    result.error = cannotWrite(path, file.errorString());
    return result;
  }
  const QByteArray csv = sessionCsv(session, earlierSessions(store, session), separator);
  if (file.write(csv) != csv.size() || !file.commit()) {
    result.error = cannotWrite(path, file.errorString());
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace record
