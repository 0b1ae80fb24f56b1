// vkr-bench: what a user gets, against the wire's own limit. The program runs
// in a process of its own (vkr-bench-program: the real window, the real
// serial layer) on the simulator's pseudo-terminals, paced at 2400 and 9600
// baud, once on an X server (Xvfb) and once offscreen; its processor time is
// the whole process's, all threads, read from outside over the whole
// operation. In the same run and against the same simulator: a plain
// pyserial script making the very same exchanges, and the spin-polling
// baseline. For a full Read settings, a Reset, a match and a verification of
// the point just matched (the same readings, nothing written) it prints the time
// taken, the wire-time lower bound of the bytes exchanged, their ratio and
// the processor time per second; the simulator's lateness per character; a
// silent instrument's 2 s wait; start-up time and peak memory.
//
//   vkr-bench [--quick] [--repeat N] [--variant NAME]... [--no-xvfb]
//     --quick    5 readings in the match and the verification instead of 50,
//                each operation once
//     --repeat   run each operation N times and report the run of median
//                time (default 3, 1 with --quick)
//     --variant  measure only the named program variants (bench/Variants.h)
//     --no-xvfb  offscreen only
//     --reading-options, --work-order
//                only that table, measured in process (bench/ReadingsCost.h,
//                bench/WorkOrderCost.h)
//     --output   where the figures go besides standard output (default
//                vkr-bench-figures.md beside vkr-bench); it says where
// Exit status: 0 all targets met, 3 a target missed, 1 a run went wrong (an
// operation did not make its exchanges, or a message box said why), 2 usage.

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Measures.h"
#include "Report.h"
#include "ChainCost.h"
#include "ReadingsCost.h"
#include "TrafficCost.h"
#include "Variants.h"
#include "WorkOrderCost.h"
#include "support/PgServer.h"
#include "sim/core/Simulator.h"

namespace {

using sim::Instr;
using sim::Simulator;

void progress(const QString& s) { std::fprintf(stderr, "vkr-bench: %s\n", qPrintable(s)); }

// A process's processor time, all its threads, from outside: the kernel's
// own account to the nanosecond (/proc's figures count 10 ms ticks).
std::optional<double> processCpuSeconds(qint64 pid) {
  clockid_t id{};
  if (clock_getcpuclockid(pid_t(pid), &id) != 0) return std::nullopt;
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return std::nullopt;
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

long peakRssKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

// A child process spoken to by lines on its standard input and output.
class Child {
 public:
  bool start(const QString& exe, const QStringList& args, const QProcessEnvironment& env, QString* why) {
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start(exe, args);
    if (!p_.waitForStarted(10000)) {
      *why = exe + QStringLiteral(" did not start: ") + p_.errorString();
      return false;
    }
    return true;
  }
  std::optional<QString> line(int timeoutMs = 60000) {
    while (!p_.canReadLine())
      if (!p_.waitForReadyRead(timeoutMs)) return std::nullopt;
    return QString::fromUtf8(p_.readLine()).trimmed();
  }
  void send(const QString& s) {
    p_.write((s + QLatin1Char('\n')).toUtf8());
    p_.waitForBytesWritten();
  }
  qint64 pid() const { return p_.processId(); }
  void stop() {
    if (p_.state() == QProcess::NotRunning) return;
    send(QStringLiteral("quit"));
    if (!p_.waitForFinished(5000)) {
      p_.kill();
      p_.waitForFinished();
    }
  }
  ~Child() { stop(); }

 private:
  QProcess p_;
};

// Fields "key=value" of an answer line.
std::map<QString, QString> fields(const QString& line) {
  std::map<QString, QString> f;
  for (const QString& part : line.split(u'\t')) {
    const qsizetype eq = part.indexOf(u'=');
    if (eq > 0) f[part.left(eq)] = part.mid(eq + 1);
  }
  return f;
}

// Xvfb on a display of its own; nothing when it is not installed.
class XServer {
 public:
  bool start(QString* why) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) {
      *why = QStringLiteral("Xvfb is not installed");
      return false;
    }
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    // The server writes the display it took to the descriptor given; 1 is
    // its standard output here.
    p_.start(exe, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!p_.waitForStarted(5000) || !p_.waitForReadyRead(10000)) {
      *why = QStringLiteral("Xvfb did not start");
      return false;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(p_.readLine()).trimmed();
    return true;
  }
  QString display() const { return display_; }
  qint64 pid() const { return p_.processId(); }
  ~XServer() {
    p_.terminate();
    p_.waitForFinished(3000);
  }

 private:
  QProcess p_;
  QString display_;
};

struct Display {
  QString name;  // "Xvfb", "offscreen"
  QByteArrayList env;
  qint64 serverPid = 0;
};

struct Options {
  QString output;  // the figures, as printed
  bool quick = false;
  int repeat = 3;
  QStringList variants;
  bool xvfb = true;
  bool readingOptionsOnly = false;  // only the table of the reading options
  bool workOrderOnly = false;       // only the work order's
  bool chainOnly = false;           // only the record chain's cost
};

QString expectBoxes(const Sample& s, const QStringList& allowed) {
  for (const QString& b : s.boxes)
    if (!allowed.contains(b)) return QStringLiteral("unexpected message box \"%1\"").arg(b);
  return {};
}

class Bench {
 public:
  Bench(Simulator& sim, const Options& opt) : sim_(sim), opt_(opt) {}

