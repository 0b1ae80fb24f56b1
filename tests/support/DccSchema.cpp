/*
 * Runs xmllint on the file and returns an empty string only after a normal exit with code 0.
 */
#include "support/DccSchema.h"

#include <QProcess>

QString dccSchemaErrors(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("xmllint"),
          {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
           QStringLiteral(VKR_DCC_SCHEMA), path});
  // Also false when xmllint could not be started, so a missing tool gives an error text, not a
  // pass.
  if (!p.waitForFinished(120000)) return QStringLiteral("xmllint did not finish: %1").arg(p.errorString());
  const QString said = QString::fromUtf8(p.readAllStandardError());
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
  return said.isEmpty() ? QStringLiteral("xmllint failed (exit %1)").arg(p.exitCode()) : said;
}
