#include "link/PortMap.h"

#include <QSettings>

#include "common/AppInfo.h"

QString DefaultDevicePath(int n) {
#if defined(Q_OS_WIN)
  return QStringLiteral("COM%1").arg(n);
#elif defined(Q_OS_MACOS)
  return QStringLiteral("/dev/cu.serial%1").arg(n);
#else
  return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

QString DevicePathForComPort(int n) {
  const QByteArray env = qgetenv(QStringLiteral("VKR7K4_COM%1").arg(n).toLatin1().constData());
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);

  QSettings store(QSettings::UserScope, kApplicationTitle);
  const QVariant mapped = store.value(QStringLiteral("Ports/COM%1").arg(n));
  // Read as text: a value holding commas would otherwise come back as a list.
  const QString text =
      mapped.typeId() == QMetaType::QStringList ? mapped.toStringList().join(QLatin1Char(',')) : mapped.toString();
  if (!text.trimmed().isEmpty()) return text.trimmed();

  return DefaultDevicePath(n);
}
