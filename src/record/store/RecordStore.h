#pragma once
// The calibration record on disk: one SQLite file (Qt's QSQLITE driver) in
// the user's data folder, write-ahead log on, schema version kept in the
// file and upgraded on open (record/store/Schema.h, record/store/SCHEMA.md).
//
// Every write is its own transaction, committed (and synced) before the call
// returns, or, while deferring (below), kept in the file of pending rows
// before it returns and committed a moment later. A write that fails returns
// false and leaves lastError(); the store stays usable, so a later write may
// succeed again. Every query binds its values.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/Journal.h"
#include "record/store/LogFile.h"
#include "record/store/PendingRows.h"
#include "record/store/RecordChain.h"
#include "record/store/SessionRecord.h"

class QSqlError;
class QSqlQuery;
class QTemporaryDir;

namespace record::store {

class Binder;
class DiskSync;

struct OpenStatus {
  enum class Result {
    Opened,     // an existing store, upgraded when it was older
    Created,    // a new, empty store
    Recovered,  // the file was damaged: kept aside as movedAside, a new one made
    TooNew,     // made by a newer program: left untouched, nothing is written
    Failed,     // cannot be opened or made (read-only folder, full disk, ...)
    Damaged,    // opened by a verb: the file is damaged, and left as it is
  };
  Result result = Result::Failed;
  QString error;       // why, when Failed or TooNew
  QString movedAside;  // where the damaged file went, when Recovered
  QStringList tightened;  // the record's folder and files that others could read, theirs no more
  QString unlinked;       // usable, but rows replayed at this open are not in its chain: why
  bool usable() const { return result == Result::Opened || result == Result::Created || result == Result::Recovered; }
};

// One chunk of the byte log of a serial line.
struct TrafficChunk {
  QString sessionUid;
  qint64 seq = 0;  // unique within the session's traffic rows
  QString port;    // "7K4" or "9M2"
  bool outgoing = false;
  QByteArray bytes;
  qint64 monoNs = 0;  // the program's monotonic clock
  QDateTime wall;     // UTC
};

class RecordStore {
 public:
  RecordStore();
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // <AppDataLocation>/record.sqlite
  static QString defaultPath();

  enum class Access {
    Own,       // the window's: made when missing, upgraded, a damaged file renamed aside
    Existing,  // a verb that adds rows (a certificate number): the file must exist; it is
               // upgraded when older; a damaged one is reported and left where it is
    ReadOnly,  // a verb that only reads: nothing in the folder changes, no file is made
  };
  // Opens (with Own: making folder and file when missing) and upgrades to
  // the current schema version. A damaged file is never written to.
  OpenStatus open(const QString& path, Access access = Access::Own);
  void close();
  bool isOpen() const;
  QString path() const { return path_; }
  int schemaVersion() const;  // 0 when not open
  QString lastError() const { return lastError_; }

  // While deferring (the rows of an operation, below), each write goes at
  // once to the file of pending rows (record/store/PendingRows.h: a killed
  // program loses nothing) and into the database a moment later. The
  // session's own row is written at once as ever. Reads see what was
  // committed.
  static bool canDefer() { return PendingRows::available(); }
  // Makes the file of pending rows ahead of the first deferred write, whose
  // time it would otherwise take. False (with lastError()) when it cannot be
  // made; the first deferral tries again.
  bool preparePendingRows();
  bool deferring() const { return deferring_; }
  bool hasPending() const { return !queue_.empty(); }
  // Whether the pending rows are to be committed in the coming wait: a
  // reading among them, which is to reach the disk before the next one, or
  // enough rows that the file and its replay stay small. Other rows wait
  // for the operation's end, kept in the file meanwhile.
  bool commitDue() const { return readingPending_ || queue_.size() + trafficQueue_.size() >= kRowsACommit; }

