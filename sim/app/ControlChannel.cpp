/*
 * Takes command lines from standard input or a local socket, runs them on the simulator and sends
 * the reply back the way the line came. Both routes meet in answer(). Standard input gathers
 * partial lines in stdinPending_, while a socket leaves them in its own read buffer; kMaxLine
 * bounds what either may leave unfinished. A quit command is only signalled here, and acting on it
 * is left to whoever connects to quitRequested.
 */
#include "sim/app/ControlChannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "sim/core/ControlCommands.h"
#include "sim/core/Simulator.h"

namespace sim {

namespace {
// A client that never sends a newline cannot make us hold more than this.
constexpr qsizetype kMaxLine = 4096;
}  // namespace

ControlChannel::ControlChannel(Simulator& sim, QObject* parent) : QObject(parent), sim_(sim) {}

ControlChannel::~ControlChannel() {
  if (server_) {
    server_->close();
    QLocalServer::removeServer(socketPath_);
  }
}

QByteArray ControlChannel::answer(const QByteArray& line) {
  const CommandResult r = runCommand(sim_, QString::fromUtf8(line));
  QByteArray out;
  for (const QString& l : r.lines) out += l.toUtf8() + '\n';
  // Queued, so the signal goes out from the event loop after the caller has written the reply; a
  // direct emit could start the shutdown first.
  if (r.quit) QMetaObject::invokeMethod(this, &ControlChannel::quitRequested, Qt::QueuedConnection);
  return out;
}

void ControlChannel::readStandardInput() {
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  stdinNotifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(stdinNotifier_, &QSocketNotifier::activated, this, &ControlChannel::onStdin);
}

void ControlChannel::onStdin() {
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // The descriptor is non-blocking, so the loop drains it and leaves on EAGAIN; a read broken
    // off by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // End of input (or a terminal we may not read from): go on without it.
      stdinNotifier_->setEnabled(false);
      break;
    }
    stdinPending_.append(buf, n);
  }
  qsizetype nl;
  while ((nl = stdinPending_.indexOf('\n')) >= 0) {
    const QByteArray out = answer(stdinPending_.left(nl));
    stdinPending_.remove(0, nl + 1);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
  }
  // Tested after the complete lines are taken out, so only an unfinished one counts: 5000 bytes
  // ending in a newline leave 0, while 4097 bytes without one are dropped.
  if (stdinPending_.size() > kMaxLine) stdinPending_.clear();
}

bool ControlChannel::listen(const QString& path, QString* error) {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    if (error) *error = QStringLiteral("control socket %1: %2").arg(path, server_->errorString());
    return false;
  }
  socketPath_ = path;
  connect(server_, &QLocalServer::newConnection, this, &ControlChannel::onConnection);
  return true;
}

void ControlChannel::onConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      while (s->canReadLine()) s->write(answer(s->readLine().trimmed()));
      if (s->bytesAvailable() > kMaxLine) s->abort();
    });
  }
}

}  // namespace sim
