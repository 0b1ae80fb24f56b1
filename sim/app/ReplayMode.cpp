/*
 * Plays a recorded traffic file back on two lines, one per instrument, and runs the event loop
 * until something ends it. The recording is split into a script for each instrument, each script
 * gets a ReplayLine, and the signals of these lines drive the messages and the exit status.
 * Messages go to stderr, which leaves stdout to the settings printed for o.env. The result is 1
 * when setup fails, 3 when a line reports a departure, otherwise the loop's own code.
 */
#include "sim/app/ReplayMode.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include "link/TrafficFile.h"
#include "sim/core/PortLinks.h"
#include "sim/core/ReplayLine.h"
#include "sim/core/Simulator.h"

namespace sim {

namespace {

void say(const QString& text) {
  std::fprintf(stderr, "vkr-sim: replay: %s\n", qPrintable(text));
  std::fflush(stderr);
}

}  // namespace

int runReplay(const ReplayOptions& o) {
  comms::traffic::FileHeader header;
  std::vector<comms::traffic::Entry> entries;
  QString why;
  if (!comms::traffic::readFile(o.file, &header, &entries, &why)) {
    say(why);
    return 1;
  }
  ReplayScript script = buildReplayScript(entries);
  if (script.transmitter.empty() && script.meter.empty()) {
    say(QStringLiteral("%1 holds no traffic").arg(o.file));
    return 1;
  }
  if (header.droppedBytes > 0)
    say(QStringLiteral("the recording lost %1 bytes to its bound; its start is not there").arg(header.droppedBytes));

  struct Played {
    Instr instr;
    int com;
    std::unique_ptr<ReplayLine> line;
    QString link;
  };
  // Index 0 must stay the transmitter, as the summary further down reads the request counts by
  // position. The signal handlers keep references to these elements, so the array has to outlive
  // the event loop.
  Played played[2] = {
      {Instr::Transmitter,
       o.transmitterCom,
       std::make_unique<ReplayLine>(Instr::Transmitter, script.transmitter, Simulator::kTransmitterBaud, o.pacing),
       {}},
      {Instr::Meter,
       o.meterCom,
       std::make_unique<ReplayLine>(Instr::Meter, script.meter, Simulator::kMeterBaud, o.pacing),
       {}}};
  int status = 0;
  int finished = 0;
  for (Played& p : played) {
    if (!p.line->plug(&why)) {
      say(why);
      return 1;
    }
    QObject::connect(p.line.get(), &ReplayLine::departed, [&status](const QString& report) {
      say(report);
      say(QStringLiteral("ended"));
      status = 3;
      QCoreApplication::exit(3);
    });
    QObject::connect(p.line.get(), &ReplayLine::finishedAll, [&finished, &p] {
      say(QStringLiteral("%1: all %2 requests answered as recorded").arg(instrName(p.instr)).arg(p.line->requests()));
      // Only a message: the loop goes on after both lines are done, so they stay open until
      // something quits.
      if (++finished == 2) say(QStringLiteral("complete"));
    });
    QString path = p.line->slavePath();
    if (!o.linkDir.isEmpty()) {
      p.link = QDir(o.linkDir).filePath(QStringLiteral("COM%1").arg(p.com));
      if (!QDir().mkpath(o.linkDir) || !pointLink(p.link, path, &why)) {
        say(why);
        return 1;
      }
      path = p.link;
    }
    std::fprintf(stderr, "vkr-sim: %s on %s\n", qPrintable(instrName(p.instr)), qPrintable(path));
    // With com 3 and linkDir /tmp/v this prints VKR7K4_COM3=/tmp/v/COM3; without a linkDir the
    // value is the slave path itself.
    if (o.env) std::printf("VKR7K4_COM%d=%s\n", p.com, qPrintable(path));
  }
  // Stdout into a pipe is block-buffered, so without this a waiting reader would not get the
  // settings while exec() runs.
  std::fflush(stdout);
  say(QStringLiteral("%1: %2 requests to the VKR7K4, %3 to the VKR9M2")
          .arg(o.file)
          .arg(played[0].line->requests())
          .arg(played[1].line->requests()));

  // "quit" on standard input ends it too.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  input.setEnabled(o.readStdin);
  QObject::connect(&input, &QSocketNotifier::activated, [&input] {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0)
      input.setEnabled(false);
    else if (QByteArray(buf, int(n)).contains("quit"))
      QCoreApplication::quit();
  });
  const int rc = QCoreApplication::exec();
  for (Played& p : played)
    if (!p.link.isEmpty()) removeLink(p.link);
  return status ? status : rc;
}

}  // namespace sim
