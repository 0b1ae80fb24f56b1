#include "record/lab/LabWorker.h"

namespace record::lab {

LabWorker::LabWorker(const QString& localPath, const LabTarget& target, LabSync::Options options,
                     std::shared_ptr<LineCutter> cutter)
    : localPath_(localPath),
      target_(target),
      options_(options),
      cutter_(std::move(cutter)),
      nextRetryMs_(options.firstRetryMs) {}

LabWorker::~LabWorker() = default;

LabLink& LabWorker::link() {
  if (!link_) {
    link_ = std::make_unique<LabLink>(localPath_, target_, cutter_);
    // The count after each batch the server committed: what waits here,
    // and a sign to the watch that the line still answers.
    link_->setProgress([this] { emit statusChanged(status(LabStatus::State::Sending, link_->waiting(), {})); });
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, [this] { sync(ask_); });
  }
  return *link_;
}

LabStatus LabWorker::status(LabStatus::State state, int waiting, const LabProblem& problem) {
  LabLink& l = link();
  LabStatus s;
  s.state = state;
  s.waiting = waiting;
  s.problem = problem.text;
  s.answers = ask_;
  s.kind = problem.kind;
  s.setAside = l.setAside();
  s.setAsideReason = s.setAside > 0 ? l.setAsideReason() : QString();
  return s;
}

void LabWorker::sync(int ask) {
  ask_ = qMax(ask_, ask);
  LabLink& l = link();
  const int waiting = l.waiting();
  // While a retry is due, a new ask only refreshes the count: the server
  // is tried on the schedule, not at every operation's end.
  if (retry_->isActive()) {
    emit statusChanged(status(LabStatus::State::Waiting, waiting, l.problem()));
    return;
  }
  if (waiting > 0) emit statusChanged(status(LabStatus::State::Sending, waiting, {}));
  const int asideBefore = l.setAside();
  // Logs in even with nothing to send, so that a refused login is told at start.
  if (!l.sendWaiting()) return failed();
  nextRetryMs_ = options_.firstRetryMs;
  told_ = false;
  const LabStatus now = status(LabStatus::State::UpToDate, l.waiting(), {});
  emit statusChanged(now);
  // Told once for each send that set rows aside.
  if (now.setAside > asideBefore)
    emit problem(QStringLiteral("The lab database %1 refused %2 (%3). They are kept on this computer only; every "
                                "other row was sent.")
                     .arg(target_.display(),
                          now.setAside - asideBefore == 1 ? QStringLiteral("a row")
                                                          : QStringLiteral("%1 rows").arg(now.setAside - asideBefore),
                          now.setAsideReason));
}

void LabWorker::failed() {
  LabLink& l = link();
  const LabProblem p = l.problem();
  emit statusChanged(status(LabStatus::State::Waiting, l.waiting(), p));
  if (!told_) {
    told_ = true;
    emit problem(p.text);
  }
  retry_->start(nextRetryMs_);
  nextRetryMs_ = qMin(nextRetryMs_ * 2, options_.maxRetryMs);
}

void LabWorker::history(const QString& serial) {
  const auto sessions = link().history(serial);
  emit historyReady(serial, sessions.value_or(std::vector<store::SessionSummary>{}), sessions.has_value());
}

}  // namespace record::lab
