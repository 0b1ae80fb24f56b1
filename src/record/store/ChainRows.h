#pragma once
// The store's rows linked into the record's chain (record/store/RecordChain.h),
// and the chain walked.

#include <QDateTime>
#include <QString>

#include "record/store/RecordChain.h"

namespace record::store {

class Durability;
class StoreConnection;

class ChainRows {
 public:
  ChainRows(StoreConnection& connection, const Durability& durability)
      : connection_(connection), durability_(durability) {}
  // Links every row revision of session `uid` not yet linked, with the time
  // `now`: after the program wrote them, never while rows are deferred.
  // False (with lastError()) when it could not, or for a store read from a
  // copy.
  bool seal(const QString& uid, const QDateTime& now);
  // Walks the chain and compares every row with its latest link.
  chain::ChainReport verify() const;

 private:
  StoreConnection& connection_;
  const Durability& durability_;
};

}  // namespace record::store
