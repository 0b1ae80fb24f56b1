/*
 * Follows a calibration session as it happens, holding it in memory in session_ and writing each
 * event to the store. operationStarted pushes an operation on opStack_, the events that follow
 * belong to the one on top, and operationEnded pops it. Rows of a deferred outer operation are
 * committed and sealed later, by finishOperation, from the event loop or before the next step that
 * needs them settled. A failed write does not stop the calibration: it marks the session
 * incomplete, and messages to the operator wait until no operation runs.
 */
#include "record/store/Recorder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>
#include <utility>

#include "record/store/Snapshots.h"
#include "record/store/Statistics.h"

namespace record::store {

Recorder::Recorder(QObject* parent, DiskSync::Call sync) : QObject(parent), store_(std::move(sync)) {}

// Ends a session still open, so that its end is stored and its lock given back; after an explicit
// endSession this does nothing.
Recorder::~Recorder() { endSession(); }

// A clock_ that has been set replaces the system time for the times this class records.
QDateTime Recorder::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

// Ends any session before it, then opens the store and starts a new record. False means nothing is
// recorded, yet the session stays active in memory and still has to be ended.
bool Recorder::beginSession(const QString& path, SessionInfo info) {
  endSession();
  // Uid, start, offset and the state flags are set here whatever the caller passed in.
  info.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  info.start = now();
  // The offset in seconds at the start, for example 7200 for two hours ahead of UTC; it is not
  // followed if the clocks change during the session.
  info.utcOffsetSeconds = info.start.toLocalTime().offsetFromUtc();
  info.end.reset();
  info.interrupted = info.incomplete = false;
  session_ = SessionRecord{};
  session_.info = info;
  // Set before the store is opened, so that a session whose record cannot be opened still runs and
  // is closed by endSession.
  active_ = true;
  sessionRow_ = failed_ = failureTold_ = incompleteStored_ = false;
  seq_ = runSeq_ = 0;
  opStack_.clear();
  unbegun_.clear();

  const QString file = path.isEmpty() ? RecordStore::defaultPath() : path;
  const OpenStatus status = store_.open(file);
  tightened_ = status.tightened;
  if (status.result == OpenStatus::Result::Recovered)
    tell(tr("The calibration record %1 was damaged. It is kept unchanged as\n%2\nand a new record has been started.")
             .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(status.movedAside)));
  if (!status.unlinked.isEmpty())
    tell(tr("Rows an earlier run of the program left on their way into the calibration record %1 are in it now, "
            "but could not be linked into its chain (--verify-record will name them as inserted):\n%2")
             .arg(QDir::toNativeSeparators(file), status.unlinked));
  if (!status.usable()) {
    // Both flags are set because the message below has the details; a later failed write then adds
    // no second message.
    failed_ = failureTold_ = true;
    session_.info.incomplete = true;
    tell(tr("The calibration record cannot be kept in %1:\n%2\n\nCalibration can go on, but this session is not "
            "recorded.")
             .arg(QDir::toNativeSeparators(file), status.error));
    return false;
  }
  // This session's mark first, so that another start never takes it for
  // interrupted; then only the sessions whose owner is gone are.
  lock_.take(file, info.uid);
  store_.sessions().markInterrupted(info.uid,
                                    [&file](const QString& uid) { return SessionLock::ownerRuns(file, uid); });
  // If the row cannot be written now, sessionRow_ stays false and later calls of ensureSessionRow
  // try again.
  wrote(ensureSessionRow());
  // The file of pending rows is made once the program is idle rather than
  // in the first operation's time; a failure shows there (it then commits
  // each row at once).
  QMetaObject::invokeMethod(
      this, [this] { store_.durability().preparePendingRows(); }, Qt::QueuedConnection);
  return true;
}

