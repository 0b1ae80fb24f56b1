#pragma once
// The store's rows of a session (tables sessions and session_details), and
// a session read back whole with the rows of every other table
// (SessionRecord.h).

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "record/store/SessionRecord.h"

class QSqlQuery;

namespace record::store {

class ApprovalRows;
class ChainRows;
class Durability;
class OperationRows;
class RunRows;
class StoreConnection;
class VerificationRows;

class SessionRows {
 public:
  // The parts a session is read back from.
  struct Parts {
    const OperationRows& operations;
    const RunRows& runs;
    const VerificationRows& verifications;
    const ApprovalRows& approvals;
  };
  SessionRows(StoreConnection& connection, Durability& durability, ChainRows& chain, Parts parts)
      : connection_(connection), durability_(durability), chain_(chain), parts_(parts) {}

  // --- writes: true when committed -------------------------------------------
  // Marks every session that never ended (other than `exceptUid`) and
  // whose owner does not run any more as interrupted; returns how many, or
  // -1 on failure.
  int markInterrupted(const QString& exceptUid, const std::function<bool(const QString& uid)>& ownerRuns);
  // info.uid, start, utcOffsetSeconds, host, osUser, version, ports.
  bool begin(const SessionInfo& info);
  // Links the session's rows into the chain (ChainRows::seal) with `end`.
  bool end(const QString& uid, const QDateTime& end);
  bool updateIdentity(const QString& uid, const Identity& identity);
  bool updatePorts(const QString& uid, int com7K4, const QString& path7K4, int com9M2, const QString& path9M2);
  bool markIncomplete(const QString& uid);
  // The session's conditions, and the lab's and the reference's data that
  // applied to it.
  bool updateContext(const QString& uid, const SessionInfo& info);
  // The session's details of its conditions (received, contact,
  // deviations, whose MPE) as they now stand.
  bool addDetails(const QString& uid, qint64 seq, const Conditions& c);

  // --- reads -------------------------------------------------------------------
  std::optional<SessionRecord> load(qint64 id) const;
  std::optional<SessionRecord> loadUid(const QString& uid) const;
  // Newest first; only those of one transmitter's serial when given.
  std::vector<SessionSummary> list(std::optional<QString> serial = std::nullopt) const;
  std::vector<SessionSummary> history(const QString& serial) const { return list(serial); }

 private:
  // Runs an UPDATE of one session row and judges that it found the row.
  bool touch(const QString& uid, const char* what, QSqlQuery& q);
  // The latest details of the session's conditions into `c`.
  bool loadDetails(const QString& uid, Conditions& c) const;

  StoreConnection& connection_;
  Durability& durability_;
  ChainRows& chain_;
  Parts parts_;
};

}  // namespace record::store
