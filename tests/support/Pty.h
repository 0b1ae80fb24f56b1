#pragma once
// A raw pseudo-terminal pair for tests: the test holds the master and plays
// the far end; the program opens the slave by its path.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

struct Pty {
  int master = -1;
  int slave = -1;
  QString path;

  Pty() {
    char name[256];
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) == 0) path = QString::fromLocal8Bit(name);
    if (master >= 0) fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Everything the program has written so far.
  QByteArray readAll() {
    QByteArray got;
    char buf[256];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) got.append(buf, n);
    return got;
  }
  bool write(const QByteArray& b) { return ::write(master, b.constData(), b.size()) == b.size(); }
};