// Does nothing when no session is active, so it can be called freely, as beginSession and the
// destructor do.
void Recorder::endSession() {
  if (!active_) return;
  // Comes before active_ is cleared, because wrote() ignores results once the session is inactive
  // and a failed last commit would go unmarked.
  finishOperation();
  active_ = false;
  const QDateTime end = now();
  session_.info.end = end;
  if (store_.isOpen() && ensureSessionRow()) store_.sessions().end(session_.info.uid, end);
  store_.close();
  // Released after the store is closed: as long as rows are being written, another start must find
  // this session's owner running.
  lock_.release();
}

// Callers come here each time they need the session's row: it may have failed to go in at the
// start, for example on a full disk. Once it is in, the call returns at once.
bool Recorder::ensureSessionRow() {
  if (sessionRow_) return true;
  if (!store_.isOpen()) return false;
  // The row, then what applied to the session beside its identity.
  sessionRow_ =
      store_.sessions().begin(session_.info) && store_.sessions().updateContext(session_.info.uid, session_.info);
  return sessionRow_;
}

// Takes the result of a write. The first failure makes the session incomplete for good; later
// successes do not clear that, since a row is already missing.
void Recorder::wrote(bool ok) {
  if (!active_) return;
  if (!ok && !failed_) {
    failed_ = true;
    session_.info.incomplete = true;
    if (!failureTold_) {
      failureTold_ = true;
      tell(tr("The calibration record could not be written:\n%1\n\nCalibration can go on; the record of this "
              "session is marked incomplete.")
               .arg(store_.lastError()));
    }
  }
  // Reached after successful writes too. When a full disk refuses both a row and this mark, the
  // next write that gets through brings the call here again, and the mark is stored then.
  if (failed_ && !incompleteStored_ && store_.isOpen() && ensureSessionRow())
    incompleteStored_ = store_.sessions().markIncomplete(session_.info.uid);
}

void Recorder::keepLog() {
  switch (store_.keepLog()) {
    case RecordStore::LogState::Fine:
      return;
    case RecordStore::LogState::Renewed:
      // Told once in the life of this object: beginSession does not reset the flag.
      if (!std::exchange(logLossTold_, true))
        tell(tr("The calibration record's log file %1-wal was taken away while the program ran. What it held is "
                "saved in the record itself, and a new log file was begun; nothing recorded is lost.")
                 .arg(QDir::toNativeSeparators(store_.path())));
      return;
    case RecordStore::LogState::Lost:
      // A lost log counts as a failed write, because what it held is not saved yet.
      wrote(false);
      return;
  }
}

void Recorder::tell(const QString& text) { tellWhenIdle(text); }

// Queues the message and, if no operation runs, starts showing the queue. An empty notifier means
// the object's own notifier_ is used.
void Recorder::tellWhenIdle(const QString& text, Notifier notifier) {
  pendingMessages_.emplace_back(text, std::move(notifier));
  if (!operationRunning()) flushMessages();
}

// Shown from the event loop, never inside a journal call.
void Recorder::flushMessages() {
  if (pendingMessages_.empty()) return;
  // The queue is emptied before the timer fires, so a second flush in between cannot show the same
  // messages twice.
  auto texts = std::exchange(pendingMessages_, {});
  QTimer::singleShot(0, this, [this, texts = std::move(texts)]() mutable {
    if (operationRunning()) {
      // Another operation began meanwhile: wait for its end.
      texts.insert(texts.end(), std::make_move_iterator(pendingMessages_.begin()),
                   std::make_move_iterator(pendingMessages_.end()));
      // Put back with the older messages first: if A was waiting to be shown and B came in
      // meanwhile, the queue is A, B.
      pendingMessages_ = std::move(texts);
      return;
    }
    for (const auto& [text, notifier] : texts) {
      if (notifier)
        notifier(text, kRecordMessageTitle);
      else if (notifier_)
        notifier_(text, kRecordMessageTitle);
    }
  });
}

