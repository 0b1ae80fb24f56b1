#pragma once
// One pseudo-terminal as an instrument's end of a serial cable. The
// simulator keeps only the master; the slave (/dev/pts/N) is the host's.
// Nothing of ours holds the slave open, so the master tells whether a host
// has it open: while none does, poll() reports a hang-up and read() fails
// with EIO, and a host that closes and opens again gets a fresh line.

#include <QString>
#include <QtGlobal>

namespace sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort() { close(); }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // A new pty, raw on both sides (a fresh one echoes and turns CR into
  // CR LF), master non-blocking.
  bool open(QString* error = nullptr);
  // Closes the master: the slave device goes away and a host holding it
  // reads end-of-file or EIO from then on, as from a pulled cable.
  void close();

  bool isOpen() const { return master_ >= 0; }
  int masterFd() const { return master_; }
  QString slavePath() const { return slavePath_; }

  // Whether some process has the slave open (no hang-up on the master).
  bool hostPresent() const;

  enum class ReadResult { Data, Nothing, HostGone };
  // Reads what is waiting, at most maxLen bytes, into buf; count in *got.
  ReadResult read(char* buf, qint64 maxLen, qint64* got);
  // Bytes written; 0 when the host's input is full for now; -1 on error.
  qint64 write(const char* data, qint64 len);

  // After a host left: throws away what it did not read (a closed serial
  // port loses what arrives) and puts the raw mode back in case the host
  // left other settings behind.
  void resetForNextHost();

 private:
  int master_ = -1;
  QString slavePath_;
};

}  // namespace sim
