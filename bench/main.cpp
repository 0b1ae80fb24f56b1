// vkr-bench: the real window and the real serial layer (QSerialPort on the
// simulator's pseudo-terminals, paced at 2400 and 9600 baud) against the
// wire's own limit. For a full Read settings, a Reset and a match it prints
// the time taken, the wire-time lower bound of the very bytes exchanged,
// their ratio and the processor time the GUI thread used per second; once
// with the event-loop wait the program uses and once with a busy-polling
// loop, side by side. Also: a silent instrument's 2 s wait with each clock,
// start-up time to the window shown, and peak memory.
//
//   vkr-bench [--quick] [--raw] [--repeat N]
//     --quick   5 readings in the match instead of 50, each operation once
//               (a smoke run)
//     --raw     also time the same command sequences issued straight through
//               GetCommsReading, without the window's work between them
//     --repeat  run each operation N times and report the run of median
//               time (default 3, 1 with --quick)
// Exit status: 0 all targets met, 3 a target missed, 1 a run went wrong (an
// operation did not make its exchanges, or a message box said why), 2 usage.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "CountingPort.h"
#include "common/Numbers.h"
#include "core/Simulator.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/ReferenceReading.h"
#include "link/TransmitterCommands.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/SpinClock.h"
#include "window/FrmMain.h"
#include "window/SettingsStore.h"

extern char** environ;

namespace {

using vkrsim::Instr;
using vkrsim::Simulator;

constexpr double kBitsPerChar = 10;  // start, 8 data, stop
constexpr double kRatioTarget = 1.02;
constexpr double kCpuTarget = 0.01;

double threadCpuSeconds() { return CountingPort::threadCpuSeconds(); }

// The machine's load while the benchmark ran: other work on the cores shows
// in the timings.
QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2])
                            : QStringLiteral("unknown");
}

long peakRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Seconds since this process was started by exec, from the kernel's start
// time (clock ticks since boot, so to 10 ms).
std::optional<double> secondsSinceExec() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');  // the command name may hold blanks
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  // Field 22 of the line is the start time; fields here start at field 3.
  if (fields.size() < 20) return std::nullopt;
  bool ok = false;
  const double ticks = fields[19].toDouble(&ok);
  if (!ok) return std::nullopt;
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  return double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9 - ticks / double(sysconf(_SC_CLK_TCK));
}

void pumpEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// One measured run of an operation.
struct Sample {
  double wallS = 0;
  double guiCpuS = 0;
  CountingPort::Counts tx, meter;
  std::vector<CountingPort::Exchange> txExchanges, meterExchanges;
  QList<vkrsim::LogEntry> simLog;             // what the simulator read, with its times
  qint64 startNs = 0, endNs = 0;              // on the host clock
  QByteArray simReceived7K4, simReceived9M2;  // from the simulator's byte log
  QStringList messages;
  QString problem;  // empty when the run did what it should

  double wireBoundS(int turnaroundMs) const {
    return double(tx.requestBytes + tx.replyBytes) * kBitsPerChar / Simulator::kTransmitterBaud +
           double(meter.requestBytes + meter.replyBytes) * kBitsPerChar / Simulator::kMeterBaud +
           double(tx.exchanges + meter.exchanges) * turnaroundMs / 1000.0;
  }
  double ratio(int turnaroundMs) const { return wallS / wireBoundS(turnaroundMs); }
  double cpuPerSecond() const { return guiCpuS / wallS; }
  // Processor time per second spent inside the exchanges, from each write
  // to its reply's last CR: the waiting itself, without the window's work
  // between exchanges. -1 when an exchange got no CR.
  double cpuPerSecondWaiting() const {
    double cpu = 0, wall = 0;
    for (const auto* list : {&txExchanges, &meterExchanges})
      for (const CountingPort::Exchange& x : *list) {
        if (x.cpuAtLastCrS < 0) return -1;
        cpu += x.cpuAtLastCrS - x.cpuAtWriteS;
        wall += double(x.lastInputNs - x.writeNs) * 1e-9;
      }
    return wall > 0 ? cpu / wall : -1;
  }
};

// The program's window with its own pair of real ports on the simulator.
class Station {
  // Declared first, destroyed after the window that uses them.
  Simulator& sim_;
  const QElapsedTimer& hostClock_;
  QtSerialPort q7K4_, q9M2_;
  CountingPort p7K4_, p9M2_;
  MemorySettingsStore store_;
  std::unique_ptr<ICommsClock> clock_;

