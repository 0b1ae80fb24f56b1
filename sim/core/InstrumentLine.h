#pragma once
// One instrument's serial line inside the simulator's I/O thread: the pty,
// the instrument model behind it, and the wire between them. Received bytes
// reach the model at the pace the baud rate allows, replies leave one
// character time apart, bent by the faults that are set. Lives in, and is
// used only from, the I/O thread.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <random>

#include "sim/core/Faults.h"
#include "sim/core/Instrument.h"
#include "sim/core/PtyPort.h"

class QSocketNotifier;

namespace sim {

class ByteLog;
class Lateness;

class InstrumentLine : public QObject {
  Q_OBJECT
 public:
  InstrumentLine(Instr instr, InstrumentModel* model, int baud, ByteLog* log, const QElapsedTimer* clock, quint32 seed,
                 QObject* parent = nullptr);
  ~InstrumentLine() override;

  // A new pty (a new device path); false with the reason when none can be had.
  bool plug(QString* error = nullptr);
  // The cable is pulled: the pty is closed, everything on the wire is lost.
  void unplug();
  bool plugged() const { return pty_.isOpen(); }
  QString slavePath() const { return pty_.isOpen() ? pty_.slavePath() : QString(); }
  bool hostPresent() const { return hostPresent_; }
  // Bytes scheduled and not yet written to the pty.
  qint64 unsent() const { return qint64(tx_.size()); }

  void setFaults(const FaultSettings& faults) { faults_ = faults; }
  FaultSettings faults() const { return faults_; }

  // Characters take 10 bit times each way when pacing is on.
  void setPacing(bool on) { pacing_ = on; }
  bool pacing() const { return pacing_; }
  void setTurnaroundMs(int ms) { turnaroundMs_ = qMax(0, ms); }
  int turnaroundMs() const { return turnaroundMs_; }
  int baud() const { return baud_; }
  // Where each paced character's lateness goes; none by default.
  void setLateness(Lateness* lateness) { lateness_ = lateness; }
  // The last stretch before each paced character that is busy-waited
  // instead of slept: a processor woken from idle (a virtual one above all)
  // can take a hundred microseconds and more, and the character would be
  // that late. 0, the default, sleeps up to the character's time.
  void setBusyWaitNs(qint64 ns) { busyWaitNs_ = qMax<qint64>(0, ns); }

 signals:
  void bytesReceived(const QByteArray& bytes, qint64 usec);
  void hostChanged(bool present);

 private:
  qint64 now() const { return clock_->nsecsElapsed(); }
  qint64 charNs() const { return pacing_ ? 10LL * 1000000000LL / baud_ : 0; }
  void readInput();
  void lookForHost();
  void hostLeft();
  void clearWire();
  void schedule(const Reply& reply, qint64 readyAt);
  void pump();
  void armTimer();
  void disarm();
  bool txWaiting() const;
  void waitForNextCharacter();
  qint64 nextWake() const;

  struct Timed {
    qint64 due;  // ns on clock_
    char byte;
  };

  Instr instr_;
  InstrumentModel* model_;
  int baud_;
  ByteLog* log_;
  const QElapsedTimer* clock_;
  std::mt19937 rng_;
  PtyPort pty_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  int wireFd_ = -1;  // timerfd: the next due byte either way
  std::unique_ptr<QSocketNotifier> wireNotifier_;
  Lateness* lateness_ = nullptr;
  QTimer hostTimer_;  // looks for a host while none has the device open
  bool hostPresent_ = false;
  FaultSettings faults_;
  bool pacing_ = true;
  int turnaroundMs_ = 0;
  qint64 busyWaitNs_ = 0;
  std::deque<Timed> rx_;
  std::deque<Timed> tx_;
  qint64 rxFree_ = 0;  // when the incoming wire is free for the next character
  qint64 txFree_ = 0;
};

}  // namespace sim
