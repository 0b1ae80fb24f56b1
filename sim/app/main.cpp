// vkr-sim: the VKR7K4 transmitter and the VKR9M2 reference meter on two
// pseudo-terminals, for the technician without hardware, the tests and the
// benchmark. See `vkr-sim --help`; commands: `help` on standard input.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/Version.h"
#include "sim/app/ControlChannel.h"
#include "sim/app/QuitOnSignal.h"
#include "sim/app/ReceiveLogger.h"
#include "sim/app/ReplayMode.h"
#include "sim/core/Simulator.h"
#include "sim/rig/RigWindow.h"

using namespace sim;

namespace {

// Looks at the raw arguments because the kind of application object must be settled before the
// parser runs: p.process() needs that object. Only the exact word --rig counts. The scan starts at
// 1 to skip the program's own name.
bool wantsWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--rig") == 0) return true;
  return false;
}

// Gives back 1, the exit status, so that main can report and leave in one statement. Standard
// output stays free for the --env lines.
int fail(const QString& why) {
  std::fprintf(stderr, "vkr-sim: %s\n", qPrintable(why));
  return 1;
}

}  // namespace

// Checks all options first, then either hands over to runReplay or sets up simulator, logger,
// control channel and window in that order and runs the event loop. The application object is
// created first and so destroyed last.
int main(int argc, char** argv) {
  // The window needs a GUI application; headless a core one is enough.
  std::unique_ptr<QCoreApplication> app = wantsWindow(argc, argv) ? std::make_unique<QApplication>(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
  // Name and version must be set before p.process(), which prints the version for --version and
  // exits.
  QCoreApplication::setApplicationName(QStringLiteral("vkr-sim"));
  QCoreApplication::setApplicationVersion(
      common::versionText());

  QCommandLineParser p;
  p.setApplicationDescription(
      QStringLiteral("Plays the VKR7K4 transmitter (2400 baud) and the VKR9M2 reference meter (9600 baud) on two "
                     "pseudo-terminals. Point VKR7K4_COM1 / VKR7K4_COM2 at them (see --env); with --link-dir use the "
                     "links, which stay valid when a port is unplugged and plugged back. Commands are read from "
                     "standard input (type help) and from --control."));
  p.addHelpOption();
  p.addVersionOption();
  const QCommandLineOption noPacing(QStringLiteral("no-pacing"),
                                    QStringLiteral("Send characters at once instead of at the baud rate."));
  const QCommandLineOption turnaround(QStringLiteral("turnaround"),
                                      QStringLiteral("Milliseconds from a request to its reply."), QStringLiteral("ms"),
                                      QStringLiteral("0"));
  const QCommandLineOption linkDir(QStringLiteral("link-dir"),
                                   QStringLiteral("Make the symlinks COM<n> in this folder."), QStringLiteral("dir"));
  const QCommandLineOption env(
      QStringLiteral("env"),
      QStringLiteral("Print VKR7K4_COM<n>=<path> lines on standard output once the ports are up."));
  const QCommandLineOption control(QStringLiteral("control"), QStringLiteral("Take commands on this Unix socket too."),
                                   QStringLiteral("socket"));
  const QCommandLineOption noStdin(QStringLiteral("no-stdin"),
                                   QStringLiteral("Do not read commands from standard input."));
  const QCommandLineOption rig(QStringLiteral("rig"), QStringLiteral("Show the flow rig window."));
  const QCommandLineOption log(QStringLiteral("log"),
                               QStringLiteral("Log received bytes to this file (- for standard error, the default)."),
                               QStringLiteral("file"), QStringLiteral("-"));
  const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Log nothing."));
  const QCommandLineOption flow(QStringLiteral("flow"), QStringLiteral("The rig's flow at start, in display units."),
                                QStringLiteral("value"), QStringLiteral("0"));
  const QCommandLineOption noise(QStringLiteral("noise"), QStringLiteral("Noise amplitude of every reading."),
                                 QStringLiteral("value"), QStringLiteral("0"));
  const QCommandLineOption settle(QStringLiteral("settle"),
                                  QStringLiteral("Time constant of the flow after a change, in seconds."),
                                  QStringLiteral("seconds"), QStringLiteral("0"));
  const QCommandLineOption drift(QStringLiteral("drift"),
                                 QStringLiteral("Display units per second the flow creeps by after a change."),
                                 QStringLiteral("value"), QStringLiteral("0"));
  const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the noise and garbage."),
                                QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption com7k4(QStringLiteral("com7k4"),
                                  QStringLiteral("COM number of the transmitter (default 1)."), QStringLiteral("n"),
                                  QStringLiteral("1"));
  const QCommandLineOption com9m2(QStringLiteral("com9m2"), QStringLiteral("COM number of the meter (default 2)."),
                                  QStringLiteral("n"), QStringLiteral("2"));
  const QCommandLineOption replay(
      QStringLiteral("replay"),
      QStringLiteral("Play both instruments from a recorded session's traffic (vkr7k4-flowmatch --export-traffic): "
                     "each request is answered as recorded; one that departs from the recording ends the replay."),
      QStringLiteral("file"));
  p.addOptions(
      {noPacing, turnaround, linkDir, env, control, noStdin, rig, log, quiet, flow, noise, settle, drift, seed, com7k4,
                 com9m2});
  p.addOption(replay);
  // Ends the program by itself after --help, --version or an option it does not know, so the code
  // below sees known options only. Their values are still plain text and get checked next.
  p.process(*app);
  if (!p.positionalArguments().isEmpty())
    return fail(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));

  // Reads an option's value as a number from lo to hi, both ends included. 60001 for --turnaround
  // converts well but fails the upper bound, and nan fails because no comparison with it is true.
  // *out is written even when the result is false, so use it only after true.
  const auto number = [&](const QCommandLineOption& o, double lo, double hi, double* out) {
    bool ok = false;
    *out = p.value(o).toDouble(&ok);
    return ok && *out >= lo && *out <= hi;
  };
  double turnaroundMs, flow0, noise0, settle0, drift0, seedValue, comT, comM;
  if (!number(turnaround, 0, 60000, &turnaroundMs)) return fail(QStringLiteral("--turnaround takes 0..60000 ms"));
  if (!number(flow, -1e9, 1e9, &flow0)) return fail(QStringLiteral("--flow takes a number"));
  if (!number(noise, 0, 1e9, &noise0)) return fail(QStringLiteral("--noise takes a number of 0 or more"));
  if (!number(settle, 0, 3600, &settle0)) return fail(QStringLiteral("--settle takes 0..3600 s"));
  if (!number(drift, -1e9, 1e9, &drift0)) return fail(QStringLiteral("--drift takes a number"));
  // 4294967295 is the largest quint32, so the cast to quint32 further down cannot overflow.
  if (!number(seed, 0, 4294967295.0, &seedValue)) return fail(QStringLiteral("--seed takes a whole number"));
  // The short circuit matters: comM is filled by the second call and compared only if both calls
  // succeeded. The comparison is made on the ints used later, so 2 and 2.5 count as the same port
  // and are refused.
  if (!number(com7k4, 1, 255, &comT) || !number(com9m2, 1, 255, &comM) || int(comT) == int(comM))
    return fail(QStringLiteral("--com7k4 and --com9m2 take two different numbers 1..255"));

  quitOnTerminationSignals();
  // Filled by position, in the order of ReplayOptions' fields: swapping two fields of the same
  // type there would swap their values here without a compiler error. The --no-... options are
  // negated to fit the positive fields. --flow, --seed and the like are checked by now but play no
  // part in a replay.
  if (p.isSet(replay))
    return runReplay({p.value(replay), p.value(linkDir), p.isSet(env), !p.isSet(noPacing), !p.isSet(noStdin),
                      int(comT), int(comM)});

  SimulatorOptions options;
  options.pacing = !p.isSet(noPacing);
  options.turnaroundMs = int(turnaroundMs);
  options.linkDir = p.value(linkDir);
  options.seed = quint32(seedValue);
  options.transmitterCom = int(comT);
  options.meterCom = int(comM);

  // Declared before the logger, channel and window, which are all handed this object, so it is
  // destroyed after them.
  Simulator sim(options);
  sim.setFlow(flow0);
  sim.setNoise(noise0);
  sim.rig().setTimeConstant(settle0);
  sim.rig().setDrift(drift0);

  // Declared outside the if so that it lasts as long as the event loop. It is attached before
  // sim.start(), to be in place for the first bytes received. With --quiet the log file is not
  // even opened.
  ReceiveLogger logger;
  if (!p.isSet(quiet)) {
    QString why;
    if (!logger.open(p.value(log), &why)) return fail(why);
    logger.attach(sim);
  }

  QString why;
  if (!sim.start(&why)) return fail(why);

  ControlChannel channel(sim);
  // The channel only signals the wish to quit; ending the event loop here lets the cleanup after
  // exec() run.
  QObject::connect(&channel, &ControlChannel::quitRequested, app.get(), &QCoreApplication::quit);
  if (p.isSet(control) && !channel.listen(p.value(control), &why)) return fail(why);
  if (!p.isSet(noStdin)) channel.readStandardInput();

  for (Instr instr : {Instr::Transmitter, Instr::Meter})
    std::fprintf(stderr, "vkr-sim: %s on %s\n", qPrintable(instrName(instr)), qPrintable(sim.hostPath(instr)));
  if (p.isSet(env)) {
    for (const QString& line : sim.envLines()) std::printf("%s\n", qPrintable(line));
    // Standard output to a pipe is buffered in blocks, so without the flush a program waiting for
    // these lines might not see them while the event loop runs.
    std::fflush(stdout);
  }

  std::unique_ptr<RigWindow> window;
  if (p.isSet(rig)) {
    window = std::make_unique<RigWindow>(sim);
    window->show();
  }
  const int rc = app->exec();
  // The window was built on the simulator, so it goes before the simulator is stopped, and while
  // the application object still exists.
  window.reset();
  sim.stop();
  return rc;
}