  ProgramRun runProgram(const Display& display, const Variant& variant, int repeat) {
    ProgramRun run;
    QTemporaryDir config;  // the program's settings, never the user's
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* k : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env.remove(k);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("VKR7K4_COM1"), sim_.hostPath(Instr::Transmitter));
    env.insert(QStringLiteral("VKR7K4_COM2"), sim_.hostPath(Instr::Meter));
    for (const QByteArrayList* list : {&display.env, &variant.env})
      for (const QByteArray& kv : *list)
        env.insert(QString::fromLocal8Bit(kv.left(kv.indexOf('='))),
                   QString::fromLocal8Bit(kv.mid(kv.indexOf('=') + 1)));

    const QString exe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vkr-bench-program"));
    Child child;
    QElapsedTimer spawn;
    spawn.start();
    QStringList args = variant.args;
    args << QStringLiteral("--readings") << QString::number(readings());
    if (!child.start(exe, args, env, &run.problem)) return run;
    const std::optional<QString> ready = child.line();
    run.spawnToReadyS = double(spawn.nsecsElapsed()) * 1e-9;
    const auto f = fields(ready.value_or(QString()));
    if (!ready || !ready->startsWith(QLatin1String("ready")) || f.count(QStringLiteral("ok")) == 0 ||
        f.at(QStringLiteral("ok")) != QLatin1String("1")) {
      run.problem = QStringLiteral("the program did not start: ") + ready.value_or(QStringLiteral("no answer"));
      return run;
    }
    run.startupS = f.at(QStringLiteral("startup_ns")).toDouble() * 1e-9;
    while (!(sim_.hostPresent(Instr::Transmitter) && sim_.hostPresent(Instr::Meter))) QThread::msleep(5);
    runOperations(child, display, repeat, run);
    run.peakKiB = peakRssKiB(child.pid());
    child.stop();
    return run;
  }

