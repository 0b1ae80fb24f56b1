#pragma once
// An in-memory store of the operator's choices, for tests and the tools.

#include <QMap>

#include "common/SettingsStore.h"

class MemorySettingsStore final : public common::ISettingsStore {
 public:
  QString value(const QString& app, const QString& section, const QString& key, const QString& defaultValue) override {
    return values.value(app + QLatin1Char('/') + section + QLatin1Char('/') + key, defaultValue);
  }
  void save(const QString& app, const QString& section, const QString& key, const QString& value) override {
    values.insert(app + QLatin1Char('/') + section + QLatin1Char('/') + key, value);
    ++saves;
  }

  QMap<QString, QString> values;  // "app/section/key" -> text
  int saves = 0;
};