 public:
  Station(Simulator& sim, const QElapsedTimer& hostClock, std::unique_ptr<ICommsClock> clock, int averagesRow)
      : sim_(sim),
        hostClock_(hostClock),
        q7K4_(resolver(sim)),
        q9M2_(resolver(sim)),
        p7K4_(q7K4_, hostClock),
        p9M2_(q9M2_, hostClock),
        clock_(std::move(clock)) {
    store_.values.insert(kApplicationTitle + QStringLiteral("/Startup/AVER7K4"), QString::number(averagesRow));
    w = std::make_unique<FrmMain>(FrmMain::Platform{&p7K4_, &p9M2_, &store_, clock_.get()});
    w->setMessageSeam([this](const MessageBoxRequest& r) {
      messages << r.title + QStringLiteral(": ") + r.prompt;
      return true;  // OK to every box
    });
  }

  static QtSerialPort::PathResolver resolver(Simulator& sim) {
    return [&sim](int n) {
      if (n == 1) return sim.hostPath(Instr::Transmitter);
      if (n == 2) return sim.hostPath(Instr::Meter);
      return QStringLiteral("/nonexistent/COM%1").arg(n);
    };
  }

  // Startup; true once the window is exposed and the simulator sees both
  // ports held.
  bool load(QString* why) {
    w->Form_Load();
    QElapsedTimer t;
    t.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    exposedNs = t.nsecsElapsed();
    if (!w->windowHandle() || !w->windowHandle()->isExposed()) {
      *why = QStringLiteral("the window was never exposed");
      return false;
    }
    if (!messages.isEmpty()) {
      *why = QStringLiteral("startup said: ") + messages.join(QStringLiteral(" | "));
      return false;
    }
    while (!(sim_.hostPresent(Instr::Transmitter) && sim_.hostPresent(Instr::Meter)) && t.elapsed() < 5000)
      pumpEvents(2);
    if (!sim_.hostPresent(Instr::Transmitter) || !sim_.hostPresent(Instr::Meter)) {
      *why = QStringLiteral("the simulator never saw the ports opened");
      return false;
    }
    return true;
  }

  // Runs `op` once and measures it.
  Sample measure(const std::function<void()>& op) {
    pumpEvents(20);  // let the previous exchange's last characters settle
    messages.clear();
    p7K4_.resetCounts();
    p9M2_.resetCounts();
    sim_.clearLog();
    Sample s;
    const double cpu0 = threadCpuSeconds();
    s.startNs = hostClock_.nsecsElapsed();
    op();
    s.endNs = hostClock_.nsecsElapsed();
    s.wallS = double(s.endNs - s.startNs) * 1e-9;
    s.guiCpuS = threadCpuSeconds() - cpu0;
    s.tx = p7K4_.counts();
    s.meter = p9M2_.counts();
    s.txExchanges = p7K4_.exchanges();
    s.meterExchanges = p9M2_.exchanges();
    s.messages = messages;
    pumpEvents(20);  // the simulator logs what it read a moment later
    s.simLog = sim_.byteLog();
    s.simReceived7K4 = sim_.received(Instr::Transmitter);
    s.simReceived9M2 = sim_.received(Instr::Meter);
    if (s.simReceived7K4.size() != s.tx.requestBytes || s.simReceived9M2.size() != s.meter.requestBytes)
      s.problem = QStringLiteral("the simulator received %1 / %2 bytes, the ports wrote %3 / %4")
                      .arg(s.simReceived7K4.size())
                      .arg(s.simReceived9M2.size())
                      .arg(s.tx.requestBytes)
                      .arg(s.meter.requestBytes);
    return s;
  }

  QStringList messages;
  qint64 exposedNs = 0;
  std::unique_ptr<FrmMain> w;
};

// Where an operation's time goes, from the host's times of each exchange and
// the simulator's time of reading its command: the paced wire time itself;
// command written to command read by the simulator; the reply's last
// character taken later than pacing allows (the simulator's timer and the
// host's wake-up); the host's own work between one exchange and the next;
// and what lies before the first and after the last exchange.
struct Breakdown {
  bool ok = false;
  qint64 exchanges = 0;
  double wireS = 0, toSimS = 0, lateS = 0, betweenS = 0, outsideS = 0;
};

