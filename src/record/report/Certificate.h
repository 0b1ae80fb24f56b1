#pragma once
// The calibration certificate of one recorded session: what leaves the lab
// with the transmitter. Laid out as a text document (so its text stays
// text in a PDF) with the linearisation curve drawn as vectors, on any
// paged device: a PDF file or a printer.

#include <QDate>
#include <QPageSize>
#include <QString>

#include "record/report/Lookups.h"
#include "record/store/SessionRecord.h"

class QIODevice;
class QPagedPaintDevice;
class QTextDocument;

namespace record::report {

struct CertificateIssue {
  QString number;   // unique in the store
  QDate issued;     // date of issue
  QString program;  // the issuing program's name
  QString version;  // and version
  QString replaces;  // the number of the certificate of the session it replaces; "" for the first
};

// An issue by this program, today unless told.
CertificateIssue issueByThisProgram(const QString& number, const QDate& issued = QDate::currentDate());

// The paper a certificate is made on unless asked: Letter where the
// locale measures in US units, A4 elsewhere.
QPageSize defaultPaper();

// The certificate as a document (HTML with one embedded plot object),
// laid out for the device. Mostly for the renderer and tests.
QString certificateHtml(const store::SessionRecord& session, const CertificateIssue& issue, const Lookups& lookups);

// Draws the certificate on the device, page by page, each page footed with
// the number and "Page i of n". The device's page layout is used as set.
// False when the device cannot be painted on.
bool renderCertificate(QPagedPaintDevice& device, const store::SessionRecord& session, const CertificateIssue& issue,
                       const Lookups& lookups = standardLookups());

// The certificate as a PDF written to `out` (open for writing).
bool writeCertificatePdf(QIODevice& out, const store::SessionRecord& session, const CertificateIssue& issue,
                         const QPageSize& paper, const Lookups& lookups = standardLookups());

}  // namespace record::report
