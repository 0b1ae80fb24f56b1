#pragma once
// The certificate as a machine reads it: a Digital Calibration Certificate
// (the PTB's DCC, schema 3.3.0, units in D-SI) made from the same view of
// the session as the PDF, never from the PDF's text. It carries the
// administrative data (program, number, dates, item, lab, customer, the
// persons responsible and the approval), the certificate it replaces, the
// transmitter's error at each verified point as found and as left with its
// expanded uncertainty and statement of conformity, the flows the points
// were matched to, both linearisation tables, the conditions, the
// reference meter, and the PDF itself as its document. A draft has none.

#include <QByteArray>
#include <QString>
#include <optional>

#include "record/report/Certificate.h"
#include "record/report/Lookups.h"
#include "record/store/SessionRecord.h"

namespace record::report {

// Why the session's certificate has no DCC (it is a draft, and why), or
// nothing.
std::optional<QString> whyNoDcc(const store::SessionRecord& session);

// The DCC of the certificate `issue` of the session, as UTF-8 XML, with
// `pdf` (that certificate as a PDF) as its document. For a session whose
// certificate is no draft (whyNoDcc() is empty).
QByteArray dccXml(const store::SessionRecord& session, const CertificateIssue& issue, const QByteArray& pdf,
                  const Lookups& lookups = standardLookups());

}  // namespace record::report
