#pragma once
// The store's rows of a verification: its run (table verification_runs),
// with the table it computed the indications through, and each reading
// pair. What a run keeps beside its readings is in RunRows.h.

#include <QString>
#include <map>
#include <optional>

#include "core/Journal.h"
#include "record/store/SessionRecord.h"

namespace record::store {

class Durability;
class RunRows;
class StoreConnection;

class VerificationRows {
 public:
  VerificationRows(StoreConnection& connection, Durability& durability, const RunRows& runs)
      : connection_(connection), durability_(durability), runs_(runs) {}

  bool begin(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::VerificationSetup& setup);
  // Stored under Durability::keepReading.
  bool addReading(const QString& uid, qint64 seq, qint64 runSeq, const VerificationReading& reading);
  bool end(const QString& uid, qint64 runSeq, core::journal::VerificationEnd end,
           const std::optional<VerificationResult>& result);

  // The session's verifications into their operations (`opAt`: an
  // operation's seq to its place in rec.operations).
  bool load(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const;

 private:
  StoreConnection& connection_;
  Durability& durability_;
  const RunRows& runs_;
};

}  // namespace record::store
