#include "link/PortMap.h"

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

QString DevicePathForComPort(int n, common::ISettingsStore& settings) {
  const QByteArray env = qgetenv(QStringLiteral("VKR7K4_COM%1").arg(n).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);

  namespace keys = common::keys;
  const QString text = settings.value(keys::kApplication, keys::ports::kGroup, keys::ports::comPort(n), QString());
  if (!text.trimmed().isEmpty()) return text.trimmed();

  return DefaultDevicePath(n);
}

}  // namespace comms
