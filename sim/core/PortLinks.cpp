/*
 * Moves a symlink to a new target by making the new link beside the old one and renaming it over.
 */
#include "sim/core/PortLinks.h"

#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

bool pointLink(const QString& link, const QString& target, QString* error) {
  const QFileInfo info(link);
  // exists() follows the link, so a dangling one reads as absent here and is replaced as well.
  if (info.exists() && !info.isSymLink()) {
    if (error) *error = QStringLiteral("%1 exists and is no symlink; not replaced").arg(link);
    return false;
  }
  // Same directory as the link, since rename() cannot cross file systems.
  const QByteArray tmp = (link + QStringLiteral(".new%1").arg(::getpid())).toLocal8Bit();
  const QByteArray dst = link.toLocal8Bit();
  ::unlink(tmp.constData());
  if (::symlink(target.toLocal8Bit().constData(), tmp.constData()) != 0 ||
      ::rename(tmp.constData(), dst.constData()) != 0) {
    if (error) *error = QStringLiteral("%1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
    ::unlink(tmp.constData());
    return false;
  }
  return true;
}

void removeLink(const QString& link) {
  if (QFileInfo(link).isSymLink()) ::unlink(link.toLocal8Bit().constData());
}

}  // namespace sim
