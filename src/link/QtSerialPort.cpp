#include "link/QtSerialPort.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "common/SettingsStore.h"
#include "link/PortMap.h"

#if defined(Q_OS_UNIX)
#include <sys/file.h>
#endif
#if defined(Q_OS_LINUX)
#include <termios.h>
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

// Line-at-a-time delivery. Taking a reply character by character costs a
// wake-up of the whole program for each one; the terminal's line
// discipline can instead hold the characters back until a CR (or an LF)
// and hand the line over at once. Everything else of that mode is turned
// off, so every byte arrives as it was sent: no echo, no signals, no erase,
// kill or end-of-file characters, no mapping of CR or LF.
//
// The discipline keeps at most 4095 characters of a line that has not
// ended yet and silently drops the rest, so the mode is used only where a
// line cannot grow that long while held: on a line whose characters have
// come no faster than its baud rate allows (kTrustChars of them measured
// first), with what is held handed out whenever a waiter's time runs out and
// at least as often as the line can carry kReleaseChars (every two seconds
// up to 9600 baud, more often above).
// The first characters that come faster end the mode for good; when they
// hold a line so long that the discipline may have cut it, that line is
// dropped rather than handed on.
//
// The discipline holds lines only while a waiter awaits one: between
// transactions the line is watched a character at a time, which costs
// nothing while it is quiet (an idle line needs no release), and a
// transaction's first wait turns the holding on again, its command already
// out. What is held began after the last line end taken in, so the release
// counts from the last look, not from a fixed beat. While a waiter awaits a
// line its deadline is the release, where that and one release interval
// together still stay within the discipline's limit at the baud rate: an
// instrument that stays silent costs the waiter's one wake-up.
constexpr qint64 kTrustChars = 64;
constexpr qint64 kBurstSlackChars = 4;  // a UART's FIFO or a USB adapter hands over a few at once
constexpr int kReleaseMs = 2000;
constexpr qint64 kReleaseChars = 1920;
constexpr qint64 kMaxHeldLine = 4095;

}  // namespace

namespace {

// The operator's own mapping from the per-user store, read at each open.
QString mappedDevicePath(int n) {
  common::QSettingsStore settings;
  return DevicePathForComPort(n, settings);
}

}  // namespace

QtSerialPort::QtSerialPort(PathResolver resolver, QObject* parent)
    : ISerialPort(parent), resolver_(resolver ? std::move(resolver) : PathResolver(mappedDevicePath)) {
  connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
  clock_.start();
  connect(&release_, &QTimer::timeout, this, &QtSerialPort::releaseHeldInput);
  quiet_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this, [this] { setLineMode(false); });  // stopped once a line is awaited
}

QtSerialPort::~QtSerialPort() { closeNow(); }