void Recorder::setIdentity(Identity identity) {
  // Works out the flag afresh, whatever the caller set, against the local date the session began.
  // The due day itself still counts as in date: due on the 10th, a session begun on the 10th is
  // not overdue, one begun on the 11th is.
  identity.meterOverdue = identity.meterDue && *identity.meterDue < session_.info.start.toLocalTime().date();
  session_.info.identity = identity;
  write([&] { return store_.sessions().updateIdentity(session_.info.uid, identity); });
  emit changed();
}

// The session in memory is changed first and keeps the new ports even if the write fails.
void Recorder::setPorts(int com7K4, const QString& path7K4, int com9M2, const QString& path9M2) {
  SessionInfo& i = session_.info;
  i.com7K4 = com7K4;
  i.path7K4 = path7K4;
  i.com9M2 = com9M2;
  i.path9M2 = path9M2;
  write([&] { return store_.sessions().updatePorts(i.uid, com7K4, path7K4, com9M2, path9M2); });
  emit changed();
}

// Queues one commit however many rows ask for it before the event loop runs.
void Recorder::postCommit() {
  if (commitPosted_) return;
  commitPosted_ = true;
  QMetaObject::invokeMethod(this, &Recorder::commitPending, Qt::QueuedConnection);
}

void Recorder::commitPending() {
  // Cleared before the commit, so that a row arriving from now on can queue another.
  commitPosted_ = false;
  // The operation has ended since the call was queued, so its full ending takes the place of a
  // plain commit.
  if (ending_) {
    finishOperation();
    return;
  }
  // The rows may have been committed already, when finishOperation was called directly before this
  // queued call ran.
  if (!store_.durability().hasPending()) return;
  commitRows(&Durability::commitOperationRows);
  emit committed();
}

// Whoever comes first does the work: the queued commit, the next operation, an approval or the
// session's end. The flag is cleared on entry, so later calls, and calls made from within
// changed(), return at once.
void Recorder::finishOperation() {
  if (!std::exchange(ending_, false)) return;
  commitRows(&Durability::commitOperationEnd);
  // Linked into the chain before a lab database is sent the rows, and
  // before they reach the disk with the links. The traffic written on
  // changed() is linked at the next operation's end or the session's.
  if (sessionRow_ && store_.isOpen()) wrote(store_.chain().seal(session_.info.uid, now()));
  flushMessages();
  emit changed();
  // Last, so that what listeners write on changed() is handed over before the store does its work
  // after an operation.
  store_.durability().afterOperationEnd();
}

// Runs the commit the caller names, checking the log file first as keepLog() asks. The time kept
// covers that check too, and is kept only when the commit reported a reading among its rows.
void Recorder::commitRows(bool (Durability::*commit)(bool* reading)) {
  QElapsedTimer timer;
  timer.start();
  keepLog();
  bool reading = false;
  const bool ok = (store_.durability().*commit)(&reading);
  if (keepTimes_ && reading) commitTimes_.push_back(timer.nsecsElapsed());
  wrote(ok);
}

void Recorder::contextChanged() {
  write([&] { return store_.sessions().updateContext(session_.info.uid, session_.info); });
  emit changed();
}

void Recorder::setConditions(const Conditions& conditions) {
  if (session_.info.conditions == conditions) return;
  // Compared before the assignment below, which would make the two equal. Only a change in the
  // details adds a details row; any change updates the session's row.
  const bool details = !session_.info.conditions.sameDetails(conditions);
  session_.info.conditions = conditions;
  if (details) {
    const qint64 seq = nextSeq();
    write([&] { return store_.sessions().addDetails(session_.info.uid, seq, conditions); });
  }
  contextChanged();
}

void Recorder::setLab(const LabSettings& lab) {
  // Equal settings write nothing, so the session's revision does not rise and changed() is not
  // sent.
  if (session_.info.lab == lab) return;
  session_.info.lab = lab;
  contextChanged();
}

void Recorder::setReference(const ReferenceData& reference) {
  if (session_.info.reference == reference) return;
  session_.info.reference = reference;
  contextChanged();
}

