#pragma once
// Keeps the calibration record as the operations report it: each call of the
// journal is kept before it returns, so a reading survives a kill before the
// next one is asked for. Within an operation the rows go to the store's file
// of pending rows at once and into the database from the event loop, that is
// in the wait for the next reply, after the next command went out: with each
// reading, or once enough rows wait (Durability::commitDue); the gap between
// a reply and the next command stays free of the record's work. The rest and
// the operation's end follow from the event loop once it has returned (or
// first thing when the record is asked for more before that), and changed()
// is emitted then, every row in the database.
// The session as recorded so far is also kept in memory, for the Record tab.
//
// A store that cannot be opened or written does not stop calibration: the
// operator is told once (through the notifier, after the running operation
// has ended), the session is marked incomplete, and every later write is
// still tried.

#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/Journal.h"
#include "record/store/RecordStore.h"
#include "record/store/SessionLock.h"
#include "record/store/SessionRecord.h"

namespace record::store {

// The title of the record's messages to the operator.
inline const QString kRecordMessageTitle = QStringLiteral("CALIBRATION RECORD");

class Recorder final : public QObject, public core::journal::IJournal {
  Q_OBJECT
 public:
  // text, title: shown to the operator once the running operation ended.
  using Notifier = std::function<void(const QString& text, const QString& title)>;
  using Clock = std::function<QDateTime()>;  // UTC now

  // `sync` brings the record's log to the disk (DiskSync.h).
  explicit Recorder(QObject* parent = nullptr, DiskSync::Call sync = DiskSync::platformCall());
  ~Recorder() override;

  void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
  // An operation runs: its journal calls are being kept.
  bool operationRunning() const { return !opStack_.empty(); }
  // Shows `text` through `notifier` (the recorder's own when none) from the
  // event loop once no operation runs, after what was told before it: an
  // operation never waits on the operator because of the record or the
  // network.
  void tellWhenIdle(const QString& text, Notifier notifier = {});
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Opens the store at `path` (RecordStore::defaultPath() when empty), marks
  // the sessions that never ended as interrupted and begins a session.
  // `info` gives host, OS user, version and ports; uid and start are made
  // here. False when the session is not being recorded (the operator is
  // told).
  bool beginSession(const QString& path, SessionInfo info);
  void endSession();
  bool recording() const { return store_.isOpen(); }

  void setIdentity(Identity identity);
  void setPorts(int com7K4, const QString& path7K4, int com9M2, const QString& path9M2);
  // What applied to this session beside the identity.
  void setConditions(const Conditions& conditions);
  void setLab(const LabSettings& lab);
  void setReference(const ReferenceData& reference);
  // A review or approval of a stored session (this one or an earlier one).
  // False when it is not recorded, with the reason.
  bool addApproval(const QString& uid, const Approval& approval, QString* why = nullptr);

  // The session as recorded so far.
  const SessionRecord& session() const { return session_; }
  // The record's folder and files that others could read at this
  // session's start, and that were made its owner's alone then.
  const QStringList& tightened() const { return tightened_; }
  // The store, every operation that has ended in it: one whose end is
  // still due is finished first.
  RecordStore& finishedStore() {
    finishOperation();
    return store_;
  }

  // Storing one reading: the time each took, in nanoseconds, for the
  // benchmark. Kept only when enabled.
  void keepWriteTimes(bool keep) { keepTimes_ = keep; }
  const std::vector<qint64>& readingWriteTimes() const { return writeTimes_; }
  // Committing a reading into the database, in the wait after it.
  const std::vector<qint64>& readingCommitTimes() const { return commitTimes_; }

  // --- core::journal::IJournal -----------------------------------------------------
  void operationStarted(core::journal::Operation) override;
  void registerRead(const core::journal::RegisterRead&) override;
  void settingsRead(const core::journal::TransmitterSnapshot&, bool fullRead) override;
  void commandSent(const core::journal::CommandSent&) override;
  void snapshotBeforeWrite(const core::journal::TransmitterSnapshot&) override;
  void readBack(const core::journal::ReadBack&) override;
  void matchStarted(const core::journal::MatchSetup&) override;
  bool readingTaken(const core::journal::Reading&) override;
  QString whyNotKept() const override;
  void settlingReading(const core::journal::SettlingReading&) override;
  void matchEnded(const core::journal::MatchEnd&) override;
  void verificationStarted(const core::journal::VerificationSetup&) override;
  void verificationEnded(core::journal::VerificationEnd) override;
  void operationNote(const QString& note) override;
  void operationEnded(core::journal::Outcome, const QString& message) override;

 signals:
  // The session changed: an operation ended, identity or ports were set.
  void changed();
  // Rows of the running operation went into the database, in the wait for
  // a reply: a moment where other writes of the record cost nothing.
  void committed();

 private:
  QDateTime now() const;
  qint64 nextSeq() { return ++seq_; }
  // The target U of the run just begun, when its readings have one.
  void keepTarget(const core::journal::MatchSetup& m);
  OperationRecord* currentOperation();
  // Judges one write: on the first failure tells the operator; while the
  // session is not marked incomplete in the store, tries to mark it.
  void wrote(bool ok);
  bool ensureSessionRow();
  // One write of the session, when it is being recorded; false when it
  // was not kept.
  template <typename F>
  bool write(F&& f) {
    if (!active_ || !store_.isOpen()) return true;
    // A deferred row reaches the database's log when it is committed, and
    // the log is looked at then (commitPending), not in the gap before the
    // next command.
    if (!store_.durability().deferring()) keepLog();
    const bool ok = store_.isOpen() && ensureSessionRow() && f();
    wrote(ok);
    if (store_.durability().commitDue()) postCommit();
    return ok;
  }
  void keepLog();
  // The pending rows into the database, from the event loop.
  void postCommit();
  void commitPending();
  // An outer operation that ended: its last rows and end row into the
  // database, then what follows its end (changed()). Runs from the event
  // loop, or first thing when the record is asked for more before that.
  void finishOperation();
  // One of the store's commits of pending rows, judged, and timed for the
  // benchmark when a reading was among them.
  void commitRows(bool (Durability::*commit)(bool* reading));
  // Stores one reading: in the file before the next one is asked for, on
  // the disk before the next one is stored.
  template <typename F>
  bool writeReading(F&& add);
  void tell(const QString& text);
  void flushMessages();
  void contextChanged();

  RecordStore store_;
  SessionLock lock_;
  Notifier notifier_;
  Clock clock_;
  SessionRecord session_;
  bool active_ = false;
  bool sessionRow_ = false;  // the session's row is in the store
  bool failed_ = false;      // a write failed in this session
  bool failureTold_ = false;
  bool incompleteStored_ = false;
  bool logLossTold_ = false;
  QStringList tightened_;
  qint64 seq_ = 0;
  std::vector<std::pair<qint64, std::size_t>> opStack_;  // seq, index in session_.operations
  std::set<qint64> unbegun_;  // operations whose first row was not kept
  qint64 runSeq_ = 0;
  std::vector<std::pair<QString, Notifier>> pendingMessages_;  // text, its notifier (none: notifier_)
  bool keepTimes_ = false;
  std::vector<qint64> writeTimes_;
  std::vector<qint64> commitTimes_;
  bool commitPosted_ = false;
  bool ending_ = false;  // an outer operation ended; finishOperation() is due
};

}  // namespace record::store
