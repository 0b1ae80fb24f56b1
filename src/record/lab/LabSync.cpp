#include "record/lab/LabSync.h"

#include <QThread>
#include <QTimer>

#include "record/lab/LabWorker.h"

namespace record::lab {

LabSync::LabSync(const QString& localPath, const LabTarget& target, QObject* parent)
    : LabSync(localPath, target, Options{}, parent) {}

LabSync::LabSync(const QString& localPath, const LabTarget& target, Options options, QObject* parent)
    : QObject(parent), target_(target) {
  qRegisterMetaType<record::lab::LabStatus>();
  qRegisterMetaType<std::vector<record::store::SessionSummary>>();
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("lab database"));
  cutter_ = std::make_shared<LineCutter>();
  worker_ = new LabWorker(localPath, target, options, cutter_);
  watch_ = new QTimer(this);
  watch_->setSingleShot(true);
  watch_->setInterval(options.answerLimitMs);
  connect(watch_, &QTimer::timeout, this, [this] { cutter_->cut(); });
  worker_->moveToThread(thread_);
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(worker_, &LabWorker::statusChanged, this, &LabSync::take);
  connect(worker_, &LabWorker::problem, this, &LabSync::problem);
  connect(worker_, &LabWorker::historyReady, this, &LabSync::historyReady);
  thread_->start();
}

LabSync::~LabSync() {
  // Quit after the asks already queued, so that the last one (the session's
  // end) still goes when the server answers at once.
  QMetaObject::invokeMethod(
      worker_, [t = thread_] { t->quit(); }, Qt::QueuedConnection);
  if (thread_->wait(3000)) {
    delete thread_;
    return;
  }
  // Still inside an exchange with the server (a libpq call cannot be cut
  // short): leave the thread to the end of the process rather than wait.
  // Its rows stay unsent locally and go at the next start.
  disconnect(worker_, nullptr, this, nullptr);
}

int LabSync::syncNow() {
  const int ask = ++asked_;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, ask] { w->sync(ask); }, Qt::QueuedConnection);
  return ask;
}

void LabSync::requestHistory(const QString& serial) {
  QMetaObject::invokeMethod(
      worker_, [w = worker_, serial] { w->history(serial); }, Qt::QueuedConnection);
}

void LabSync::take(const LabStatus& status) {
  // Each batch committed starts the watch again; any other state ends it.
  if (status.state == LabStatus::State::Sending)
    watch_->start();
  else
    watch_->stop();
  status_ = status;
  emit statusChanged(status);
}

}  // namespace record::lab
