#pragma once
// The store's rows of an operation: the operation itself (table
// operations), and its steps: the registers read, the commands sent, the
// read-backs and the snapshots of what the transmitter held.

#include <QDateTime>
#include <QString>
#include <map>

#include "core/Journal.h"
#include "record/store/SessionRecord.h"

namespace record::store {

class Durability;
class StoreConnection;

class OperationRows {
 public:
  OperationRows(StoreConnection& connection, Durability& durability)
      : connection_(connection), durability_(durability) {}

  // `seq` numbers the session's rows; one counter for all of them.
  bool begin(const QString& uid, qint64 seq, core::journal::Operation kind, const QDateTime& start);
  bool setNote(const QString& uid, qint64 opSeq, const QString& note);
  bool end(const QString& uid, qint64 opSeq, const QDateTime& end, core::journal::Outcome outcome,
           const QString& message);
  bool addRegisterRead(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::RegisterRead& read);
  bool addCommand(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::CommandSent& command);
  bool addReadBack(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::ReadBack& readBack);
  // Before: held before writing; After: what a read found; Written: what
  // answered writes put in, not read back.
  enum class SnapshotRole { Before, After, Written };
  bool addSnapshot(const QString& uid, qint64 seq, qint64 opSeq, SnapshotRole role,
                   const core::journal::TransmitterSnapshot& snapshot, bool fullRead);

  // The session's operations in order into rec.operations, each with its
  // steps, and what the transmitter held as found and as left; `opAt` maps
  // an operation's seq to its place there. False when they cannot be read.
  bool load(const QString& uid, SessionRecord& rec, std::map<qint64, std::size_t>& opAt) const;

 private:
  StoreConnection& connection_;
  Durability& durability_;
};

}  // namespace record::store
