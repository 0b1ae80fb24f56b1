/*
 * Turns a COM number into a device path from the first source that names one, and a device path
 * into its stable link. QtSerialPort::setPortOpen chains the two when it opens a port.
 */
#include "link/PortMap.h"

#include <QDir>
#include <QFileInfo>

#include "common/SettingsStore.h"

namespace comms {

QString DefaultDevicePath(int n) {
#if defined(Q_OS_WIN)
  return QStringLiteral("COM%1").arg(n);
#elif defined(Q_OS_MACOS)
  return QStringLiteral("/dev/cu.serial%1").arg(n);
#else
  return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

bool IsStableName(const QString& device, const QString& folder) {
  // Compares folders without following the link, so a stable name still counts while its adapter
  // is unplugged.
  return !device.isEmpty() && QFileInfo(device).absolutePath() == QDir(folder).absolutePath();
}

QString StableDevicePath(const QString& device, const QString& folder) {
  if (IsStableName(device, folder)) return device;
  const QString target = QFileInfo(device).canonicalFilePath();
  if (target.isEmpty()) return device;
  const QDir links(folder);
  // Sorted by name, so that among several links to one device the choice does not vary.
  for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
    if (link.canonicalFilePath() == target) return link.filePath();
  return device;
}

bool OnlyNamedPorts() { return qgetenv(kOnlyNamedPorts) == "1"; }

QString DevicePathForComPort(int n, common::ISettingsStore& settings) {
  const QByteArray env = qgetenv(QStringLiteral("VKR7K4_COM%1").arg(n).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  // Stops before the stored setting and the platform default can supply a path.
  if (OnlyNamedPorts()) return QString();

  namespace keys = common::keys;
  const QString text = settings.value(keys::kApplication, keys::ports::kGroup, keys::ports::comPort(n), QString());
  if (!text.trimmed().isEmpty()) return text.trimmed();

  return DefaultDevicePath(n);
}

}  // namespace comms