// Approves this session or an earlier one in the same store. A failure goes back to the caller
// through the result and why, which may be null, and does not mark the session incomplete.
bool Recorder::addApproval(const QString& uid, const Approval& approval, QString* why) {
  // The rows of an operation just ended are committed and sealed first, so the approval follows
  // them in the chain.
  finishOperation();
  if (!store_.isOpen()) {
    if (why) *why = QStringLiteral("the calibration record is not open");
    return false;
  }
  const bool current = active_ && uid == session_.info.uid;
  // The approval is inserted by way of the session's row, so for the running session that row has
  // to exist first.
  if (current && !ensureSessionRow()) {
    if (why) *why = store_.lastError();
    return false;
  }
  if (!store_.approvals().add(uid, approval)) {
    if (why) *why = store_.lastError();
    return false;
  }
  if (current) {
    session_.approvals.push_back(approval);
    emit changed();
  }
  return true;
}

// The stack holds each operation's index and not its address, because adding a nested operation
// may move the records. The pointer returned is good only until the next operation starts.
OperationRecord* Recorder::currentOperation() {
  if (opStack_.empty()) return nullptr;
  return &session_.operations[opStack_.back().second];
}

// Settles an operation whose end is still waiting before a new one begins; for a nested operation
// there is nothing waiting.
void Recorder::operationStarted(core::journal::Operation kind) {
  finishOperation();
  OperationRecord op;
  op.id = nextSeq();
  op.kind = kind;
  op.start = now();
  // The size before the push is the index the new record will have.
  opStack_.emplace_back(op.id, session_.operations.size());
  session_.operations.push_back(op);
  // Its rows are kept by the store's rule for an operation (Durability.h).
  store_.durability().beginOperationRows(opStack_.size() == 1);
  // A start that could not be stored is remembered, and operationEnded writes it again before the
  // end, which needs a row to update.
  if (!write([&] { return store_.operations().begin(session_.info.uid, op.id, kind, op.start); }))
    unbegun_.insert(op.id);
}

void Recorder::registerRead(const core::journal::RegisterRead& r) {
  OperationRecord* op = currentOperation();
  // Outside an operation there is nothing to attach the event to, so it is dropped; the other
  // events here do the same.
  if (!op) return;
  const qint64 seq = nextSeq();
  op->reads.push_back({r, seq});
  write([&] { return store_.operations().addRegisterRead(session_.info.uid, seq, op->id, r); });
}

void Recorder::settingsRead(const core::journal::TransmitterSnapshot& s, bool fullRead) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  const qint64 seq = nextSeq();
  op->after = s;
  op->afterSeq = seq;
  op->fullRead = fullRead;
  // Only the first full read counts as the state found; a partial read before it does not.
  if (fullRead && !session_.asFound) session_.asFound = s;
  // Merged and not replaced, because a later read may cover only some of the registers.
  session_.asLeft = session_.asLeft ? mergedSnapshot(*session_.asLeft, s) : s;
  write([&] {
    return store_.operations().addSnapshot(session_.info.uid, seq, op->id, OperationRows::SnapshotRole::After, s,
                                           fullRead);
  });
}

void Recorder::commandSent(const core::journal::CommandSent& c) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  op->commands.push_back(c);
  // Only an answered command with a register number counts as written. One without an answer is
  // still listed among the commands.
  if (c.reg != 0 && c.answered) {
    if (!op->written) op->written = core::journal::TransmitterSnapshot{};
    op->written->set(c.reg, c.value);
  }
  const qint64 seq = nextSeq();
  write([&] { return store_.operations().addCommand(session_.info.uid, seq, op->id, c); });
}

// Stored with full_read 0, and neither the state found nor the state left is changed by it.
void Recorder::snapshotBeforeWrite(const core::journal::TransmitterSnapshot& s) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  op->before = s;
  const qint64 seq = nextSeq();
  write([&] {
    return store_.operations().addSnapshot(session_.info.uid, seq, op->id, OperationRows::SnapshotRole::Before, s,
                                           false);
  });
}