  // The plain script, on the exchanges the program made.
  ProgramRun runScript(const ProgramRun& model, int repeat) {
    ProgramRun run;
    Child child;
    const QString script = QStringLiteral(VKR_BENCH_SOURCE_DIR "/plain_exchange.py");
    // Debian's own interpreter, where python3-serial is installed.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!child.start(python, {script, sim_.hostPath(Instr::Transmitter), sim_.hostPath(Instr::Meter)},
                     QProcessEnvironment::systemEnvironment(), &run.problem))
      return run;
    if (child.line() != QStringLiteral("ready")) {
      run.problem = QStringLiteral("the script did not start (is python3-serial installed?)");
      return run;
    }
    const auto one = [&](const QString& name, const Sample& m) {
      Sample s;
      prepare(name, m.fullScale);
      const double cpu0 = processCpuSeconds(child.pid()).value_or(0);
      child.send(QStringLiteral("op %1 %2").arg(name).arg(m.exchanges.size()));
      for (const QString& x : m.exchanges) child.send(x.split(u':').join(u' '));
      const std::optional<QString> done = child.line();
      s.cpuS = processCpuSeconds(child.pid()).value_or(0) - cpu0;
      const QStringList d = done.value_or(QString()).split(u' ');
      if (d.size() != 4 || d[3] != QLatin1String("1")) s.problem = QStringLiteral("the script's exchanges failed");
      s.wallS = d.value(2).toDouble() * 1e-9;
      finish(s);
      return s;
    };
    sim_.resetTransmitter();
    run.read = repeated(repeat, [&] { return one(QStringLiteral("read"), model.read); });
    run.reset = repeated(repeat, [&] { return one(QStringLiteral("reset"), model.reset); });
    run.match = repeated(repeat, [&] { return one(QStringLiteral("match"), model.match); });
    run.verify = repeated(repeat, [&] { return one(QStringLiteral("verify"), model.verify); });
    child.stop();
    return run;
  }

  int readings() const { return opt_.quick ? 5 : 50; }

 private:
  template <class F>
  Sample repeated(int n, F one) {
    std::vector<Sample> runs;
    for (int i = 0; i < n; ++i) runs.push_back(one());
    return median(runs);
  }

  void prepare(const QString& name, double fullScale) {
    // The match's row 0 asks for 20 % of the full scale; the rig gives it.
    if (name == QLatin1String("match") || name == QLatin1String("verify")) sim_.setFlow(0.2 * fullScale);
    QThread::msleep(20);  // the previous exchange's last characters settle
    sim_.clearLog();
    sim_.clearLateness();
  }

  void finish(Sample& s) {
    QThread::msleep(20);  // the simulator logs what it read a moment later
    s.late7K4 = sim_.lateness(Instr::Transmitter);
    s.late9M2 = sim_.lateness(Instr::Meter);
  }

  Sample operation(Child& child, const Display& display, const QString& name) {
    Sample s;
    prepare(name, lastFullScale_);
    const qint64 pid = child.pid();
    const double cpu0 = processCpuSeconds(pid).value_or(0);
    const double server0 = display.serverPid ? processCpuSeconds(display.serverPid).value_or(0) : 0;
    child.send(name);
    const std::optional<QString> done = child.line();
    s.cpuS = processCpuSeconds(pid).value_or(0) - cpu0;
    if (display.serverPid) s.serverCpuS = processCpuSeconds(display.serverPid).value_or(0) - server0;
    if (!done || !done->startsWith(QLatin1String("done"))) {
      s.problem = QStringLiteral("no answer to \"%1\"").arg(name);
      return s;
    }
    const auto f = fields(*done);
    const auto get = [&](const char* k) {
      const auto it = f.find(QString::fromLatin1(k));
      return it == f.end() ? QString() : it->second;
    };
    s.wallS = get("wall_ns").toDouble() * 1e-9;
    const QStringList tx = get("tx").split(u','), meter = get("meter").split(u',');
    s.txExchanges = tx.value(0).toLongLong();
    s.txChars = tx.value(1).toLongLong() + tx.value(2).toLongLong();
    s.meterExchanges = meter.value(0).toLongLong();
    s.meterChars = meter.value(1).toLongLong() + meter.value(2).toLongLong();
    s.fullScale = get("full_scale").toDouble();
    s.xbits0 = get("xbits0");
    s.boxes = get("boxes").split(u',', Qt::SkipEmptyParts);
    s.exchanges = get("exchanges").split(u' ', Qt::SkipEmptyParts);
    const QStringList store = get("store").split(u',');
    s.stored = store.value(0).toInt();
    s.storeMedianMs = store.value(1).toDouble() * 1e-6;
    s.storeP99Ms = store.value(2).toDouble() * 1e-6;
    const QStringList commit = get("commit").split(u',');
    s.committed = commit.value(0).toInt();
    s.commitMedianMs = commit.value(1).toDouble() * 1e-6;
    s.commitP99Ms = commit.value(2).toDouble() * 1e-6;
    const QStringList outside = get("outside").split(u',');
    s.beforeS = outside.value(0).toDouble() * 1e-9;
    s.afterS = outside.value(1).toDouble() * 1e-9;
    const QStringList gaps = get("gaps").split(u',');
    s.gaps = gaps.value(0).toInt();
    s.gapMedianMs = gaps.value(1).toDouble() * 1e-6;
    s.gapP99Ms = gaps.value(2).toDouble() * 1e-6;
    const QStringList wait = get("wait").split(u',');
    s.waitS = wait.value(0).toDouble() * 1e-9;
    s.waitCpuS = wait.value(1).toDouble() * 1e-9;
    const QStringList window = get("window").split(u',');
    if (window.size() == 4) {
      s.windowHoldMs = window[0].toDouble() * 1e-6;
      s.windowEvents = window[1].toLongLong();
      s.windowHoldMedianMs = window[2].toDouble() * 1e-6;
      s.windowHoldP99Ms = window[3].toDouble() * 1e-6;
      s.windowLongest = get("window_longest");
    }
    const QStringList tail = get("tail").split(u',');
    s.tailS = tail.value(0).toDouble() * 1e-9;
    s.tailChars = tail.value(1).toLongLong();
    if (get("record") == QLatin1String("failed")) s.problem = QStringLiteral("the record could not be written");
    finish(s);
    const QByteArray r7K4 = sim_.received(Instr::Transmitter), r9M2 = sim_.received(Instr::Meter);
    qint64 sent7K4 = 0, sent9M2 = 0;
    for (const QString& x : s.exchanges)
      (x.startsWith(u't') ? sent7K4 : sent9M2) += QByteArray::fromHex(x.section(u':', 1, 1).toLatin1()).size();
    if (r7K4.size() != sent7K4 || r9M2.size() != sent9M2)
      s.problem = QStringLiteral("the simulator received %1 / %2 bytes, the program wrote %3 / %4")
                      .arg(r7K4.size())
                      .arg(r9M2.size())
                      .arg(sent7K4)
                      .arg(sent9M2);
    return s;
  }

  void runOperations(Child& child, const Display& display, int repeat, ProgramRun& run) {
    const auto tab = [&](const QString& title) {
      child.send(QStringLiteral("tab ") + title);
      child.line();
    };
    const auto check = [](Sample s, qint64 exchanges, const QStringList& boxes) {
      if (s.problem.isEmpty() && s.txExchanges + s.meterExchanges != exchanges)
        s.problem = QStringLiteral("%1 exchanges instead of %2").arg(s.txExchanges + s.meterExchanges).arg(exchanges);
      if (s.problem.isEmpty()) s.problem = expectBoxes(s, boxes);
      return s;
    };
    sim_.resetTransmitter();
    tab(QStringLiteral("7K4 Settings"));
    run.read = repeated(repeat, [&] { return check(operation(child, display, QStringLiteral("read")), 30, {}); });
    lastFullScale_ = run.read.fullScale;
    run.reset = repeated(repeat, [&] {
      // Twenty writes, save and commit, then each register read back.
      return check(operation(child, display, QStringLiteral("reset")), 42, {QStringLiteral("CONFIRM!")});
    });
    tab(QStringLiteral("Match Flow"));
    run.match = repeated(repeat, [&] {
      Sample s = operation(child, display, QStringLiteral("match"));
      if (s.problem.isEmpty() && s.meterExchanges != readings())
        s.problem = QStringLiteral("%1 readings instead of %2").arg(s.meterExchanges).arg(readings());
      if (s.problem.isEmpty()) s.problem = expectBoxes(s, {QStringLiteral("SET FLOW")});
      if (s.problem.isEmpty() && s.xbits0.startsWith(u'-')) s.problem = QStringLiteral("the point was not accepted");
      return s;
    });
    child.send(QStringLiteral("settle"));
    child.line();
    // The point just matched, verified: its readings and nothing else (the
    // table is known from the match's read-back).
    tab(QStringLiteral("Verify"));
    run.verify = repeated(repeat, [&] {
      Sample s = operation(child, display, QStringLiteral("verify"));
      if (s.problem.isEmpty() && (s.meterExchanges != readings() || s.txExchanges != readings()))
        s.problem = QStringLiteral("%1 and %2 exchanges instead of %3 readings")
                        .arg(s.meterExchanges)
                        .arg(s.txExchanges)
                        .arg(readings());
      if (s.problem.isEmpty()) s.problem = expectBoxes(s, {QStringLiteral("SET FLOW")});
      return s;
    });
    child.send(QStringLiteral("settle"));
    child.line();
    sim_.setSilent(Instr::Transmitter, true);
    run.silent = operation(child, display, QStringLiteral("silent"));
    sim_.setSilent(Instr::Transmitter, false);
    if (run.silent.boxes != QStringList{QStringLiteral("7K4 Quernvale")})
      run.silent.problem = QStringLiteral("the silent wait ended without the not-responding message");
  }

  Simulator& sim_;
  const Options& opt_;
  double lastFullScale_ = 0;
};

