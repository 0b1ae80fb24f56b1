#pragma once
// The per-user store of the operator's choices: named text values grouped by
// application and section, surviving a restart.

#include <QString>

#include "common/SettingsKeys.h"

namespace common {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // The stored text, or `defaultValue` when the key is absent.
  virtual QString value(const QString& app, const QString& section, const QString& key,
                        const QString& defaultValue) = 0;
  // Stores the text, replacing any earlier value.
  virtual void save(const QString& app, const QString& section, const QString& key, const QString& value) = 0;
};

// QSettings in user scope: the application title is the organisation, the
// section a group. Values are read as text whatever QSettings made of them.
// Here rather than beside the window: QSettings is QtCore, and the port map
// of link/ reads the operator's device names through the same store.
class QSettingsStore final : public ISettingsStore {
 public:
  QString value(const QString& app, const QString& section, const QString& key,
                const QString& defaultValue) override;
  void save(const QString& app, const QString& section, const QString& key, const QString& value) override;
};

// The group the lab lets read the exports (Lab/ExportGroup), "" for none.
QString exportGroup(ISettingsStore& settings);

}  // namespace common
