/*
 * Ties the recorder to the sender of its rows for one chosen lab database. The constructor starts
 * sending only if a URI is given and parses, the recorder is recording, and the earlier sessions
 * are settled. Otherwise sync_ stays null, which the other methods read as not active. Once it
 * exists, each change the recorder signals asks for a sync.
 */
#include "record/lab/LabRecord.h"

namespace record::lab {

LabRecord::LabRecord(store::Recorder& recorder, const QString& uri, store::Recorder::Notifier notifier,
                     LabSync::Options options, EarlierPolicy earlier)
    : recorder_(recorder), notifier_(std::move(notifier)) {
  if (uri.isEmpty()) return;
  const LabTargetParse parsed = parseLabUri(uri);
  if (!parsed.target) {
    refused_ = parsed.error;
    tell(parsed.error + QStringLiteral(" The record is kept on this computer only."));
    return;
  }
  if (!recorder_.recording()) return;  // nothing to send from: the recorder told why
  if (!settleEarlier(*parsed.target, earlier)) return;
  sync_ = std::make_unique<LabSync>(recorder_.finishedStore().path(), *parsed.target, options);
  // Connected before the first syncNow, so that no signal it causes is missed.
  connect(sync_.get(), &LabSync::statusChanged, this, &LabRecord::changed);
  connect(sync_.get(), &LabSync::problem, this, &LabRecord::tell);
  connect(sync_.get(), &LabSync::historyReady, this, &LabRecord::historyReady);
  connect(&recorder_, &store::Recorder::changed, sync_.get(), &LabSync::syncNow);
  sync_->syncNow();
}

LabRecord::~LabRecord() {
  // The session's end is written by now: one last send.
  if (sync_) sync_->syncNow();
}

bool LabRecord::settleEarlier(const LabTarget& target, const EarlierPolicy& earlier) {
  const QString path = recorder_.finishedStore().path();
  const QString current = recorder_.session().info.uid;
  const EarlierSessions found = earlierSessions(path, current);
  if (found.settled) return true;
  if (found.error.isEmpty()) {
    // Ask with no earlier sessions, or with no question to call, counts as a yes. Either answer is
    // stored: a yes passes an empty list, a no passes the uids to keep back, so a no on three
    // sessions passes three uids.
    bool send = earlier.choice != EarlierChoice::KeepBack;
    if (earlier.choice == EarlierChoice::Ask && !found.uids.isEmpty() && earlier.ask)
      send = earlier.ask(int(found.uids.size()), target.display());
    const QString why =
        settleEarlierSessions(path, current, send ? QStringList() : found.uids, QDateTime::currentDateTimeUtc());
    if (why.isEmpty()) return true;
    refused_ = QStringLiteral("the answer on the earlier sessions cannot be kept in the record: %1").arg(why);
  } else {
    refused_ = QStringLiteral("the earlier sessions cannot be read from the record: %1").arg(found.error);
  }
  // Sending now could send what the operator keeps back.
  tell(QStringLiteral("Nothing is sent to the lab database %1 in this session: %2. The record is kept on this "
                      "computer.")
           .arg(target.display(), refused_));
  // The constructor stops on this before sync_ is made, and status() then gives the reason from
  // refused_.
  return false;
}

void LabRecord::tell(const QString& text) {
  if (notifier_) recorder_.tellWhenIdle(text, notifier_);
}

LabRecord::Status LabRecord::status() const {
  Status s;
  s.localPath = recorder_.finishedStore().path();
  s.refused = refused_;
  if (sync_) {
    s.active = true;
    s.target = sync_->target().display();
    s.sync = sync_->status();
  }
  return s;
}

// Without a sync no historyReady follows, so a caller must not wait for one.
void LabRecord::requestHistory(const QString& serial) {
  if (sync_) sync_->requestHistory(serial);
}

}  // namespace record::lab
