#pragma once
// The socket of the link's connection to the lab server, shared with the
// thread that watches the link: an exchange that gets no answer within the
// time allowed is cut off from there (its socket shut down), so that the
// link's thread gets an error at once rather than waiting on a server that
// is gone or stopped, whose computer may still acknowledge every packet.

#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace record::lab {

class LineCutter {
 public:
  // The connection's socket, or -1 once it is closed (before the close).
  void set(int socket) {
    std::lock_guard<std::mutex> hold(m_);
    socket_ = socket;
  }
  // Shuts the socket down: the exchange on it fails. False without one.
  bool cut() {
    std::lock_guard<std::mutex> hold(m_);
    if (socket_ < 0) return false;
#ifdef Q_OS_UNIX
    ::shutdown(socket_, SHUT_RDWR);
#endif
    return true;
  }

 private:
  std::mutex m_;
  int socket_ = -1;
};

}  // namespace record::lab