  // --- an operation's rows: when they reach the disk -----------------------
  // (record/store/RecordDurability.cpp) Within an operation every row is kept
  // at once, so that a crash or a kill loses none: in the file of pending
  // rows, committed to the database in the wait for a reply when due
  // (commitDue, commitOperationRows) and at the end (commitOperationEnd);
  // or, where that file cannot be kept, committed to the database's file at
  // once without a sync each. Each reading is on the
  // disk before the next one is stored (keepReading): a power cut loses at
  // most the reading in flight. The other rows reach the disk with a reading
  // or with the operation's end. `outer`: the operation runs inside no other.
  void beginOperationRows(bool outer);
  // The running operation's rows go through the file of pending rows.
  bool operationDeferred() const { return operationDeferred_; }
  // Stores one reading through `add` (addReading, addVerificationReading)
  // under that rule; false when it was not kept.
  bool keepReading(const std::function<bool()>& add);
  // The pending rows into the database. `reading`: whether a reading was
  // among them (it is on its way to the disk). False when one was refused.
  bool commitOperationRows(bool* reading);
  // Before the end row of an operation whose rows were not deferred.
  void endOperationRows(bool outer);
  // The end of an outer operation whose rows, its end row among them, went
  // through the file of pending rows: all of them into the database (the
  // reading before them on the disk first), and the file ends here; called
  // from the event loop once the operation returned. `reading` as for
  // commitOperationRows. False when a row was refused or an earlier one did
  // not reach the disk. Then afterOperationEnd().
  bool commitOperationEnd(bool* reading);
  // Just before the end row (endOperation): an outer operation's rows before
  // it are on the disk; false when they did not get there.
  bool rowsOnDisk(bool outer);
  // After the end row: a deferred operation's rows and end reach the disk on
  // the disk's thread while the operator reads the result.
  void afterOperationEnd();

  // Checks that the write-ahead log this connection writes is still the
  // file at its path (record/store/LogFile.h). When it was taken away, what it
  // holds goes into the main file and the connection opens afresh with a
  // new log: Renewed. Lost: it was taken away and could not be saved yet
  // (tried again at the next call). Call before writing.
  enum class LogState { Fine, Renewed, Lost };
  LogState keepLog();

  // --- writes: true when committed -----------------------------------------
  // Marks every session that never ended (other than `exceptUid`) and
  // whose owner does not run any more as interrupted; returns how many, or
  // -1 on failure.
  int markInterrupted(const QString& exceptUid, const std::function<bool(const QString& uid)>& ownerRuns);
  // info.uid, start, utcOffsetSeconds, host, osUser, version, ports.
  bool beginSession(const SessionInfo& info);
  // Links the session's rows into the chain (sealSession) with `end`.
  bool endSession(const QString& uid, const QDateTime& end);
  bool updateIdentity(const QString& uid, const Identity& identity);
  bool updatePorts(const QString& uid, int com7K4, const QString& path7K4, int com9M2, const QString& path9M2);
  bool markIncomplete(const QString& uid);
  // The session's conditions, and the lab's and the reference's data that
  // applied to it.
  bool updateContext(const QString& uid, const SessionInfo& info);
  // A review or an approval of a stored session (this one or an earlier
  // one), numbered after the session's earlier ones. False, with
  // lastError(), for a session the store does not hold.
  bool addApproval(const QString& uid, const Approval& approval);