Breakdown breakdown(const Sample& s, qint64 simOriginNs) {
  struct Timed {
    qint64 writeNs, doneNs;
  };
  std::vector<Timed> all;
  Breakdown b;
  for (Instr instr : {Instr::Transmitter, Instr::Meter}) {
    const auto& exchanges = instr == Instr::Transmitter ? s.txExchanges : s.meterExchanges;
    const double charNs =
        kBitsPerChar * 1e9 / (instr == Instr::Transmitter ? Simulator::kTransmitterBaud : Simulator::kMeterBaud);
    QList<vkrsim::LogEntry> log;
    for (const vkrsim::LogEntry& e : s.simLog)
      if (e.instr == instr) log << e;
    qint64 offset = 0;  // of the exchange's first command byte in what the simulator read
    qsizetype entry = 0;
    qint64 entryStart = 0;
    for (const CountingPort::Exchange& x : exchanges) {
      while (entry < log.size() && entryStart + log[entry].bytes.size() <= offset)
        entryStart += log[entry++].bytes.size();
      if (entry >= log.size() || x.lastInputNs < 0) return b;
      const qint64 readNs = simOriginNs + log[entry].usec * 1000;
      const double wireNs = double(x.requestBytes + x.replyBytes) * charNs;
      b.wireS += wireNs * 1e-9;
      b.toSimS += double(readNs - x.writeNs) * 1e-9;
      b.lateS += (double(x.lastInputNs - readNs) - wireNs) * 1e-9;
      all.push_back({x.writeNs, x.lastInputNs});
      offset += x.requestBytes;
    }
  }
  std::sort(all.begin(), all.end(), [](const Timed& a, const Timed& c) { return a.writeNs < c.writeNs; });
  for (std::size_t i = 1; i < all.size(); ++i) b.betweenS += double(all[i].writeNs - all[i - 1].doneNs) * 1e-9;
  if (!all.empty()) b.outsideS = double(all.front().writeNs - s.startNs + s.endNs - all.back().doneNs) * 1e-9;
  b.exchanges = qint64(all.size());
  b.ok = !all.empty();
  return b;
}

struct Options {
  bool quick = false;
  bool raw = false;
  int repeat = 1;
};

struct OpResult {
  QString name;
  int expectedExchanges = 0;
  Sample eventLoop, spin;
  std::optional<Sample> rawEventLoop, rawSpin;
};

// The match's flow: row 0 asks for 20 % of the full scale Read settings
// showed; the simulated rig is set to just that.
double rowZeroFlow(FrmMain& w) { return 0.2 * num::LeadingNumber(control<QLabel>(w, "dblDISP_HI")->text()); }

QString expectMessages(const Sample& s, const QStringList& allowedTitles) {
  for (const QString& m : s.messages) {
    bool ok = false;
    for (const QString& t : allowedTitles) ok = ok || m.startsWith(t + QStringLiteral(": "));
    if (!ok) return QStringLiteral("unexpected message \"%1\"").arg(m);
  }
  return QString();
}

QString expectExchanges(const Sample& s, int n) {
  const qint64 got = s.tx.exchanges + s.meter.exchanges;
  return got == n ? QString() : QStringLiteral("%1 exchanges instead of %2").arg(got).arg(n);
}

Sample median(std::vector<Sample> runs) {
  std::sort(runs.begin(), runs.end(), [](const Sample& a, const Sample& b) { return a.wallS < b.wallS; });
  return runs[runs.size() / 2];
}

// The three operations on one station. The transmitter starts each from the
// simulator's start configuration, so both clocks face the same registers.
struct Measured {
  Sample read, reset, match;
  std::optional<Sample> rawRead, rawReset, rawMatch;
  Sample silent;
};

