#pragma once
// vkr-sim in process: the VKR7K4 transmitter and the VKR9M2 reference meter
// on two pseudo-terminals, served by an I/O thread of their own so that the
// caller's thread is free to drive QSerialPort against them. start() and
// stop() (and so the destructor) belong to the thread that owns the object;
// every other method may be called from any thread at any time while the
// object lives, also while another thread starts or stops it (then it does
// nothing and returns an empty value).
//
// Where the host opens the ports: hostPath(instr). With a link folder that
// is the symlink (<dir>/COM1, <dir>/COM2), which stays valid across
// unplug() / plug(); without one it is the pty's device itself, which a new
// plug() replaces by another device.

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <shared_mutex>

#include "sim/core/ByteLog.h"
#include "sim/core/Faults.h"
#include "sim/core/Instrument.h"
#include "sim/core/Lateness.h"
#include "sim/core/Rig.h"
#include "sim/core/Transmitter.h"

namespace sim {

class SimulatorEngine;

struct SimulatorOptions {
  bool pacing = true;    // characters at 2400 / 9600 baud, 10 bits each
  int turnaroundMs = 0;  // from a request's last character to its reply
  // With pacing: how long before each character is due the I/O thread
  // stops sleeping and busy-waits, so that characters leave on time even
  // where waking an idle processor is slow (it costs that much processor
  // time a character). 0: sleep until due.
  int busyWaitUs = 0;
  QString linkDir;       // when set: <dir>/COM<n> symlinks to the ptys
  int transmitterCom = 1;
  int meterCom = 2;
  quint32 seed = 1;  // noise and garbage are reproducible
};

class Simulator : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTransmitterBaud = 2400;
  static constexpr int kMeterBaud = 9600;

  explicit Simulator(SimulatorOptions options = {}, QObject* parent = nullptr);
  ~Simulator() override;

  // Opens both ptys (and the links) and starts the I/O thread.
  bool start(QString* error = nullptr);
  void stop();
  bool isRunning() const;

  // The pty device an instrument has now ("/dev/pts/7"); "" while unplugged.
  QString path(Instr instr) const;
  QString transmitterPath() const { return path(Instr::Transmitter); }
  QString meterPath() const { return path(Instr::Meter); }
  // <linkDir>/COM<n>, or "" without a link folder.
  QString linkPath(Instr instr) const;
  // The path a host should open: the link when there is one, else path().
  QString hostPath(Instr instr) const;
  // "VKR7K4_COM1=<hostPath>" and "VKR7K4_COM2=<hostPath>" (with the COM
  // numbers of the options).
  QStringList envLines() const;

  // The rig, in the transmitter's display units.
  void setFlow(double flow);
  double flow() const;
  void setNoise(double amplitude);
  double noise() const;
  Rig& rig() { return rig_; }

  FaultSettings faults(Instr instr) const;
  void setFaults(Instr instr, const FaultSettings& faults);
  // Shorthands that change one fault and keep the others.
  void setSilent(Instr instr, bool on);
  void setDelayMs(Instr instr, int ms);
  void setPieces(Instr instr, bool on);
  void setGarbage(Instr instr, bool on);
  void setNoCr(Instr instr, bool on);
  void setCrLf(Instr instr, bool on);
  void setLongLine(Instr instr, bool on);
  // The next reply of the instrument leaves ms later than it would (once).
  void replyLate(Instr instr, int ms);
  // The next reply of the instrument is followed by `bytes` of junk (once).
  void babbleOnce(Instr instr, int bytes);
  // The transmitter answers writes as usual but keeps its registers.
  void setStoreNothing(bool on);
  bool storeNothing() const;
  // All faults off for both instruments (storing nothing included).
  void clearFaults();

  void setPacing(bool on);
  bool pacing() const;
  void setTurnaroundMs(int ms);

  // The transmitter's registers 00..99 as value texts.
  QMap<int, QString> registers() const;
  QString registerValue(int reg) const;
  // Stores a well-formed value as "!SE" would; false otherwise.
  bool setRegister(int reg, const QString& value);
  // Registers back to the start configuration, zero offset back too.
  void resetTransmitter();
  double zeroOffset() const;
  void setZeroOffset(double bits);
  // The transmitter's raw response (see Curve); kept by resetTransmitter().
  Curve curve() const;
  void setCurve(const Curve& curve);
  // The cell's hysteresis, repeatability and zero drift (see Cell); kept by
  // resetTransmitter().
  Cell cell() const;
  void setCell(const Cell& cell);
  // At the rig's flow, without noise: the X bits, and the flow the table
  // the transmitter holds makes of them (none: the table gives none).
  int xBits() const;
  std::optional<double> indication() const;
  // The transmitter's display high value (none: not positive).
  std::optional<double> displayHigh() const;

  // Every byte received, with times; received(instr) runs one instrument's
  // bytes together (the exact commands the host sent).
  QList<LogEntry> byteLog() const;
  QByteArray received(Instr instr) const;
  void clearLog();

  // How late the paced characters of an instrument left, since the last
  // clearLateness().
  LatenessSummary lateness(Instr instr) const;
  void clearLateness();

  // Pull the cable: the pty closes (a host holding it reads EOF / EIO), the
  // link is removed. plug() brings a new pty and points the link at it.
  void unplug(Instr instr);
  bool plug(Instr instr, QString* error = nullptr);
  bool isPlugged(Instr instr) const;
  // Whether a host has the instrument's device open at the moment.
  bool hostPresent(Instr instr) const;
  // Bytes of the instrument's replies not yet written to its pty.
  qint64 unsent(Instr instr) const;

 signals:
  // Queued to the thread of the Simulator object. registerWritten with
  // reg -1: all registers changed (resetTransmitter).
  void registerWritten(int reg, const QString& value);
  void zeroed();
  // usec: the time the bytes were read, as in the byte log.
  void bytesReceived(sim::Instr instr, const QByteArray& bytes, qint64 usec);
  void hostChanged(sim::Instr instr, bool present);
  void plugChanged(sim::Instr instr, bool plugged);

 private:
  template <class F>
  auto onEngine(F&& f) const;
  void changeFaults(Instr instr, const std::function<void(FaultSettings&)>& change);

  SimulatorOptions options_;
  Rig rig_;
  ByteLog log_;
  Lateness lateness_[2];  // transmitter, meter
  QElapsedTimer clock_;
  QThread thread_;
  // Set by start(), cleared by stop() under the write lock; a call from
  // another thread holds the read lock while it waits on the engine, so
  // that stop() cannot delete the engine under it.
  mutable std::shared_mutex engineLock_;
  std::atomic<SimulatorEngine*> engine_{nullptr};
};

}  // namespace sim
