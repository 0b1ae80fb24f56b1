/*
 * Runs pdftotext with "-" as its output file, so the text comes back on standard output.
 */
#include "support/PdfText.h"

#include <QProcess>
#include <QStringList>

QString pdfText(const QString& path, bool layout) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), layout ? QStringList{QStringLiteral("-layout"), path, QStringLiteral("-")}
                                              : QStringList{path, QStringLiteral("-")});
  // A timeout, a failed start or a nonzero exit gives this marker, which tells a failed run from
  // an empty page.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
  // simplified() also joins the lines of a -layout page, so there only the order of the words
  // shows the rows.
  return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
}