Measured runOperations(Station& st, Simulator& sim, const Options& opt, int readings) {
  FrmMain& w = *st.w;
  Measured m;
  const auto repeated = [&](const std::function<Sample()>& one) {
    std::vector<Sample> runs;
    for (int i = 0; i < opt.repeat; ++i) runs.push_back(one());
    return median(runs);
  };

  // Each operation runs on the tab the operator clicks it on, so that the
  // window paints what it would paint for them.
  QTabWidget* tabs = control<QTabWidget>(w, "SSTab1");
  const auto onTab = [&](const QString& title) {
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == title) tabs->setCurrentIndex(i);
    pumpEvents(20);
  };

  sim.resetTransmitter();
  onTab(QStringLiteral("7K4 Settings"));
  m.read = repeated([&] {
    Sample s = st.measure([&] { w.btnGet7K4_Click(); });
    if (s.problem.isEmpty()) s.problem = expectExchanges(s, 30);
    if (s.problem.isEmpty()) s.problem = expectMessages(s, {});
    return s;
  });

  m.reset = repeated([&] {
    Sample s = st.measure([&] { w.btnResetLin_Click(); });
    if (s.problem.isEmpty()) s.problem = expectExchanges(s, 22);
    if (s.problem.isEmpty()) s.problem = expectMessages(s, {QStringLiteral("CONFIRM!")});
    return s;
  });

  onTab(QStringLiteral("Match Flow"));
  m.match = repeated([&] {
    sim.setFlow(rowZeroFlow(w));
    Sample s = st.measure([&] { w.btnSet_Click(0); });
    if (s.problem.isEmpty() && s.meter.exchanges != readings)
      s.problem = QStringLiteral("%1 readings instead of %2").arg(s.meter.exchanges).arg(readings);
    if (s.problem.isEmpty()) s.problem = expectMessages(s, {QStringLiteral("SET FLOW")});
    if (s.problem.isEmpty() && control<QLabel>(w, "strXBits", 0)->text().trimmed().startsWith(u'-'))
      s.problem = QStringLiteral("the point was not accepted");
    return s;
  });

  if (opt.raw) {
    // The same commands straight through the transaction: the link's own
    // share of the time, without the window's work between exchanges.
    QList<int> readRegs = {tx::kRegGain,       tx::kRegPressureUnit, tx::kRegPressureDecimals,
                           tx::kRegDpLow,      tx::kRegDpHigh,       tx::kRegDisplayDecimals,
                           tx::kRegDisplayLow, tx::kRegDisplayHigh,  tx::kRegDisplayUnit};
    for (int i = 0; i < tx::kTableSize; ++i) readRegs << tx::kRegTableFirst + i;
    readRegs << tx::kRegRangeConstants;
    const auto quiet = [](Sample s) {
      if (s.problem.isEmpty()) s.problem = expectMessages(s, {});
      return s;
    };
    m.rawRead = repeated([&] {
      return quiet(st.measure([&] {
        for (int reg : readRegs) w.GetCommsReading(w.station().transmitter(), tx::ReadCommand(reg), 2, 2);
      }));
    });
    m.rawReset = repeated([&] {
      return quiet(st.measure([&] {
        const int first[4] = {tx::kRegPositiveX, tx::kRegPositiveY, tx::kRegNegativeX, tx::kRegNegativeY};
        for (int k = 0; k < tx::kTablePoints; ++k)
          for (int j = 0; j < 4; ++j)
            w.GetCommsReading(w.station().transmitter(), tx::DefaultTableWrite(first[j] + k, tx::DefaultTableValue(k)),
                              2, 2);
        w.GetCommsReading(w.station().transmitter(), tx::SaveCommand(), 2, 2);
        w.GetCommsReading(w.station().transmitter(), tx::CommitCommand(), 2, 2);
      }));
    });
    m.rawMatch = repeated([&] {
      return quiet(st.measure([&] {
        for (int i = 0; i < readings; ++i) {
          w.GetCommsReading(w.station().meter(), meter::kRequest, 1, 1);
          w.GetCommsReading(w.station().transmitter(), tx::MeasureCommand(), 2, 2);
        }
      }));
    });
  }

  // A silent transmitter: one exchange that waits out its 2 s.
  sim.setSilent(Instr::Transmitter, true);
  m.silent = st.measure([&] { w.GetCommsReading(w.station().transmitter(), tx::ReadCommand(tx::kRegGain), 2, 2); });
  sim.setSilent(Instr::Transmitter, false);
  if (m.silent.messages.size() != 1 || !m.silent.messages[0].contains(QStringLiteral("not responding")))
    m.silent.problem = QStringLiteral("the silent wait ended without the not-responding message");
  return m;
}

