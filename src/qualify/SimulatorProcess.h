#pragma once
// The installed instrument simulator, vkr-sim, in a process of its own on
// two pseudo-terminals whose links are in a private folder: the rig a
// qualification runs its checks on. It is driven through its commands on
// standard input, each answered by its lines and "ok" or "error: ...".

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace qualify {

class SimulatorProcess {
 public:
  SimulatorProcess() = default;
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  // Starts `program` unpaced with its links COM1 (the transmitter) and COM2
  // (the meter) in `linkDir`; false with the reason.
  bool start(const QString& program, const QString& linkDir, QString* why);
  void stop();
  bool running() const { return process_.state() == QProcess::Running; }

  QString transmitterPath() const { return linkDir_ + QStringLiteral("/COM1"); }
  QString meterPath() const { return linkDir_ + QStringLiteral("/COM2"); }

  // Runs one command: its output lines, or nullopt (with the simulator's
  // complaint in lastError()) when it refused or did not answer.
  std::optional<QStringList> command(const QString& line);
  const QString& lastError() const { return error_; }

  // What each instrument received since the last clearLog, as its log
  // gives it.
  QByteArray received(bool transmitter);
  // The transmitter's registers: "nn value" by register; empty when not
  // answered.
  std::optional<QString> reg(int number);
  // The X bits at the rig's flow and the error the table it holds makes of
  // them there, % of full scale (from its status).
  struct Truth {
    int xBits = 0;
    std::optional<double> errorFs;
  };
  std::optional<Truth> truth();

 private:
  std::optional<QString> readLine(int timeoutMs);
  QProcess process_;
  QString linkDir_;
  QString error_;
};

}  // namespace qualify
