#include "record/lab/LabRecord.h"

namespace record::lab {

LabRecord::LabRecord(store::Recorder& recorder, const QString& uri, store::Recorder::Notifier notifier,
                     LabSync::Options options)
    : recorder_(recorder), notifier_(std::move(notifier)) {
  if (uri.isEmpty()) return;
  const LabTargetParse parsed = parseLabUri(uri);
  if (!parsed.target) {
    refused_ = parsed.error;
    tell(parsed.error + QStringLiteral(" The record is kept on this computer only."));
    return;
  }
  if (!recorder_.recording()) return;  // nothing to send from: the recorder told why
  sync_ = std::make_unique<LabSync>(recorder_.finishedStore().path(), *parsed.target, options);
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

void LabRecord::requestHistory(const QString& serial) {
  if (sync_) sync_->requestHistory(serial);
}

}  // namespace record::lab