bool QtSerialPort::fail(const QString& why) {
  error_ = why;
  return false;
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
  // The settings put the line back to a character at a time; the baud rate
  // may be another, so the pace is measured afresh.
  lineMode_ = trusted_ = false;
  release_.stop();
  release_.setInterval(int(std::clamp<qint64>(kReleaseChars * 10'000 / baud_, 1, kReleaseMs)));
  pacedChars_ = 0;
  return ok ? true : fail(QStringLiteral("the line settings were refused: %1").arg(port_.errorString()));
}

void QtSerialPort::onReadyRead() {
  const qint64 now = clock_.nsecsElapsed();
  const qint64 got = port_.bytesAvailable() - buffered_;
  buffered_ = port_.bytesAvailable();
  if (got > 0 && !lineModeRefused_) {
    // The most characters the line could have carried since they were last
    // taken in (at most one release ago), or since the command went out.
    const double since =
        std::min(double(now - std::max(lastArrivalNs_, lastWriteNs_)) * 1e-9, release_.interval() / 1000.0);
    const double allowed = since * double(baud_) / 10.0 * 1.5 + kBurstSlackChars;
    if ((lineMode_ || releasing_) && heldTooLong(got)) {
      // The line discipline may have dropped characters of this line: it
      // is not handed on as if it were whole. The exchange waiting for it
      // times out and says so.
      port_.clear(QSerialPort::Input);
      buffered_ = 0;
      error_ = QStringLiteral("%1: a line of %2 characters or more came faster than %3 baud; it was dropped")
                   .arg(path_)
                   .arg(kMaxHeldLine)
                   .arg(baud_);
      refuseLineMode();
    } else if (double(got) > allowed) {
      refuseLineMode();
    } else if (!trusted_ && (pacedChars_ += got) >= kTrustChars) {
      trusted_ = true;
      if (awaited_) setLineMode(true);
    }
  }
  lastArrivalNs_ = now;
  restartRelease();
  emit inputArrived();
}

void QtSerialPort::refuseLineMode() {
  lineModeRefused_ = true;
  trusted_ = false;
  setLineMode(false);
}

void QtSerialPort::restartRelease() {
  if (lineMode_ && !waiterLooks_) release_.start();
}

void QtSerialPort::lineAwaited(qint64 withinNs) {
  awaited_ = true;
  quiet_.stop();
  if (trusted_) setLineMode(true);
  // The most that can be held at the waiter's look: what came since the
  // last look (one release interval at most) and until the waiter looks.
  const qint64 mostHeld = (release_.interval() + withinNs / 1'000'000) * baud_ / 10'000 + kBurstSlackChars;
  if (waiterLooks_ || mostHeld >= kMaxHeldLine) return;
  waiterLooks_ = true;
  release_.stop();
}

void QtSerialPort::transactionEnds(int linesDone, bool timedOut) {
  Q_UNUSED(linesDone);
  Q_UNUSED(timedOut);
  awaited_ = waiterLooks_ = false;
  // Back to a character at a time once nobody waits: in the next pass of
  // the event loop, not before the next command goes out.
  if (lineMode_) quiet_.start();
}

bool QtSerialPort::heldTooLong(qint64 newest) {
  // A line of the newest characters that reached the discipline's limit.
  const QByteArray tail = port_.peek(port_.bytesAvailable()).right(newest);
  qint64 run = 0;
  for (char c : tail) {
    run = c == '\r' || c == '\n' ? 0 : run + 1;
    if (run >= kMaxHeldLine) return true;
  }
  return false;
}

void QtSerialPort::setLineMode(bool on) {
#if defined(Q_OS_LINUX)
  if (on == lineMode_ || !port_.isOpen()) return;
  const int fd = int(port_.handle());
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  if (on) {
    t.c_lflag |= ICANON;
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ISIG | IEXTEN);
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | ISTRIP | IUCLC | IXON | IXOFF | IMAXBEL);
    for (int cc : {VINTR, VQUIT, VERASE, VKILL, VEOF, VSTART, VSTOP, VSUSP, VEOL2, VREPRINT, VDISCARD, VWERASE, VLNEXT})
      t.c_cc[cc] = _POSIX_VDISABLE;
    t.c_cc[VEOL] = '\r';
  } else {
    // What held back becomes readable at once.
    t.c_lflag &= ~tcflag_t(ICANON);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
  }
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return;
  lineMode_ = on;
  if (on)
    restartRelease();
  else
    release_.stop();
#else
  Q_UNUSED(on);
#endif
}

void QtSerialPort::releaseHeldInput() {
  if (!lineMode_ || !PortOpen()) return;
  setLineMode(false);
  releasing_ = true;
  if (!port_.waitForReadyRead(0)) port_.clearError();  // takes in what the line held
  releasing_ = false;
  if (trusted_) setLineMode(true);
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

  path_ = resolver_(commPort_);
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
      return fail(QStringLiteral("%1 is in use by another program").arg(path_));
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
    return fail(QStringLiteral("%1 is in use by another program").arg(path_));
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
  lineModeRefused_ = false;  // perhaps another device: its pace is measured afresh
  awaited_ = waiterLooks_ = false;
  lastArrivalNs_ = lastWriteNs_ = clock_.nsecsElapsed();
  return true;
}

void QtSerialPort::closeNow() {
  closePending_ = false;
  release_.stop();
  quiet_.stop();
  lineMode_ = false;
  buffered_ = 0;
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
  lastWriteNs_ = clock_.nsecsElapsed();
  return true;
}

std::optional<QString> QtSerialPort::Input() {
  if (!PortOpen()) {
    fail(QStringLiteral("the port is closed"));
    return std::nullopt;
  }
  const qint64 max = inputLen_ > 0 ? inputLen_ : port_.bytesAvailable();
  if (max <= 0 || port_.bytesAvailable() <= 0) return QString();
  const QString got = QString::fromLatin1(port_.read(max));
  buffered_ = port_.bytesAvailable();
  return got;
}

qint64 QtSerialPort::charactersWaiting() const { return PortOpen() ? port_.bytesAvailable() : 0; }

}  // namespace comms