  // `seq` numbers the session's rows; one counter for all of them.
  bool beginOperation(const QString& uid, qint64 seq, core::journal::Operation kind, const QDateTime& start);
  bool setOperationNote(const QString& uid, qint64 opSeq, const QString& note);
  bool endOperation(const QString& uid, qint64 opSeq, const QDateTime& end, core::journal::Outcome outcome,
                    const QString& message);
  bool addRegisterRead(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::RegisterRead& read);
  bool addCommand(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::CommandSent& command);
  bool addReadBack(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::ReadBack& readBack);
  // Before: held before writing; After: what a read found; Written: what
  // answered writes put in, not read back.
  enum class SnapshotRole { Before, After, Written };
  bool addSnapshot(const QString& uid, qint64 seq, qint64 opSeq, SnapshotRole role,
                   const core::journal::TransmitterSnapshot& snapshot, bool fullRead);
  bool beginRun(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::MatchSetup& setup);
  bool addReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::Reading& reading);
  // A reading taken while run runSeq waited for a steady flow.
  bool addSettlingReading(const QString& uid, qint64 seq, qint64 runSeq, const core::journal::SettlingReading& reading);
  // The session's details of its conditions (received, contact,
  // deviations, whose MPE) as they now stand.
  bool addSessionDetails(const QString& uid, qint64 seq, const Conditions& c);
  // The target U (% of full scale) the readings of run `runSeq` (a match or
  // a verification) are taken for.
  bool addRunTarget(const QString& uid, qint64 seq, qint64 runSeq, double targetUFs);
  bool endRun(const QString& uid, qint64 runSeq, const core::journal::MatchEnd& end,
              const std::optional<FlowStatistics>& stats, bool unsteady);
  bool addTraffic(const TrafficChunk& chunk);
  // A verification (record/store/RecordVerifications.cpp).
  bool beginVerification(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::VerificationSetup& setup);
  bool addVerificationReading(const QString& uid, qint64 seq, qint64 runSeq, const VerificationReading& reading);
  bool endVerification(const QString& uid, qint64 runSeq, core::journal::VerificationEnd end,
                       const std::optional<VerificationResult>& result);

  // --- the record's chain (record/store/RecordChain.h) ------------------------
  // Links every row revision of session `uid` not yet linked, with the time
  // `now`: after the program wrote them, never while rows are deferred.
  // False (with lastError()) when it could not, or for a store read from a
  // copy.
  bool sealSession(const QString& uid, const QDateTime& now);
  // Walks the chain and compares every row with its latest link.
  chain::ChainReport verifyChain() const;

  // --- one transaction over several calls --------------------------------------
  // Several writes that stand or fall together (a certificate number and
  // the certificate that bears it), linked into the chain at the commit.
  // False with lastError() (the database's own words).
  bool beginTransaction();
  bool commitTransaction();
  void rollbackTransaction();

  // --- traffic, in batches (record/store/TrafficRecord.h) -----------------------
  // One row of the traffic table, its values as the table holds them.
  struct TrafficRow {
    QVariant seq, port, direction, data, monoNs, wallUtc;
  };
  // All the rows in one transaction, or none. False with lastError().
  // While an operation's rows are deferred they go into the database with
  // those rows' next commit, each row on its own.
  bool addTrafficRows(const QString& uid, const std::vector<TrafficRow>& rows);
  // The session's rows in order of seq; none (with lastError()) when they
  // cannot be read.
  std::optional<std::vector<TrafficRow>> trafficRows(const QString& uid) const;

  // --- certificate numbers (record/store/RecordCertificates.cpp) -------------
  // Its errors in lastError() are the database's own words.
  struct CertificateRow {
    QString number;
    QString sessionUid;
    QDateTime issued;  // UTC
    QString content;
    QString replaces;  // "" for none
  };
  // How many numbers begin with `prefix`; none when it cannot be counted.
  std::optional<int> certificatesWithPrefix(const QString& prefix) const;
  bool holdsCertificate(const QString& number) const;
  // False when refused (a number taken already, a failed write).
  bool addCertificate(const QString& number, const QString& sessionUid, const QDateTime& issued);
  bool setCertificateContent(const QString& number, const QString& content, const QString& replaces);
  // The certificate's DCC (XML), kept with its number.
  bool setCertificateDcc(const QString& number, const QByteArray& xml);
  std::optional<QByteArray> certificateDcc(const QString& number) const;
  // The session's certificates, oldest first.
  std::vector<CertificateRow> certificates(const QString& sessionUid) const;
  std::optional<CertificateRow> certificate(const QString& number) const;

  // --- reads -----------------------------------------------------------------
  std::optional<SessionRecord> load(qint64 id) const;
  std::optional<SessionRecord> loadUid(const QString& uid) const;
  // Newest first; only those of one transmitter's serial when given.
  std::vector<SessionSummary> list(std::optional<QString> serial = std::nullopt) const;
  std::vector<SessionSummary> history(const QString& serial) const { return list(serial); }

