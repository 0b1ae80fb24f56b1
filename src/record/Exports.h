#pragma once
// Writing a session's certificate and CSV to a file, for the window's
// buttons and the command line alike. A file is written whole or not at
// all: into a temporary beside it, renamed over the target only once
// complete, so a full disk never leaves half a certificate.

#include <QPageSize>
#include <QString>
#include <optional>
#include <vector>

#include "record/CsvExport.h"
#include "record/SessionRecord.h"

namespace record {

class RecordStore;

struct ExportResult {
  bool ok = false;
  QString error;   // why not, for the operator or standard error
  QString number;  // the certificate's number, when one was issued
};

// Issues a number in the store (unique there) and writes the certificate.
// `host` is the rig's name in the number (the machine's own when empty).
ExportResult saveCertificate(RecordStore& store, const SessionRecord& session, const QString& path,
                             const QPageSize& paper, const QString& host = QString());

// The earlier sessions of the session's serial, newest first, each with the
// X bits its accepted runs wrote.
std::vector<HistoryEntry> earlierSessions(const RecordStore& store, const SessionRecord& session);

ExportResult saveCsv(const RecordStore& store, const SessionRecord& session, const QString& path,
                     QChar separator = QLatin1Char(','));

}  // namespace record
