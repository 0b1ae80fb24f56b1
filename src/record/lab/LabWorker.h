#pragma once
// The thread side of LabSync: owns the LabLink (and so both connections),
// tries, and schedules the next try. Used only through LabSync.

#include <QObject>
#include <QTimer>
#include <memory>

#include "record/lab/LabLink.h"
#include "record/lab/LabSync.h"

namespace record::lab {

class LabWorker : public QObject {
  Q_OBJECT
 public:
  LabWorker(const QString& localPath, const LabTarget& target, LabSync::Options options,
            std::shared_ptr<LineCutter> cutter);
  ~LabWorker() override;

 public slots:
  void sync(int ask);
  void history(const QString& serial);

 signals:
  void statusChanged(const record::lab::LabStatus& status);
  void problem(const QString& text);
  void historyReady(const QString& serial, const std::vector<record::store::SessionSummary>& sessions, bool ok);

 private:
  LabLink& link();
  void failed();
  LabStatus status(LabStatus::State state, int waiting, const LabProblem& problem);

  QString localPath_;
  LabTarget target_;
  LabSync::Options options_;
  std::unique_ptr<LabLink> link_;  // made in the worker's thread, which its connections belong to
  std::shared_ptr<LineCutter> cutter_;
  QTimer* retry_ = nullptr;
  int nextRetryMs_ = 0;
  bool told_ = false;  // the current outage was told
  int ask_ = 0;        // the latest ask served
};

}  // namespace record::lab