// The real program, started as its own process on the simulator's ports:
// its peak memory after `ms`.
std::optional<long> programPeakRssKiB(const Simulator& sim, int ms, QString* why) {
  const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/vkr7k4-flowmatch"));
  if (!QFileInfo(exe).isExecutable()) {
    *why = exe + QStringLiteral(" is not built");
    return std::nullopt;
  }
  QTemporaryDir config;
  QByteArrayList env;
  for (char** e = environ; *e; ++e) {
    const QByteArray kv(*e);
    if (!kv.startsWith("QT_QPA_PLATFORM=") && !kv.startsWith("XDG_CONFIG_HOME=") && !kv.startsWith("VKR7K4_COM"))
      env << kv;
  }
  env << "QT_QPA_PLATFORM=offscreen"
      << "XDG_CONFIG_HOME=" + config.path().toLocal8Bit()
      << "VKR7K4_COM1=" + sim.hostPath(Instr::Transmitter).toLocal8Bit()
      << "VKR7K4_COM2=" + sim.hostPath(Instr::Meter).toLocal8Bit();
  std::vector<char*> envp;
  for (QByteArray& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);
  QByteArray path = exe.toLocal8Bit();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
    *why = QStringLiteral("could not start ") + exe;
    return std::nullopt;
  }
  pumpEvents(ms);
  // The kernel's high-water mark of the program's own memory (wait4's
  // figure would carry this process's, inherited across the spawn).
  std::optional<long> hwm;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  kill(pid, SIGTERM);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (!hwm) *why = QStringLiteral("no VmHWM for the program");
  return hwm;
}

QString seconds(double s) { return QString::number(s, 'f', 3); }
QString ratioText(double r) { return QString::number(r, 'f', 3); }
QString cpuText(double c) { return QString::number(c, 'f', 4); }
QString mark(bool ok) { return ok ? QStringLiteral("yes") : QStringLiteral("**no**"); }

