/*
 * Finds the other processes that have a device open by comparing the link targets of their open
 * descriptors with the device's resolved path.
 */
#include "link/PortHolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace comms {

QString DeviceHolders(const QString& device) {
#if defined(Q_OS_LINUX)
  // Descriptor links show the resolved path, so a device given by a symlink has to be resolved
  // before comparing; one that does not exist resolves to "".
  const QString target = QFileInfo(device).canonicalFilePath();
  if (target.isEmpty()) return QString();
  const QString self = QString::number(QCoreApplication::applicationPid());
  QStringList holders;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    // Names under /proc that are not process numbers convert to 0 and are skipped.
    if (pid == self || pid.toLongLong() <= 0) continue;
    const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
    // Unreadable for another user's processes: not seen.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
      if (fd.symLinkTarget() != target) continue;
      QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
      const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
      holders << (name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("process %1 (%2)").arg(pid, name));
      // One match is enough, so a process is listed once.
      break;
    }
  }
  return holders.join(QStringLiteral(", "));
#else
  (void)device;
  return QString();
#endif
}

}  // namespace comms
