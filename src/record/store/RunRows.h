#pragma once
// The store's rows of a run: a match's run (table match_runs) with its
// readings, and what a run of either kind (a match or a verification) keeps
// beside them: the readings taken while it waited for a steady flow and the
// target U its readings are taken for.

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/Journal.h"
#include "record/store/SessionRecord.h"

namespace record::store {

class Durability;
class StoreConnection;

class RunRows {
 public:
  RunRows(StoreConnection& connection, Durability& durability) : connection_(connection), durability_(durability) {}

  bool begin(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::MatchSetup& setup);
  // Stored under Durability::keepReading.
  bool addReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::Reading& reading);
  bool end(const QString& uid, qint64 runSeq, const core::journal::MatchEnd& end,
           const std::optional<FlowStatistics>& stats, bool unsteady);
  // A reading taken while run runSeq (a match or a verification) waited for
  // a steady flow.
  bool addSettlingReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::SettlingReading& reading);
  // The target U (% of full scale) the readings of run `runSeq` (a match or
  // a verification) are taken for.
  bool addTarget(const QString& uid, qint64 seq, qint64 runSeq, double targetUFs);

  // The session's match runs into their operations (`opAt`: an operation's
  // seq to its place in rec.operations).
  bool load(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const;
  // The settling readings of the session into the run runOf gives (none:
  // passed over).
  bool loadSettling(const QString& uid,
                    const std::function<std::vector<core::journal::SettlingReading>*(qint64 runSeq)>& runOf) const;
  // The target U of each run into the setup setupOf gives (none: passed over).
  bool loadTargets(const QString& uid, const std::function<core::journal::MatchSetup*(qint64 runSeq)>& setupOf) const;

 private:
  StoreConnection& connection_;
  Durability& durability_;
};

}  // namespace record::store
