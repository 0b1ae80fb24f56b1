// The program's window closed while an exchange waits, in a process of its
// own: tst_concurrency_e2e runs it and judges how it ends. It starts the
// operation named by its argument (read, preset, reset, zero, match) on the
// real window against the in-process simulator, lets the instrument fall
// silent at one command and closes the window 100 ms after that command
// went out. It reports on stdout:
//   BOX <title>: <prompt>   every box the window asked for
//   CLOSING <n7K4> <n9M2>   the commands the window had written when it closed
//   RETURNED                the operation's click has returned
//   EXIT <n7K4> <n9M2>      the same once the event loop has ended
//   WINDOWS <n>             top-level windows still shown then
//   RECEIVED <7K4> <9M2>    what the instruments received, escaped
// and exits with the event loop's code.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "support/SimStation.h"

using sim::Instr;

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + u'\n'), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("read");

  // The operation, and the command (on its line, counted from 0) that is
  // left waiting.
  Op op = Op::ReadSettings;
  Instr instr = Instr::Transmitter;
  int at = 4;
  if (which == QLatin1String("preset"))
    op = Op::Preset;
  else if (which == QLatin1String("reset"))
    op = Op::Reset;
  else if (which == QLatin1String("zero"))
    op = Op::Zero, at = 0;
  else if (which == QLatin1String("match"))
    op = Op::Match, instr = Instr::Meter, at = 1;
  else if (which != QLatin1String("read"))
    return 2;

  auto s = std::make_unique<SimStation>();
  if (!s->started || !s->prepare()) {
    say(QStringLiteral("SETUP ") + s->error);
    return 3;
  }
  s->answer = [](const window::MessageBoxRequest& r) {
    say(QStringLiteral("BOX ") + r.title + QStringLiteral(": ") + r.prompt);
    return true;
  };
  const auto written = [&s] { return QStringLiteral("%1 %2").arg(s->port7K4.writes()).arg(s->port9M2.writes()); };

  HookedPort& port = s->port(instr);
  port.beforeWrite = [&](int i, const QString&) {
    if (i == at) s->sim.setSilent(instr, true);
  };
  port.afterWrite = [&](int i, const QString&) {
    if (i != at) return;
    QTimer::singleShot(100, s->w.get(), [&] {
      say(QStringLiteral("CLOSING ") + written());
      s->w->close();
    });
  };
  QTimer::singleShot(0, s->w.get(), [&] {
    s->run(op);
    say(QStringLiteral("RETURNED"));
  });

  const int code = app.exec();

  // A write still queued in the port would go out now.
  QEventLoop settle;
  QTimer::singleShot(100, &settle, &QEventLoop::quit);
  settle.exec();
  say(QStringLiteral("EXIT ") + written());
  int shown = 0;
  for (const QWidget* w : QApplication::topLevelWidgets()) shown += w->isVisible() ? 1 : 0;
  say(QStringLiteral("WINDOWS %1").arg(shown));
  say(QStringLiteral("RECEIVED ") + sim::escapeBytes(s->sim.received(Instr::Transmitter)) + u' ' +
      sim::escapeBytes(s->sim.received(Instr::Meter)));
  s.reset();
  return code;
}
