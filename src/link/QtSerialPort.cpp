#include "link/QtSerialPort.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include "common/SettingsStore.h"
#include "link/PortHolders.h"
#include "link/PortMap.h"

#if defined(Q_OS_UNIX)
#include <sys/file.h>
#endif

namespace comms {

namespace {

// Devices this process holds open, by canonical path: Qt's own lock is keyed
// on the path string (a symlink and its target would both open) and root
// ignores TIOCEXCL, so the program keeps its own account.
QMutex heldMutex;
QSet<QString>& heldDevices() {
  static QSet<QString> held;
  return held;
}

QString canonical(const QString& path) {
  const QString c = QFileInfo(path).canonicalFilePath();
  return c.isEmpty() ? path : c;
}

// The operator's own mapping from the per-user store, read at each open.
QString mappedDevicePath(int n) {
  common::QSettingsStore settings;
  return DevicePathForComPort(n, settings);
}

}  // namespace

QtSerialPort::QtSerialPort(PathResolver resolver, QObject* parent)
    : ISerialPort(parent), resolver_(resolver ? std::move(resolver) : PathResolver(mappedDevicePath)) {
  // A waiter wakes for each character as it comes and takes the reply's
  // last one as soon as it is there. Having the terminal hold whole lines
  // back would save those wake-ups, but a thread that slept through a whole
  // reply wakes a tenth of a millisecond later, on every exchange.
  connect(&port_, &QSerialPort::readyRead, this, &ISerialPort::inputArrived);
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort() { closeNow(); }

bool QtSerialPort::fail(const QString& why) {
  error_ = why;
  return false;
}

QString QtSerialPort::inUse() const {
  const QString holders = DeviceHolders(path_);
  return holders.isEmpty() ? QStringLiteral("%1 is in use by another program").arg(path_)
                           : QStringLiteral("%1 is in use by another program: %2").arg(path_, holders);
}

bool QtSerialPort::setCommPort(int n) {
  if (PortOpen()) return fail(QStringLiteral("the port number can only be changed while the port is closed"));
  if (n < 1 || n > 255) return fail(QStringLiteral("COM%1 is not a valid port number").arg(n));
  commPort_ = n;
  return true;
}

bool QtSerialPort::setSettings(const QString& settings) {
  const QStringList f = settings.split(QLatin1Char(','));
  if (f.size() != 4) return fail(QStringLiteral("invalid line settings \"%1\"").arg(settings));
  bool ok = false;
  const int baud = f[0].trimmed().toInt(&ok);
  if (!ok || baud <= 0) return fail(QStringLiteral("invalid baud rate \"%1\"").arg(f[0]));
  QSerialPort::Parity parity;
  const QString p = f[1].trimmed().toUpper();
  if (p == QLatin1String("N"))
    parity = QSerialPort::NoParity;
  else if (p == QLatin1String("E"))
    parity = QSerialPort::EvenParity;
  else if (p == QLatin1String("O"))
    parity = QSerialPort::OddParity;
  else if (p == QLatin1String("M"))
    parity = QSerialPort::MarkParity;
  else if (p == QLatin1String("S"))
    parity = QSerialPort::SpaceParity;
  else
    return fail(QStringLiteral("invalid parity \"%1\"").arg(f[1]));
  const int data = f[2].trimmed().toInt(&ok);
  if (!ok || data < 5 || data > 8) return fail(QStringLiteral("invalid data bits \"%1\"").arg(f[2]));
  const QString s = f[3].trimmed();
  QSerialPort::StopBits stop;
  if (s == QLatin1String("1"))
    stop = QSerialPort::OneStop;
  else if (s == QLatin1String("1.5"))
    stop = QSerialPort::OneAndHalfStop;
  else if (s == QLatin1String("2"))
    stop = QSerialPort::TwoStop;
  else
    return fail(QStringLiteral("invalid stop bits \"%1\"").arg(f[3]));
  baud_ = baud;
  parity_ = parity;
  dataBits_ = QSerialPort::DataBits(data);
  stopBits_ = stop;
  return PortOpen() ? applyLineSettings() : true;
}

bool QtSerialPort::applyLineSettings() {
  const bool ok = port_.setBaudRate(baud_) && port_.setParity(parity_) && port_.setDataBits(dataBits_) &&
                  port_.setStopBits(stopBits_) && port_.setFlowControl(QSerialPort::NoFlowControl);
  return ok ? true : fail(QStringLiteral("the line settings were refused: %1").arg(port_.errorString()));
}

bool QtSerialPort::setInputLen(int n) {
  if (n < 0) return fail(QStringLiteral("invalid input length %1").arg(n));
  inputLen_ = n;
  return true;
}

bool QtSerialPort::setRThreshold(int n) {
  if (n < 0) return fail(QStringLiteral("invalid receive threshold %1").arg(n));
  return true;  // receive notifications are never raised to the operations
}

bool QtSerialPort::PortOpen() const { return port_.isOpen() && !closePending_; }

bool QtSerialPort::setPortOpen(bool open) {
  if (!open) {
    lost_ = false;
    closeNow();
    return true;
  }
  if (PortOpen()) return fail(QStringLiteral("the port is already open"));
  if (closePending_) closeNow();

  // A device that went away comes back under the stable name it had: the
  // path COMn maps to (/dev/ttyUSB0) may lead to another adapter by then.
  if (!(lost_ && IsStableName(path_, stableNames_))) path_ = StableDevicePath(resolver_(commPort_), stableNames_);
  if (path_.isEmpty())
    return fail(QStringLiteral("nothing is named as COM%1 here: this session opens only the ports that its "
                               "VKR7K4_COM<n> variables name")
                    .arg(commPort_));
  const QFileInfo info(path_);
#if !defined(Q_OS_WIN)
  if (!info.exists())
    return fail(QStringLiteral("%1: no such device (nothing is connected as COM%2)").arg(path_).arg(commPort_));
#endif
  const QString key = canonical(path_);
  {
    QMutexLocker lock(&heldMutex);
    if (heldDevices().contains(key)) return fail(QStringLiteral("%1 is already in use by this program").arg(path_));
  }

  port_.setPortName(path_);
  if (!port_.open(QIODevice::ReadWrite)) {
    const auto err = port_.error();
    const QString qtText = port_.errorString();
    port_.clearError();
    if (err == QSerialPort::PermissionError) {
#if !defined(Q_OS_WIN)
      if (!info.isReadable() || !info.isWritable())
        return fail(QStringLiteral("%1: permission denied (the user needs access to serial devices, "
                                   "on Linux membership of the dialout group)")
                        .arg(path_));
#endif
      return fail(inUse());
    }
    if (err == QSerialPort::DeviceNotFoundError)
      return fail(QStringLiteral("%1: no such device (nothing is connected as COM%2)").arg(path_).arg(commPort_));
    return fail(QStringLiteral("%1: %2").arg(path_, qtText));
  }
#if defined(Q_OS_UNIX)
  // An advisory lock on the device itself holds for every user, root too,
  // and for every path that leads to the same device.
  if (::flock(int(port_.handle()), LOCK_EX | LOCK_NB) != 0) {
    port_.close();
    return fail(inUse());
  }
#endif
  if (!applyLineSettings()) {
    port_.close();
    return false;
  }
  // Drive both control lines, so that instruments powered from them answer.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  {
    QMutexLocker lock(&heldMutex);
    heldDevices().insert(key);
  }
  heldPath_ = key;
  error_.clear();
  lost_ = false;
  return true;
}

void QtSerialPort::closeNow() {
  closePending_ = false;
  if (port_.isOpen()) port_.close();
  if (!heldPath_.isEmpty()) {
    QMutexLocker lock(&heldMutex);
    heldDevices().remove(heldPath_);
    heldPath_.clear();
  }
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
  // A pulled cable makes the port report read errors at full speed while it
  // stays "open": close it (not inside the signal) and wake any waiter.
  if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen() && !closePending_) {
    closePending_ = true;
    lost_ = true;
    error_ = QStringLiteral("%1: the device was disconnected").arg(path_);
    QTimer::singleShot(0, this, [this] {
      if (closePending_) closeNow();
    });
    emit inputArrived();
  }
}

bool QtSerialPort::setOutput(const QString& text) {
  if (!PortOpen()) return fail(QStringLiteral("the port is closed"));
  const QByteArray bytes = text.toLatin1();
  if (port_.write(bytes) != bytes.size()) return fail(QStringLiteral("write failed: %1").arg(port_.errorString()));
  // Out now, not at the next pass of the event loop, which may first paint.
  port_.flush();
  return true;
}

std::optional<QString> QtSerialPort::Input() {
  if (!PortOpen()) {
    fail(QStringLiteral("the port is closed"));
    return std::nullopt;
  }
  const qint64 max = inputLen_ > 0 ? inputLen_ : port_.bytesAvailable();
  if (max <= 0 || port_.bytesAvailable() <= 0) return QString();
  return QString::fromLatin1(port_.read(max));
}

void QtSerialPort::gatherArrived() {
  // Bounded: a line that keeps sending cannot hold the caller here.
  constexpr int kMostReads = 4096;
  for (int i = 0; i < kMostReads && PortOpen() && port_.waitForReadyRead(0); ++i) {
  }
}

qint64 QtSerialPort::charactersWaiting() const { return PortOpen() ? port_.bytesAvailable() : 0; }

}  // namespace comms
