#pragma once
// The store's prepared statements, kept for the life of a connection: the
// reading's insert runs in the loop of a match; the pending rows' statements
// are prepared once each as they are committed.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <map>

#include "record/store/RecordStore.h"

namespace record::store {

struct RecordStore::Statements {
  explicit Statements(const QSqlDatabase& db) : reading(db), verificationReading(db) {}
  QSqlQuery reading;
  QSqlQuery verificationReading;
  std::map<QString, QSqlQuery> bySql;
};

}  // namespace record::store
