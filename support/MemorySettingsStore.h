#pragma once
// An in-memory store of the operator's choices, for tests and the tools.

#include <QMap>

#include "support/MemorySettingsStore.h"
#include "window/SettingsStore.h"

class MemorySettingsStore final : public ISettingsStore {
 public:
  QString GetSetting(const QString& app, const QString& section, const QString& key,
                     const QString& defaultValue) override {
    return values.value(app + QLatin1Char('/') + section + QLatin1Char('/') + key, defaultValue);
  }
  void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) override {
    values.insert(app + QLatin1Char('/') + section + QLatin1Char('/') + key, value);
    ++saves;
  }

  QMap<QString, QString> values;  // "app/section/key" -> text
  int saves = 0;
};
