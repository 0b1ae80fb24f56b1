#pragma once
// The per-user store of the operator's choices: named text values grouped by
// application and section, surviving a restart.

#include <QString>

#include "common/AppInfo.h"

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // The stored text, or `defaultValue` when the key is absent.
  virtual QString GetSetting(const QString& app, const QString& section, const QString& key,
                             const QString& defaultValue) = 0;
  virtual void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
};

// QSettings in user scope: the application title is the organisation, the
// section a group. Values are read as text whatever QSettings made of them.
class QSettingsStore final : public ISettingsStore {
 public:
  QString GetSetting(const QString& app, const QString& section, const QString& key,
                     const QString& defaultValue) override;
  void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) override;
};
