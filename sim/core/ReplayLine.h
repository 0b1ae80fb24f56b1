#pragma once
// One instrument played from a recording on a pseudo-terminal: each request
// the host sends is compared, byte by byte, with the recorded one; once it
// is complete the recorded reply goes out at its recorded delays, one
// character time apart at the line's baud rate. A byte that differs ends the
// replay of this line (departed()).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

#include "sim/core/PtyPort.h"
#include "sim/core/ReplayScript.h"

class QSocketNotifier;

namespace sim {

class ReplayLine : public QObject {
  Q_OBJECT
 public:
  ReplayLine(Instr instr, std::vector<ReplayStep> steps, int baud, bool pacing, QObject* parent = nullptr);
  ~ReplayLine() override;

  bool plug(QString* error);
  QString slavePath() const { return pty_.slavePath(); }
  // Every request matched and every reply byte sent.
  bool finished() const { return cursor_.atEnd() && tx_.empty(); }
  std::size_t requests() const { return cursor_.requests(); }

 signals:
  void departed(const QString& report);
  void finishedAll();

 private:
  qint64 now() const { return clock_.nsecsElapsed(); }
  void lookForHost();
  void hostLeft();
  void readInput();
  void answer(const ReplayStep& step, qint64 requestDoneNs);
  void pump();
  void checkFinished();

  struct Timed {
    qint64 due;
    char byte;
  };

  Instr instr_;
  std::vector<ReplayStep> steps_;
  ReplayCursor cursor_;
  qint64 charNs_;
  QElapsedTimer clock_;
  PtyPort pty_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  QTimer wireTimer_;
  QTimer hostTimer_;
  std::deque<Timed> tx_;
  qint64 txFree_ = 0;
  bool stopped_ = false;
  bool reportedFinish_ = false;
};

}  // namespace sim
