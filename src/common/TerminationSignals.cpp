#include "common/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace common {

#ifdef Q_OS_UNIX
namespace {

int g_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into a pipe, which the
// event loop reads.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}

}  // namespace
#endif

void onTerminationSignals(std::function<void()> handler) {
#ifdef Q_OS_UNIX
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
    char buf[16];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    handler();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
#else
  (void)handler;
#endif
}

}  // namespace common