std::optional<Options> parse(int argc, char** argv) {
  Options opt;
  int repeat = 0;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--quick")
      opt.quick = true;
    else if (a == "--no-xvfb")
      opt.xvfb = false;
    else if (a == "--reading-options")
      opt.readingOptionsOnly = true;
    else if (a == "--work-order")
      opt.workOrderOnly = true;
    else if (a == "--record-chain")
      opt.chainOnly = true;
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::max(1, QByteArray(argv[++i]).toInt());
    else if (a == "--variant" && i + 1 < argc)
      opt.variants << QString::fromLocal8Bit(argv[++i]);
    else if (a == "--output" && i + 1 < argc)
      opt.output = QString::fromLocal8Bit(argv[++i]);
    else
      return std::nullopt;
  }
  opt.repeat = repeat > 0 ? repeat : opt.quick ? 1 : 3;
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "usage: vkr-bench [--quick] [--repeat N] [--variant NAME]... [--no-xvfb] [--reading-options] [--work-order] [--record-chain] [--output FILE]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  Options opt = *parsed;
  if (opt.readingOptionsOnly) {
    std::fputs(qPrintable(readingOptionsReport(opt.quick)), stdout);
    return 0;
  }
  if (opt.workOrderOnly) {
    std::fputs(qPrintable(workOrderReport(opt.quick)), stdout);
    return 0;
  }
  if (opt.chainOnly) {
    std::fputs(qPrintable(chainCostReport(opt.quick)), stdout);
    return 0;
  }
  if (opt.output.isEmpty())
    opt.output = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vkr-bench-figures.md"));

  std::vector<Variant> variants;
  for (const Variant& v : programVariants())
    if (opt.variants.isEmpty() ? v.byDefault : opt.variants.contains(v.name)) variants.push_back(v);
  if (variants.empty()) {
    std::fprintf(stderr, "vkr-bench: no such variant\n");
    return 2;
  }
  // The lab database's server, for the variant that sends to one.
  std::unique_ptr<PgServer> labServer;
  for (auto v = variants.begin(); v != variants.end(); ++v) {
    if (v->name != kLabVariant) continue;
    labServer = std::make_unique<PgServer>();
    const QString labWhy = labServer->ok() ? labServer->makeSchema() : labServer->skipReason + labServer->error;
    if (!labWhy.isEmpty()) {
      progress(QStringLiteral("no lab database (%1): the variant \"%2\" is left out").arg(labWhy, kLabVariant));
      variants.erase(v);
      break;
    }
    v->env << "VKR7K4_RECORD_DB=" + labServer->uri().toLocal8Bit()
           << "PGPASSFILE=" + QFile::encodeName(labServer->passFile());
    break;
  }

  sim::SimulatorOptions simOptions;
  simOptions.pacing = true;
  // Characters on time also where an idle processor wakes slowly: the
  // script's and the program's ratios are then theirs, not the simulator's.
  simOptions.busyWaitUs = 300;
  Simulator sim(simOptions);
  QString why;
  if (!sim.start(&why)) {
    std::fprintf(stderr, "vkr-bench: the simulator did not start: %s\n", qPrintable(why));
    return 1;
  }

  std::vector<Display> displays;
  XServer x;
  QString xWhy;
  if (opt.xvfb && x.start(&xWhy))
    displays.push_back({QStringLiteral("Xvfb"), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display().toLatin1()}, x.pid()});
  else if (opt.xvfb)
    progress(QStringLiteral("no X server (%1): offscreen only").arg(xWhy));
  displays.push_back({QStringLiteral("offscreen"), {"QT_QPA_PLATFORM=offscreen"}, 0});

  Bench bench(sim, opt);
  Report report;
  report.readings = bench.readings();
  report.repeat = opt.repeat;
  for (const Variant& v : variants)
    for (const Display& d : displays) {
      progress(QStringLiteral("%1 on %2...").arg(v.name, d.name));
      report.program.push_back({v.name, d.name, bench.runProgram(d, v, opt.repeat)});
    }
  progress(QStringLiteral("spin-polling baseline (offscreen)..."));
  const Variant spin{QStringLiteral("spin"), {QStringLiteral("--spin")}, {}};
  report.spin = bench.runProgram(displays.back(), spin, 1);
  progress(QStringLiteral("plain pyserial script..."));
  report.script = bench.runScript(report.program.front().run, opt.repeat);
  progress(QStringLiteral("the reading options, in process..."));
  const QString readingOptions = readingOptionsReport(opt.quick);
  progress(QStringLiteral("the whole work order, in process..."));
  const QString workOrderFigures = workOrderReport(opt.quick);
  report.load = loadAverage();
  sim.stop();
  QString text;
  const int status = report.print(&text);
  text += trafficCostReport() + u'\n';
  text += chainCostReport(opt.quick);
  text += readingOptions;
  text += workOrderFigures;
  std::fputs(qPrintable(text), stdout);
  std::fflush(stdout);
  QFile figures(opt.output);
  if (figures.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) && figures.write(text.toUtf8()) >= 0 &&
      figures.flush())
    progress(QStringLiteral("figures written to %1").arg(QFileInfo(opt.output).absoluteFilePath()));
  else
    progress(QStringLiteral("the figures could not be written to %1: %2").arg(opt.output, figures.errorString()));
  return status;
}