void Recorder::readBack(const core::journal::ReadBack& r) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  const qint64 seq = nextSeq();
  op->readBacks.push_back({r, seq});
  write([&] { return store_.operations().addReadBack(session_.info.uid, seq, op->id, r); });
}

void Recorder::matchStarted(const core::journal::MatchSetup& m) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  op->match = MatchRun{};
  op->match->setup = m;
  // Readings, settling readings, the target and the run's end all refer to this number, so it is
  // set before any of them is written.
  runSeq_ = nextSeq();
  write([&] { return store_.runs().begin(session_.info.uid, runSeq_, op->id, m); });
  keepTarget(m);
}

// A run without a target gets no row. It relies on runSeq_ having been set for the run just begun.
void Recorder::keepTarget(const core::journal::MatchSetup& m) {
  if (!m.targetUFs) return;
  const qint64 seq = nextSeq();
  write([&] { return store_.runs().addTarget(session_.info.uid, seq, runSeq_, *m.targetUFs); });
}

template <typename F>
bool Recorder::writeReading(F&& add) {
  return write([&] {
    QElapsedTimer timer;
    timer.start();
    const bool ok = store_.durability().keepReading(add);
    if (keepTimes_) writeTimes_.push_back(timer.nsecsElapsed());
    return ok;
  });
}

// False means the reading was not stored, and it is then left out of memory as well, so the
// statistics count the same readings as the record. With no run in progress there is nothing to
// keep, and the result is true.
bool Recorder::readingTaken(const core::journal::Reading& r) {
  OperationRecord* op = currentOperation();
  if (!op || !(op->verification || op->match)) return true;
  const qint64 seq = nextSeq();
  // The operation that took it tells the operator; the record's own
  // message would only say it again.
  const auto kept = [this](bool ok) {
    if (!ok) failureTold_ = true;
    return ok;
  };
  if (op->verification) {
    // The indication is worked out once, from the setup in force, and the same pair goes to the
    // store and into memory.
    const VerificationReading pair{r, indicationOf(op->verification->setup, r)};
    if (!kept(writeReading([&] { return store_.verifications().addReading(session_.info.uid, seq, runSeq_, pair); })))
      return false;
    op->verification->readings.push_back(pair);
    return true;
  }
  if (!kept(writeReading([&] { return store_.runs().addReading(session_.info.uid, seq, runSeq_, r); }))) return false;
  op->match->readings.push_back({r.index, r.time, r.meterField, r.flow, r.yBits, r.xBits, r.transmitterReply,
                                  r.meterReplyMs, r.transmitterReplyMs});
  return true;
}

QString Recorder::whyNotKept() const {
  const QFileInfo file(store_.path());
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  const QStorageInfo disk(file.absolutePath());
  // Less than a page or two left is a full disk, whatever the database's
  // words for it.
  constexpr qint64 kFull = 64 * 1024;
  // The limit is 65,536 bytes: with 40,000 free the disk is named as full, with 100,000 the
  // store's own error is given instead.
  if (disk.isValid() && disk.bytesAvailable() < kFull)
    return tr("The disk that holds the calibration record's folder %1 (%2, mounted at %3) is full: %4 bytes free.\n%5")
        .arg(folder, QString::fromLocal8Bit(disk.device()), QDir::toNativeSeparators(disk.rootPath()))
        .arg(disk.bytesAvailable())
        .arg(store_.lastError());
  return tr("The calibration record in the folder %1 cannot be written: %2").arg(folder, store_.lastError());
}

// Kept in a list apart from the readings, so matchEnded does not count the time of settling in the
// mean flow.
void Recorder::settlingReading(const core::journal::SettlingReading& r) {
  OperationRecord* op = currentOperation();
  if (!op || !(op->verification || op->match)) return;
  if (op->verification)
    op->verification->settling.push_back(r);
  else
    op->match->settling.push_back(r);
  const qint64 seq = nextSeq();
  write([&] { return store_.runs().addSettlingReading(session_.info.uid, seq, runSeq_, r); });
}

