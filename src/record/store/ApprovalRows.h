#pragma once
// The store's reviews and approvals of a session (table approvals), each
// linked into the record's chain as it is written.

#include <QString>

#include "record/store/SessionRecord.h"

namespace record::store {

class ChainRows;
class Durability;
class StoreConnection;

class ApprovalRows {
 public:
  ApprovalRows(StoreConnection& connection, Durability& durability, ChainRows& chain)
      : connection_(connection), durability_(durability), chain_(chain) {}

  // A review or an approval of a stored session (this one or an earlier
  // one), numbered after the session's earlier ones. False, with
  // lastError(), for a session the store does not hold.
  bool add(const QString& uid, const Approval& approval);
  // The session's approvals in order into rec.approvals.
  bool load(const QString& uid, SessionRecord& rec) const;

 private:
  StoreConnection& connection_;
  Durability& durability_;
  ChainRows& chain_;
};

}  // namespace record::store
