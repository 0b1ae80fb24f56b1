#pragma once
// Writing a session's certificate and CSV to a file, for the window's
// buttons and the command line alike. A file is written whole or not at
// all: into a temporary beside it, renamed over the target only once
// complete, so a full disk never leaves half a certificate.

#include <QPageSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "record/report/CsvExport.h"
#include "record/store/SessionRecord.h"

namespace record::store {
class RecordStore;
}

namespace record::report {

struct ExportResult {
  bool ok = false;
  QString error;     // why not, for the operator or standard error
  QString number;    // the certificate's number, when one was issued or reprinted
  QString replaces;  // the number it replaces, if any
  bool reprint = false;  // the number was issued before, for the same content
};

struct CertificateIssue;

// Commits a new number (nothing for a reprint); why it failed, or nothing.
using CommitNumber = std::function<std::optional<QString>()>;
// Makes the certificate that bears `issue`: calls `commit` once it is made
// and just before it is handed over, and returns why it failed, or nothing.
using ProduceCertificate =
    std::function<std::optional<QString>(const CertificateIssue& issue, const CommitNumber& commit)>;

// A certificate of the session under one number: a session that has not
// changed since its last certificate reprints that number and date; a
// changed one gets a new number that names the one it replaces. A session
// without a serial or a finished point run is refused. `host` is the rig's
// name in a new number (the machine's own when empty).
ExportResult issueCertificate(store::RecordStore& store, const store::SessionRecord& session, const QString& host,
                              const ProduceCertificate& produce);

// The certificate as a PDF file, under issueCertificate()'s rules.
ExportResult saveCertificate(store::RecordStore& store, const store::SessionRecord& session, const QString& path,
                             const QPageSize& paper, const QString& host = QString());

// The earlier sessions of the session's serial, newest first, each with the
// X bits its accepted runs wrote.
std::vector<HistoryEntry> earlierSessions(const store::RecordStore& store, const store::SessionRecord& session);

ExportResult saveCsv(const store::RecordStore& store, const store::SessionRecord& session, const QString& path,
                     QChar separator = QLatin1Char(','));

}  // namespace record::report
