/*
 * Falls back to the home folder when Qt names no documents folder, and makes typed text usable as
 * a file name.
 */
#include "window/shared/DocumentsFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace window {

QString documentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  return folder;
}

QString inDocumentsFolder(const QString& fileName) { return QDir(documentsFolder()).filePath(fileName); }

// " 12/34 " becomes "12_34" and "..a" becomes "_.a". The dot is tested last, so it is replaced in
// `empty` too.
QString safeFileStem(const QString& typed, const QString& empty) {
  QString stem = typed.trimmed();
  stem.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
  if (stem.isEmpty()) stem = empty;
  if (stem.startsWith(u'.')) stem[0] = u'_';  // no hidden file, no ".."
  return stem;
}

}  // namespace window
