#pragma once
// Writing a session's certificate and CSV to a file, for the window's
// buttons and the command line alike. A file is written whole or not at
// all: into a temporary beside it, renamed over the target only once
// complete, so a full disk never leaves half a certificate.

#include "common/WholeFile.h"
#include <QPageSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "record/report/CsvExport.h"
#include "record/store/SessionRecord.h"

namespace record::store {
class CertificateRows;
class SessionRows;
}

namespace record::report {

struct ExportResult {
  bool ok = false;
  QString error;     // why not, for the operator or standard error
  QString number;    // the certificate's number, when one was issued or reprinted
  QString replaces;  // the number it replaces, if any
  bool reprint = false;  // the number was issued before, for the same content
  // The files written (saveCertificateFiles()), and why there is no DCC
  // beside the PDF (a draft), if there is none.
  QString pdfPath;
  QString dccPath;
  QString noDcc;
};

struct CertificateIssue;

// Commits a new number (nothing for a reprint), keeping with it the
// certificate's DCC (`dcc`; empty: none, a draft); why it failed, or nothing.
using CommitNumber = std::function<std::optional<QString>(const QByteArray& dcc)>;
// Makes the certificate that bears `issue`: calls `commit` once it is made
// and just before it is handed over, and returns why it failed, or nothing.
using ProduceCertificate =
    std::function<std::optional<QString>(const CertificateIssue& issue, const CommitNumber& commit)>;

// A certificate of the session under one number: a session that has not
// changed since its last certificate reprints that number and date; a
// changed one gets a new number that names the one it replaces. A session
// without a serial or a finished point run is refused. `host` is the rig's
// name in a new number (the machine's own when empty).
ExportResult issueCertificate(store::CertificateRows& certificates, const store::SessionRecord& session,
                              const QString& host, const ProduceCertificate& produce);

// The certificate as a PDF file, under issueCertificate()'s rules; a new
// number keeps its DCC in the record.
// `how`: as common::replaceFileWhole takes it (the file's folder must exist,
// a read-only file is replaced only when that is asked for).
ExportResult saveCertificate(store::CertificateRows& certificates, const store::SessionRecord& session,
                             const QString& path, const QPageSize& paper, const QString& host = QString(),
                             const common::WriteOptions& how = {});

// The certificate's DCC (record/report/Dcc.h) as an XML file, under
// issueCertificate()'s rules. A draft is refused before any number is
// issued.
ExportResult saveDcc(store::CertificateRows& certificates, const store::SessionRecord& session, const QString& path,
                     const QPageSize& paper, const QString& host = QString(), const common::WriteOptions& how = {});

// The certificate and its DCC side by side in `folder`, each named by the
// number: <number>.pdf and <number>.xml; a draft writes the PDF alone (and
// says why in noDcc). The number is kept only once both are on the disk.
// `how` applies to both files.
ExportResult saveCertificateFiles(store::CertificateRows& certificates, const store::SessionRecord& session,
                                  const QString& folder, const QPageSize& paper, const QString& host = QString(),
                                  const common::WriteOptions& how = {});

// The DCC of a certificate printed on paper, to keep with its number: made
// from the certificate as a PDF on `paper`; empty for a draft.
QByteArray dccOf(const store::SessionRecord& session, const CertificateIssue& issue, const QPageSize& paper);

// The earlier sessions of the session's serial, newest first, each with the
// X bits its accepted runs wrote.
std::vector<HistoryEntry> earlierSessions(const store::SessionRows& sessions, const store::SessionRecord& session);

ExportResult saveCsv(const store::SessionRows& sessions, const store::SessionRecord& session, const QString& path,
                     QChar separator = QLatin1Char(','), const common::WriteOptions& how = {});

}  // namespace record::report
