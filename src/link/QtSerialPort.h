#pragma once
// ISerialPort over QSerialPort.

#include <QSerialPort>
#include <functional>

#include "link/PortMap.h"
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
  void gatherArrived() override;
  QString errorString() const override { return error_; }
  bool deviceLost() const override { return lost_ && !PortOpen(); }

  // The device that COMn was resolved to at the last open: its stable name
  // where the system offers one (link/PortMap.h).
  QString devicePath() const override { return path_; }
  // Where the stable names are looked for (a test's own folder).
  void setStableNamesFolder(const QString& folder) { stableNames_ = folder; }

 private:
  bool fail(const QString& why);
  // Why the device does not open here, naming who holds it where the
  // system tells.
  QString inUse() const;
  bool applyLineSettings();
  void closeNow();
  void onError(QSerialPort::SerialPortError error);

  PathResolver resolver_;
  QSerialPort port_;
  int commPort_ = 1;
  qint32 baud_ = 9600;
  QSerialPort::Parity parity_ = QSerialPort::NoParity;
  QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
  QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
  int inputLen_ = 0;
  QString path_;
  QString stableNames_ = kStableNamesFolder;
  QString heldPath_;  // canonical path registered as held by this process
  QString error_;
  bool closePending_ = false;
  bool lost_ = false;  // closed because the device went away
};

}  // namespace comms
