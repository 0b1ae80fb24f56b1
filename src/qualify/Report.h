#pragma once
// The qualification's report as a PDF: where, when, by whom and on what it
// ran, the requirement-to-test matrix, each check with its requirement, the
// expected and the observed result and its verdict, and a page for the
// reviewer's signature.

#include <QPageSize>
#include <QString>
#include <optional>

#include "qualify/Qualification.h"

namespace qualify {

// The report as HTML, for the PDF and for tests.
QString reportHtml(const Qualification& q);
// Writes the PDF whole or not at all; nullopt when done, else why not.
std::optional<QString> writeReport(const Qualification& q, const QString& path, const QPageSize& paper);

// "PASS", "FAIL", "N/A"
QString verdictText(Verdict v);

}  // namespace qualify