 private:
  // The means of the rule for an operation's rows (RecordDurability.cpp).
  // True (the default): each commit reaches the disk before it returns.
  // False: commits reach the file (a killed program loses nothing) and the
  // disk with the next synced commit, which syncs everything before it.
  void setSyncEachCommit(bool on);
  // Brings what was committed to the disk on a thread of its own, while the
  // caller goes on; waitForDisk() waits for it (false when it failed, with
  // lastError()). Does nothing where canSyncInBackground() is false.
  static bool canSyncInBackground();
  void syncInBackground();
  bool waitForDisk();

  // Deferring: the rows go to the file of pending rows and into the
  // database with flushPending(). setDeferring(true) is false where the file
  // cannot be kept: every write then commits at once; setDeferring(false)
  // flushes first.
  bool setDeferring(bool on);
  // Commits the pending rows in order and the traffic queued beside them, in
  // one transaction, and empties the file; false when one was refused
  // (lastError() says why; the others are still committed).
  bool flushPending();

  struct Statements;
  enum class Opened { Ok, Damaged, Failed };
  Opened openConnection(Access access);
  OpenStatus openUpgradedCopy(const QString& path);
  QString moveAside(const QString& path);
  bool upgrade();
  bool loadRuns(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const;
  bool loadVerifications(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const;
  // The settling readings of the session into the run runOf gives (none:
  // passed over).
  bool loadSettling(const QString& uid,
                    const std::function<std::vector<core::journal::SettlingReading>*(qint64 runSeq)>& runOf) const;
  // The latest details of the session's conditions into `c`.
  bool loadDetails(const QString& uid, Conditions& c) const;
  // The target U of each run into the setup setupOf gives (none: passed over).
  bool loadTargets(const QString& uid,
                   const std::function<core::journal::MatchSetup*(qint64 runSeq)>& setupOf) const;
  bool prepareStatements();
  bool run(const char* what, QSqlQuery& q) const;
  // A write: deferred while deferring, else run at once.
  bool run(const char* what, QSqlQuery& q);
  // A write of `sql` with the values of `values`: kept in the file of
  // pending rows while deferring (the statement is not touched then), else
  // run at once.
  bool run(const char* what, const QString& sql, Binder& values);
  bool exec(const PendingRows::Row& row);
  // Keeps the database's words for a failed statement in lastError(), and
  // notes in notWritten_ a failure of the disk or the file.
  void failed(const QString& what, const QSqlError& error) const;
  // A statement the disk would not take, to be committed with the pending
  // rows; false where the file of pending rows cannot hold it either.
  bool keepForLater(const char* what, QSqlQuery& q);
  // The statement for `sql`, prepared once for the connection's life;
  // nullptr when it cannot be prepared (lastError() says why, after
  // `what`), to be tried again the next time.
  QSqlQuery* statement(const QString& sql, const QString& what);
  void closeConnection();
  int replayPending();
  bool touchSession(const QString& uid, const char* what, QSqlQuery& q);

  QString path_;
  QString connection_;
  bool connected_ = false;  // connection_ is open
  mutable QString lastError_;
  mutable bool notWritten_ = false;  // a statement failed for the disk, not for its row
  Statements* st_ = nullptr;
  bool syncEach_ = true;
  std::unique_ptr<DiskSync> disk_;
  LogFile log_;
  // Read only, a store of an older version is read from an upgraded copy.
  std::unique_ptr<QTemporaryDir> copy_;
  bool deferring_ = false;
  static constexpr std::size_t kRowsACommit = 128;
  bool operationDeferred_ = false;  // the running operation's rows go through the pending file
  bool readingPending_ = false;     // a reading waits to be committed and synced
  PendingRows pending_;
  std::vector<PendingRows::Row> queue_;
  std::vector<PendingRows::Row> trafficQueue_;  // deferred traffic, in memory only
  std::set<QString> toSeal_;  // sessions whose rows the open transaction wrote: linked at its commit
};

}  // namespace record::store
