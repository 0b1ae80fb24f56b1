/*
 * Creates a pty pair, keeps the master and learns from it whether a host holds the other end.
 * open() closes its own slave descriptor, because holding it would hide the hang-up that
 * hostPresent() and read() rely on. read() and write() turn errno into the few outcomes a caller
 * acts on. After HostGone or -1 the caller runs resetForNextHost() and goes back to polling
 * hostPresent().
 */
#include "sim/core/PtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Without echo or CR/LF translation the bytes pass unchanged; VMIN 1 with VTIME 0 lets a blocking
// read return at the first byte.
void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

bool PtyPort::open(QString* error) {
  close();
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    if (error) *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  makeRaw(slave);
  makeRaw(master);
  // The device is its owner's alone, not also its terminal group's.
  ::fchmod(slave, 0600);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::close(slave);
  master_ = master;
  slavePath_ = QString::fromLocal8Bit(name);
  return true;
}

void PtyPort::close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyPort::hostPresent() const {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  // The zero timeout above only samples the state.
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

PtyPort::ReadResult PtyPort::read(char* buf, qint64 maxLen, qint64* got) {
  *got = 0;
  if (master_ < 0) return ReadResult::HostGone;
  for (;;) {
    const ssize_t n = ::read(master_, buf, size_t(maxLen));
    if (n > 0) {
      *got = n;
      return ReadResult::Data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::Nothing;
    return ReadResult::HostGone;  // EIO: no process has the slave open
  }
}

qint64 PtyPort::write(const char* data, qint64 len) {
  if (master_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::write(master_, data, size_t(len));
    // Can be less than len; the caller keeps the remainder.
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

void PtyPort::resetForNextHost() {
  if (master_ < 0) return;
  // The settings are reached through a briefly opened slave; O_NOCTTY keeps it from becoming our
  // controlling terminal.
  const QByteArray path = slavePath_.toLocal8Bit();
  const int slave = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;  // held exclusively by a new host already: leave it be
  ::tcflush(slave, TCIFLUSH);
  makeRaw(slave);
  ::close(slave);
}

}  // namespace sim
