#pragma once
// Sends the local record to the lab database in the background: a thread of
// its own with its own connections (record/lab/LabLink.h), so that nothing on
// the window's thread, and no exchange with the instruments, ever waits for
// the network. A send is asked for at start and at the end of each
// operation; when the server cannot be had, the rows wait in the local
// store and are tried again after 1, 2, 4 ... seconds (at most a minute),
// until they are in. Each outage is told once (problem()); the status says
// how many rows wait here. A send the server does not answer within
// Options::answerLimitMs is cut off from this thread (LineCutter), so that
// a line gone or a server stopped is told as such within that time.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "record/lab/LabLink.h"
#include "record/lab/LabTarget.h"
#include "record/store/SessionRecord.h"

class QThread;
class QTimer;

namespace record::lab {

struct LabStatus {
  enum class State { Starting, Sending, UpToDate, Waiting };
  State state = State::Starting;
  int waiting = -1;  // rows not yet on the server; -1: not known yet
  QString problem;   // why rows wait ("" when none)
  int answers = 0;   // the latest syncNow() (its return value) that this status follows
  LabProblem::Kind kind = LabProblem::Kind::None;  // of `problem`
  int setAside = 0;        // rows the server refused, kept on this computer only
  QString setAsideReason;  // the latest one's row and the server's reason
};

class LabWorker;

class LabSync : public QObject {
  Q_OBJECT
 public:
  struct Options {
    int firstRetryMs = 1000;
    int maxRetryMs = 60000;
    // A send with no answer from the server for this long is cut off and
    // the line reported lost (see kAnswerLimitMs).
    int answerLimitMs = kAnswerLimitMs;
  };
  LabSync(const QString& localPath, const LabTarget& target, QObject* parent = nullptr);
  LabSync(const QString& localPath, const LabTarget& target, Options options, QObject* parent = nullptr);
  // Gives an exchange under way a moment to end; rows not confirmed by then
  // are sent at the next start.
  ~LabSync() override;

  const LabTarget& target() const { return target_; }
  LabStatus status() const { return status_; }

 public slots:
  // Returns at once; the rows go when the worker gets to them. Returns the
  // number of this ask: a status with `answers` at least as large counts
  // every row written before it.
  int syncNow();
  // Answered by historyReady.
  void requestHistory(const QString& serial);

 signals:
  void statusChanged(const record::lab::LabStatus& status);
  // Once an outage: the server is down, went away, or refuses the login.
  void problem(const QString& text);
  // ok false: the server could not be asked (see status()).
  void historyReady(const QString& serial, const std::vector<record::store::SessionSummary>& sessions, bool ok);

 private:
  void take(const record::lab::LabStatus& status);

  LabTarget target_;
  LabStatus status_;
  QThread* thread_ = nullptr;
  LabWorker* worker_ = nullptr;
  int asked_ = 0;
  std::shared_ptr<LineCutter> cutter_;
  QTimer* watch_ = nullptr;  // runs while a send waits for the server
};

}  // namespace record::lab

Q_DECLARE_METATYPE(record::lab::LabStatus)
