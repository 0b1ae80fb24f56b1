#pragma once
// The store's prepared statements, kept for the life of a connection: the
// reading's insert runs in the loop of a match.

#include <QSqlDatabase>
#include <QSqlQuery>

#include "record/RecordStore.h"

namespace record {

struct RecordStore::Statements {
  explicit Statements(const QSqlDatabase& db) : reading(db), verificationReading(db) {}
  QSqlQuery reading;
  QSqlQuery verificationReading;
};

}  // namespace record
