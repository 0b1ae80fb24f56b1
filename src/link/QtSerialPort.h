#pragma once
// ISerialPort over QSerialPort.

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>
#include <functional>

#include "link/SerialPort.h"

namespace comms {

class QtSerialPort final : public ISerialPort {
  Q_OBJECT
 public:
  // Without one, COMn is found by DevicePathForComPort over the per-user store.
  using PathResolver = std::function<QString(int comPort)>;
  explicit QtSerialPort(PathResolver resolver = {}, QObject* parent = nullptr);
  ~QtSerialPort() override;

  bool setCommPort(int n) override;
  int CommPort() const override { return commPort_; }
  bool setSettings(const QString& settings) override;
  bool setInputLen(int n) override;
  bool setRThreshold(int n) override;
  bool setPortOpen(bool open) override;
  bool PortOpen() const override;
  bool setOutput(const QString& text) override;
  std::optional<QString> Input() override;
  qint64 charactersWaiting() const override;
  QString errorString() const override { return error_; }
  void releaseHeldInput() override;
  void lineAwaited(qint64 withinNs) override;
  void transactionEnds(int linesDone, bool timedOut) override;
  bool deviceLost() const override { return lost_ && !PortOpen(); }

  // Whether the port wakes a waiting reader once a line (see QtSerialPort.cpp).
  bool linesAtOnce() const { return trusted_; }

  // The device that COMn was resolved to at the last open.
  QString devicePath() const override { return path_; }

 private:
  bool fail(const QString& why);
  bool applyLineSettings();
  void closeNow();
  void onError(QSerialPort::SerialPortError error);
  void onReadyRead();
  void setLineMode(bool on);
  void restartRelease();
  void refuseLineMode();
  bool heldTooLong(qint64 newest);

  PathResolver resolver_;
  QSerialPort port_;
  int commPort_ = 1;
  qint32 baud_ = 9600;
  QSerialPort::Parity parity_ = QSerialPort::NoParity;
  QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
  QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
  int inputLen_ = 0;
  QString path_;
  QString heldPath_;  // canonical path registered as held by this process
  QString error_;
  bool closePending_ = false;
  bool lost_ = false;  // closed because the device went away

  // Line-at-a-time delivery, and what earns it: characters that have come
  // no faster than the baud rate allows.
  bool lineMode_ = false;          // the discipline holds lines now
  bool trusted_ = false;           // earned: lines are held while a waiter awaits one
  bool awaited_ = false;           // a waiter awaits a line (see lineAwaited)
  bool lineModeRefused_ = false;  // they once came faster: never again
  bool releasing_ = false;        // taking in what the line discipline held
  qint64 pacedChars_ = 0;
  qint64 buffered_ = 0;  // what the buffer held after the last look
  qint64 lastArrivalNs_ = 0, lastWriteNs_ = 0;
  QElapsedTimer clock_;
  QTimer release_;  // held-back characters come out at least this often
  bool waiterLooks_ = false;  // a waiter's own deadline stands in for release_
  QTimer quiet_;              // back to a character at a time after a transaction
};

}  // namespace comms