void printLine(const QString& s) { std::printf("%s\n", qPrintable(s)); }

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  const std::optional<double> execToMainS = secondsSinceExec();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  Options opt;
  int repeat = 0;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--quick") {
      opt.quick = true;
    } else if (a == "--raw") {
      opt.raw = true;
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, QByteArray(argv[++i]).toInt());
    } else {
      std::fprintf(stderr, "usage: vkr-bench [--quick] [--raw] [--repeat N]\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  opt.repeat = repeat > 0 ? repeat : opt.quick ? 1 : 3;
  const int readings = opt.quick ? 5 : 50;

  QApplication app(argc, argv);
  const qint64 appReadyNs = sinceMain.nsecsElapsed();

  vkrsim::SimulatorOptions simOptions;
  simOptions.pacing = true;
  simOptions.turnaroundMs = 0;
  // The host's clock for the exchanges; the simulator's byte log counts from
  // its construction, which lies between these two readings.
  QElapsedTimer hostClock;
  hostClock.start();
  const qint64 beforeSimNs = hostClock.nsecsElapsed();
  Simulator sim(simOptions);
  const qint64 simOriginNs = (beforeSimNs + hostClock.nsecsElapsed()) / 2;
  QString why;
  if (!sim.start(&why)) {
    std::fprintf(stderr, "vkr-bench: the simulator did not start: %s\n", qPrintable(why));
    return 1;
  }

  // The program's start-up: QApplication (timed above, from main's entry)
  // plus the window's construction, Form_Load and its exposure; the
  // simulator's own start in between is left out.
  QElapsedTimer startup;
  startup.start();
  auto eventLoop = std::make_unique<Station>(sim, hostClock, std::make_unique<EventLoopClock>(), readings - 1);
  if (!eventLoop->load(&why)) {
    std::fprintf(stderr, "vkr-bench: startup failed: %s\n", qPrintable(why));
    return 1;
  }
  const double startupS = double(appReadyNs + startup.nsecsElapsed()) * 1e-9;
  const long rssAfterStartup = peakRssKiB();

  std::fprintf(stderr, "vkr-bench: event-loop wait...\n");
  const Measured ev = runOperations(*eventLoop, sim, opt, readings);
  eventLoop.reset();  // frees the ports for the baseline's window

  std::fprintf(stderr, "vkr-bench: spin-polling baseline...\n");
  auto spinStation = std::make_unique<Station>(sim, hostClock, std::make_unique<SpinClock>(), readings - 1);
  if (!spinStation->load(&why)) {
    std::fprintf(stderr, "vkr-bench: baseline startup failed: %s\n", qPrintable(why));
    return 1;
  }
  const Measured sp = runOperations(*spinStation, sim, opt, readings);
  spinStation.reset();

  QString childWhy;
  const std::optional<long> programRss = programPeakRssKiB(sim, opt.quick ? 1000 : 2000, &childWhy);
  const long benchRss = peakRssKiB();
  sim.stop();

  // ----------------------------------------------------------------- report
  const int turnaround = simOptions.turnaroundMs;
  bool allMet = true;
  QStringList problems;
  const auto note = [&](const QString& what, const Sample& s) {
    if (!s.problem.isEmpty()) problems << what + QStringLiteral(": ") + s.problem;
  };

  printLine(QStringLiteral("## vkr-bench: Read settings, Reset and a match against the wire limit"));
  printLine(QString());
  printLine(QStringLiteral("Real FrmMain (offscreen), QtSerialPort on the simulator's ptys, pacing on: transmitter "
                           "%1 baud, meter %2 baud, 10 bits a character, turnaround %3 ms. Wire bound = sum over the "
                           "exchanges of (request + reply characters) x 10 / baud; a meter line's trailing LF, which "
                           "goes out while the transmitter is asked, is not counted. CPU = GUI-thread CPU-seconds "
                           "per wall-second: in exchanges = from each command written to its "
                           "reply's last CR taken; whole = the whole operation, the window's work between "
                           "exchanges included.%4 %5 cores; load average at the end %6.")
                .arg(Simulator::kTransmitterBaud)
                .arg(Simulator::kMeterBaud)
                .arg(turnaround)
                .arg(opt.repeat > 1 ? QStringLiteral(" Median of %1 runs.").arg(opt.repeat) : QString())
                .arg(QThread::idealThreadCount())
                .arg(loadAverage()));
  printLine(QString());
  printLine(QStringLiteral("| Operation | Exchanges | Chars 7K4 / 9M2 | Wire bound s | Event-loop wait s | Ratio "
                           "| CPU in exchanges | CPU whole | Spin baseline s | Ratio | CPU waiting | CPU whole "
                           "| Ratio <= %1 |")
                .arg(kRatioTarget));
  printLine(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|"));
  struct Row {
    QString name;
    const Sample& e;
    const Sample& s;
  };
  const Row rows[] = {{QStringLiteral("Read settings"), ev.read, sp.read},
                      {QStringLiteral("Reset"), ev.reset, sp.reset},
                      {QStringLiteral("Match, %1 readings").arg(readings), ev.match, sp.match}};
  for (const Row& r : rows) {
    const bool ratioOk = r.e.ratio(turnaround) <= kRatioTarget;
    // The processor target is judged on waiting proper, the silent wait
    // below: inside an exchange the thread also takes each character and
    // paints what it shows, which is work, not waiting.
    const double waiting = r.e.cpuPerSecondWaiting();
    allMet = allMet && ratioOk;
    note(r.name + QStringLiteral(" (event loop)"), r.e);
    note(r.name + QStringLiteral(" (spin)"), r.s);
    printLine(QStringLiteral("| %1 | %2 | %3 / %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 | %14 |")
                  .arg(r.name)
                  .arg(r.e.tx.exchanges + r.e.meter.exchanges)
                  .arg(r.e.tx.requestBytes + r.e.tx.replyBytes)
                  .arg(r.e.meter.requestBytes + r.e.meter.replyBytes)
                  .arg(seconds(r.e.wireBoundS(turnaround)), seconds(r.e.wallS), ratioText(r.e.ratio(turnaround)),
                       cpuText(waiting), cpuText(r.e.cpuPerSecond()), seconds(r.s.wallS),
                       ratioText(r.s.ratio(turnaround)), cpuText(r.s.cpuPerSecondWaiting()),
                       cpuText(r.s.cpuPerSecond()), mark(ratioOk)));
  }
  printLine(QString());

  printLine(QStringLiteral("| Silent transmitter, one 2 s time-out | Time s | CPU | CPU < 1 % |"));
  printLine(QStringLiteral("|---|---:|---:|:---:|"));
  for (const auto& [name, s, target] : {std::tuple{QStringLiteral("Event-loop wait"), ev.silent, true},
                                        std::tuple{QStringLiteral("Spin baseline"), sp.silent, false}}) {
    note(name + QStringLiteral(" (silent)"), s);
    const bool ok = s.cpuPerSecond() < kCpuTarget;
    if (target) allMet = allMet && ok;
    printLine(
        QStringLiteral("| %1 | %2 | %3 | %4 |")
            .arg(name, seconds(s.wallS), cpuText(s.cpuPerSecond()), target ? mark(ok) : QStringLiteral("(baseline)")));
  }
  printLine(QString());

  printLine(
      QStringLiteral("| Where the time goes, ms per exchange | Clock | Paced wire | Command written to "
                     "read by the simulator | Reply's last character taken late | Host work between exchanges "
                     "| Before the first, after the last exchange (ms in all) | GUI-thread CPU per character "
                     "taken, us |"));
  printLine(QStringLiteral("|---|---|---:|---:|---:|---:|---:|---:|"));
  for (const Row& r : rows) {
    for (const auto& [clockName, sample] :
         {std::pair{QStringLiteral("event loop"), &r.e}, std::pair{QStringLiteral("spin"), &r.s}}) {
      const Breakdown b = breakdown(*sample, simOriginNs);
      if (!b.ok) {
        printLine(QStringLiteral("| %1 | %2 | n/a | | | | | |").arg(r.name, clockName));
        continue;
      }
      const double n = double(b.exchanges);
      const double chars = double(sample->tx.replyBytes + sample->meter.replyBytes);
      printLine(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                    .arg(r.name, clockName, QString::number(b.wireS * 1000 / n, 'f', 2),
                         QString::number(b.toSimS * 1000 / n, 'f', 3), QString::number(b.lateS * 1000 / n, 'f', 3),
                         QString::number(b.betweenS * 1000 / n, 'f', 3), QString::number(b.outsideS * 1000, 'f', 1),
                         QString::number(sample->guiCpuS * 1e6 / chars, 'f', 0)));
    }
  }
  printLine(QString());

  if (opt.raw) {
    printLine(
        QStringLiteral("| Same commands, straight through GetCommsReading | Wire bound s | Event-loop wait s | "
                       "Ratio | CPU | Spin baseline s | Ratio | CPU |"));
    printLine(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|"));
    const std::tuple<QString, const std::optional<Sample>&, const std::optional<Sample>&> rawRows[] = {
        {QStringLiteral("Read settings commands"), ev.rawRead, sp.rawRead},
        {QStringLiteral("Reset commands"), ev.rawReset, sp.rawReset},
        {QStringLiteral("Match readings"), ev.rawMatch, sp.rawMatch}};
    for (const auto& [name, e, s] : rawRows) {
      note(name + QStringLiteral(" (event loop)"), *e);
      note(name + QStringLiteral(" (spin)"), *s);
      printLine(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                    .arg(name, seconds(e->wireBoundS(turnaround)), seconds(e->wallS), ratioText(e->ratio(turnaround)),
                         cpuText(e->cpuPerSecond()), seconds(s->wallS), ratioText(s->ratio(turnaround)),
                         cpuText(s->cpuPerSecond())));
    }
    printLine(QString());
  }

  printLine(QStringLiteral("| Start-up and memory | |"));
  printLine(QStringLiteral("|---|---:|"));
  printLine(QStringLiteral("| Start-up to the window shown (main entry to Form_Load done and window exposed, "
                           "offscreen, in process) | %1 ms |")
                .arg(startupS * 1000, 0, 'f', 1));
  if (execToMainS)
    printLine(
        QStringLiteral("| Process start (exec) to main entry, to 10 ms | %1 ms |").arg(*execToMainS * 1000, 0, 'f', 0));
  printLine(QStringLiteral("| Peak memory after start-up (this process, simulator included) | %1 MiB |")
                .arg(double(rssAfterStartup) / 1024, 0, 'f', 1));
  printLine(QStringLiteral("| Peak memory at the end (this process: simulator, two windows) | %1 MiB |")
                .arg(double(benchRss) / 1024, 0, 'f', 1));
  if (programRss)
    printLine(QStringLiteral("| Peak memory of vkr7k4-flowmatch alone (own process, offscreen, ports open) | %1 MiB |")
                  .arg(double(*programRss) / 1024, 0, 'f', 1));
  else
    printLine(QStringLiteral("| Peak memory of vkr7k4-flowmatch alone | n/a (%1) |").arg(childWhy));
  printLine(QString());

  for (const QString& p : problems) printLine(QStringLiteral("PROBLEM: ") + p);
  if (!problems.isEmpty()) {
    printLine(QStringLiteral("Some runs went wrong (see PROBLEM above): their figures do not count."));
    return 1;
  }
  printLine(allMet ? QStringLiteral("All targets met.") : QStringLiteral("Targets missed: see **no** above."));
  return allMet ? 0 : 3;
}
