#pragma once
// The impact of a reference found out of tolerance (record/report/Impact.h)
// as a new document: lines for a person, a CSV table, a PDF report. Each
// names the sessions and the certificates it concerns; none changes them.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

#include "record/report/Impact.h"

namespace record::report {

// The report as lines of text, for standard output and the PDF.
QStringList impactLines(const Impact& impact);
// One line a verified point (RFC 4180, as the session's CSV).
QByteArray impactCsv(const Impact& impact, QChar separator = QLatin1Char(','));
bool writeImpactPdf(QIODevice& out, const Impact& impact);
// The report into `path`, a PDF when it ends in .pdf, else a CSV, written
// whole or not at all; why not, or nothing.
std::optional<QString> saveImpact(const Impact& impact, const QString& path);

}  // namespace record::report
