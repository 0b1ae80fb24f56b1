#include "common/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

namespace common {

QString QSettingsStore::value(const QString& app, const QString& section, const QString& key,
                              const QString& defaultValue) {
  QSettings store(QSettings::UserScope, app);
  const QVariant v = store.value(section + QLatin1Char('/') + key);
  if (!v.isValid()) return defaultValue;
  // An unquoted value holding commas comes back as a list: rejoin it, so the
  // caller sees the text that is stored and judges it itself.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

void QSettingsStore::save(const QString& app, const QString& section, const QString& key, const QString& value) {
  QSettings store(QSettings::UserScope, app);
  store.setValue(section + QLatin1Char('/') + key, value);
  store.sync();
  // The operator's choices and the lab's details are the owner's alone,
  // whatever the umask.
  QFile::setPermissions(store.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString exportGroup(ISettingsStore& settings) {
  return settings.value(keys::kApplication, keys::lab::kGroup, keys::lab::kExportGroup, QString()).trimmed();
}

}  // namespace common
