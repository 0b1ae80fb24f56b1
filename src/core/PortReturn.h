#pragma once
// A port whose device went away (a USB adapter that dropped out, a pulled
// cable) comes back by itself: while no operation runs, it is opened again
// on the same COMn (so the same path, or the same /dev/serial/by-id link)
// as soon as the device is there. During an operation it is never reopened
// behind the operation's back; it is tried again once the operation ended.

#include <QObject>
#include <QTimer>
#include <functional>

namespace comms {
class ISerialPort;
}  // namespace comms

namespace core {

class PortReturn : public QObject {
  Q_OBJECT
 public:
  // `busy`: whether an operation runs now.
  PortReturn(comms::ISerialPort& port, std::function<bool()> busy, QObject* parent = nullptr);

  static constexpr int kTryEveryMs = 500;

 signals:
  // The port's device went away; `why` is the port's own reason.
  void lost(const QString& why);
  // The port is open again: on its own (`reopened`), or because it was
  // chosen again.
  void back(bool reopened);

 private:
  void noticed();
  void tryAgain();

  comms::ISerialPort& port_;
  std::function<bool()> busy_;
  QTimer timer_;
  bool watching_ = false;
};

}  // namespace core
