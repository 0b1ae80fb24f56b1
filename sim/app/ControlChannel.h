#pragma once
// Where control commands come from: standard input (answered on standard
// output) and a Unix socket (answered on the same connection), one command
// a line, as ControlCommands defines them.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace sim {

class Simulator;

class ControlChannel : public QObject {
  Q_OBJECT
 public:
  explicit ControlChannel(Simulator& sim, QObject* parent = nullptr);
  ~ControlChannel() override;

  // Reads commands from standard input until it ends.
  void readStandardInput();
  // Listens on a Unix socket at path (a stale socket file is replaced).
  bool listen(const QString& path, QString* error = nullptr);

 signals:
  void quitRequested();

 private:
  QByteArray answer(const QByteArray& line);
  void onStdin();
  void onConnection();

  Simulator& sim_;
  QSocketNotifier* stdinNotifier_ = nullptr;
  QByteArray stdinPending_;
  QLocalServer* server_ = nullptr;
  QString socketPath_;
};

}  // namespace sim
