#include "record/LabWorker.h"

namespace record {

LabWorker::LabWorker(const QString& localPath, const LabTarget& target, LabSync::Options options)
    : localPath_(localPath), target_(target), options_(options), nextRetryMs_(options.firstRetryMs) {}

LabWorker::~LabWorker() = default;

LabLink& LabWorker::link() {
  if (!link_) {
    link_ = std::make_unique<LabLink>(localPath_, target_);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] { sync(ask_); });
  }
  return *link_;
}

void LabWorker::sync(int ask) {
  ask_ = qMax(ask_, ask);
  LabLink& l = link();
  const int waiting = l.waiting();
  // While a retry is due, a new ask only refreshes the count: the server
  // is tried on the schedule, not at every operation's end.
  if (retry_->isActive()) {
    emit statusChanged({LabStatus::State::Waiting, waiting, l.problem().text, ask_, l.problem().kind});
    return;
  }
  if (waiting > 0) emit statusChanged({LabStatus::State::Sending, waiting, QString(), ask_});
  // Logs in even with nothing to send, so that a refused login is told at start.
  if (!l.sendWaiting()) return failed();
  nextRetryMs_ = options_.firstRetryMs;
  told_ = false;
  emit statusChanged({LabStatus::State::UpToDate, l.waiting(), QString(), ask_});
}

void LabWorker::failed() {
  LabLink& l = link();
  const LabProblem p = l.problem();
  emit statusChanged({LabStatus::State::Waiting, l.waiting(), p.text, ask_, p.kind});
  if (!told_) {
    told_ = true;
    emit problem(p.text);
  }
  retry_->start(nextRetryMs_);
  nextRetryMs_ = qMin(nextRetryMs_ * 2, options_.maxRetryMs);
}

void LabWorker::history(const QString& serial) {
  const auto sessions = link().history(serial);
  emit historyReady(serial, sessions.value_or(std::vector<SessionSummary>{}), sessions.has_value());
}

}  // namespace record
