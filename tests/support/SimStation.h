#pragma once
// The real program against the instrument simulator: FrmMain on two
// QtSerialPorts mapped to the simulator's pseudo-terminals, the event-loop
// clock, a memory settings store, and every message box recorded and
// answered by the test. Each port is seen through a HookedPort, so that a
// test can act at an exact command: make the instrument fall silent at its
// fifth command, pull the cable while the third one waits, click a button
// while an exchange is under way. Behind the hooks each line's bytes are
// logged as the program's traffic window logs them.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "sim/core/Simulator.h"
#include "link/CommsClock.h"
#include "link/ForwardingPort.h"
#include "link/QtSerialPort.h"
#include "link/TrafficTap.h"
#include "support/MemorySettingsStore.h"
#include "support/StationParts.h"
#include "support/Texts.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"

// Passes everything to another port and reports each write before and after
// it goes out. What the window reads through it is recorded as well.
class HookedPort final : public comms::ForwardingPort {
  Q_OBJECT
 public:
  explicit HookedPort(comms::ISerialPort& inner, QObject* parent = nullptr);

  // index: how many writes went before this one on this port (0-based).
  std::function<void(int index, const QString& text)> beforeWrite;
  std::function<void(int index, const QString& text)> afterWrite;
  int writes() const { return writes_; }
  // Counts from 0 again and forgets what was taken.
  void restart() {
    writes_ = 0;
    taken.clear();
  }
  // Every character handed out by Input(), in order.
  QString taken;

  bool setOutput(const QString& text) override;
  std::optional<QString> Input() override;

 private:
  int writes_ = 0;
};

// The event-loop clock with time running `speed` times as fast: the 2 s
// limit of a line lasts 2/speed s. For paths where what follows a time-out
// matters and not its length.
class FastClock final : public comms::ICommsClock {
 public:
  explicit FastClock(int speed) : speed_(speed < 1 ? 1 : speed) {}
  qint64 nowNs() const override { return inner_.nowNs() * speed_; }
  void waitForInput(comms::ISerialPort& port, qint64 deadlineNs) override {
    inner_.waitForInput(port, (deadlineNs + speed_ - 1) / speed_);
  }
  void interrupt() override { inner_.interrupt(); }

 private:
  comms::EventLoopClock inner_;
  qint64 speed_;
};

// The operations of the window, each started by its button.
enum class Op { ReadSettings, Preset, Reset, Zero, Match };
QString opName(Op op);

struct SimStationOptions {
  bool pacing = false;  // the wire's timing is the benchmark's matter
  int clockSpeed = 1;
  record::store::Recorder* recorder = nullptr;  // keeps the record; none: nothing recorded
};

class SimStation {
 public:
  explicit SimStation(SimStationOptions options = {});
  ~SimStation();
  SimStation(const SimStation&) = delete;
  SimStation& operator=(const SimStation&) = delete;

  bool started = false;
  QString error;

  sim::Simulator sim;
  comms::QtSerialPort serial7K4;
  comms::QtSerialPort serial9M2;
  FastClock clock;
  // Both lines' bytes, as the program's traffic window has them.
  comms::traffic::TrafficLog traffic{clock};
  comms::TrafficTap tap7K4{serial7K4, traffic, comms::traffic::Line::Transmitter};
  comms::TrafficTap tap9M2{serial9M2, traffic, comms::traffic::Line::Meter};
  HookedPort port7K4{tap7K4};
  HookedPort port9M2{tap9M2};
  MemorySettingsStore store;
  StationParts parts;
  std::unique_ptr<window::FrmMain> w;

  QList<window::MessageBoxRequest> messages;
  // Answers each box; OK by default.
  std::function<bool(const window::MessageBoxRequest&)> answer;

  HookedPort& port(sim::Instr instr) { return instr == sim::Instr::Transmitter ? port7K4 : port9M2; }

  // A full Read settings of the simulator's start configuration (K4 2500 Pa,
  // LHZ, 0..1500.0 ltr/min), then the match set for `readings` readings at
  // a tolerance of 1.0 % and the rig at +20 % (300 ltr/min, no noise). The
  // boxes and the byte log are forgotten afterwards. False when the read did
  // not go through cleanly.
  bool prepare(int readings = 2);

  // Clicks the operation's button (row 0's SET for the match) and returns
  // when it has ended.
  void run(Op op);

  // "title: prompt" of every box shown so far.
  QStringList boxes() const;
  // Hooks off, write counts from 0, boxes and byte log forgotten.
  void forget();
};

// The commands (CR included for the transmitter) that a clean run of `op`
// sends to `instr` on a prepared station, in order. The match's writes carry
// `xBits`, the X bits that the accepted row shows.
QList<QByteArray> CleanPath(Op op, sim::Instr instr, const QString& xBits = QString());
// The read-back of a write group: "!VE nn" and CR for each register, in order.
QList<QByteArray> ReadBackPath(const QList<int>& regs);
// The first `count` commands of the path, run together as the byte log has them.
QByteArray PathPrefix(const QList<QByteArray>& path, int count);

// The boxes the operator sees, as patterns (regular expressions) of
// "title: prompt".
namespace box {
QString literal(const QString& text);
inline const QString kNo7K4 = literal("7K4 Quernvale: " + kNotResponding7K4);
inline const QString kNo9M2 = literal("7K4 Quernvale: " + kNotResponding9M2);
inline const QString kConfirm =
    literal("CONFIRM!: Are you sure you want to RESET all linearising DATA to default values?");
// Row 0 on a prepared station.
inline const QString kSetFlow = literal("SET FLOW: Please set a flow between 285 ltr/min  and  315 ltr/min");
inline const QString kZeroed = literal("DEVICE ZEROED: OK, Your VKR7K4 has been zero'ed");
inline const QString kOutside = literal("FLOW OUTSIDE TOLLERENCE!: SORRY, the average flow is out side") + ".*";
inline const QString kAborted = literal("RUN ABORTED!: Aborting Readings. ");
// A read-back that found a register not holding what was written.
inline const QString kNotKept = literal("WRITE NOT KEPT!: The VKR7K4 does not hold everything") + ".*";
// The boxes of a clean run of the operation on a prepared station.
QStringList clean(Op op);
}  // namespace box

// "" when the boxes shown so far match the patterns one by one; else what
// was shown and what was expected.
QString BoxProblem(const SimStation& s, const QStringList& patterns);

// What every run must leave, faulty or not: the boxes of its path, the
// progress bars at 0, the reading counter and ABORT hidden, the operation
// ended, and the instruments holding exactly the first `txSent` and
// `meterSent` commands of the clean path (the match's writes with the X bits
// its row shows), the transmitter then `txThen` (the read-back of a write
// group that stopped). "" when all holds; else the first thing that does not.
QString PassProblem(const SimStation& s, Op op, int txSent, int meterSent, const QStringList& boxes,
                    const QList<QByteArray>& txThen = {});