// Statistics come from the readings in memory, which are those that were stored, and the
// steadiness is then judged from them together with the result.
void Recorder::matchEnded(const core::journal::MatchEnd& e) {
  OperationRecord* op = currentOperation();
  if (!op || !op->match) return;
  MatchRun& run = *op->match;
  std::vector<double> flows;
  for (const auto& r : run.readings) flows.push_back(r.flow);
  run.end = e;
  run.stats = flowStatistics(flows);
  run.unsteady = isUnsteady(run.setup, run.stats, e.result);
  write([&] { return store_.runs().end(session_.info.uid, runSeq_, e, run.stats, run.unsteady); });
}

// Once the verification is set, readings and settling readings go to it in preference to a match.
void Recorder::verificationStarted(const core::journal::VerificationSetup& v) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  op->verification = VerificationRun{};
  op->verification->setup = v;
  runSeq_ = nextSeq();
  write([&] { return store_.verifications().begin(session_.info.uid, runSeq_, op->id, v); });
  keepTarget(v.point);
}

void Recorder::verificationEnded(core::journal::VerificationEnd end) {
  OperationRecord* op = currentOperation();
  if (!op || !op->verification) return;
  VerificationRun& run = *op->verification;
  run.end = end;
  // Worked out once, so the session in memory and the stored row hold the same result.
  run.result = verificationResult(run.setup, run.readings, end);
  write([&] { return store_.verifications().end(session_.info.uid, runSeq_, end, run.result); });
}

void Recorder::operationNote(const QString& note) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  op->note = note;
  write([&] { return store_.operations().setNote(session_.info.uid, op->id, note); });
}

// Closes the innermost operation in a fixed order: what was written, a missing start row, then the
// end. The operation pointer is used up to the pop and not after it.
void Recorder::operationEnded(core::journal::Outcome outcome, const QString& message) {
  OperationRecord* op = currentOperation();
  if (!op) return;
  // What its answered writes put in, kept with the operation.
  if (op->written && op->written->holdsAny()) {
    const qint64 seq = nextSeq();
    write([&] {
      return store_.operations().addSnapshot(session_.info.uid, seq, op->id, OperationRows::SnapshotRole::Written,
                                             *op->written, false);
    });
  }
  op->end = now();
  op->outcome = outcome;
  op->message = message;
  // An operation begun while the disk was full is begun again once it
  // takes rows, so that its end, and the reason it ended, are kept.
  if (unbegun_.erase(op->id))
    write([&] { return store_.operations().begin(session_.info.uid, op->id, op->kind, op->start); });
  const bool outer = opStack_.size() == 1;
  if (outer && store_.durability().operationDeferred()) {
    // The end row goes the way of the operation's rows, into the file of
    // pending rows at once; into the database and on to the disk from the
    // event loop, once the operation has returned (finishOperation).
    write([&] { return store_.operations().end(session_.info.uid, op->id, *op->end, outcome, message); });
    opStack_.pop_back();
    // The rest is left to finishOperation, either through the commit queued here or through an
    // earlier call from the next operation, an approval or the session's end.
    ending_ = true;
    postCommit();
    return;
  }
  // An operation inside another, or one whose rows were not deferred: when
  // and how its rows reach the disk is the store's to say.
  store_.durability().endOperationRows(outer);
  write([&] {
    // Asked first but joined last with &&, so the end row is written even when the earlier rows
    // did not reach the disk; the result is true only if both went well.
    const bool disk = store_.durability().rowsOnDisk(outer);
    return store_.operations().end(session_.info.uid, op->id, *op->end, outcome, message) && disk;
  });
  opStack_.pop_back();
  // Only the outermost end shows messages and reports the change; a nested one leaves that to the
  // operation around it.
  if (opStack_.empty()) {
    flushMessages();
    emit changed();
  }
}

}  // namespace record::store
