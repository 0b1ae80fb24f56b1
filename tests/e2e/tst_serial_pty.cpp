// The real serial layer (QSerialPort) on a pseudo-terminal whose far end is
// played by the test.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include "link/CommsClock.h"
#include "link/GetCommsReading.h"
#include "link/QtSerialPort.h"
#include "support/Pty.h"

class TestSerialPty : public QObject {
  Q_OBJECT
 private slots:
  void exchangeOverARealPort() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    QtSerialPort port([&](int) { return pty.path; });
    QVERIFY(port.setCommPort(1));
    QVERIFY(port.setSettings(QStringLiteral("2400,N,8,1")));
    QVERIFY(port.setInputLen(1));
    QVERIFY2(port.setPortOpen(true), qPrintable(port.errorString()));

    // The far end echoes each command line and answers with a value line.
    QByteArray received;
    QSocketNotifier notifier(pty.master, QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
      received += pty.readAll();
      if (received.endsWith('\r')) {
        QVERIFY(pty.write(received + "10000\r"));
        received.clear();
      }
    });

    EventLoopClock clock;
    QStringList shown;
    CommsContext ctx{&port, &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("!VE 30\r"), 2, 2), QStringLiteral("10000"));
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("!VE 03\r"), 2, 1), QStringLiteral("!VE 03"));
    QVERIFY(shown.isEmpty());
  }

  void silentPortTimesOutInTwoSeconds() {
    Pty pty;
    QtSerialPort port([&](int) { return pty.path; });
    QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
    QVERIFY(port.setInputLen(1));
    QVERIFY(port.setPortOpen(true));
    EventLoopClock clock;
    QStringList shown;
    CommsContext ctx{&port, &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QElapsedTimer t;
    t.start();
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("T"), 1, 1), kBadCommsReading);
    const qint64 ms = t.elapsed();
    QVERIFY2(ms >= 2000 && ms < 2500, qPrintable(QString::number(ms)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(pty.readAll(), QByteArray("T"));
  }

  void aDeviceOpensOnceWhateverItsPath() {
    Pty pty;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QVERIFY(QFile::link(pty.path, link));
    QtSerialPort first([&](int) { return pty.path; });
    QtSerialPort second([&](int) { return link; });
    QVERIFY(first.setPortOpen(true));
    QVERIFY(!second.setPortOpen(true));
    QVERIFY2(second.errorString().contains(QStringLiteral("in use")), qPrintable(second.errorString()));
    QVERIFY(!second.PortOpen());
    QVERIFY(first.setPortOpen(false));
    QVERIFY2(second.setPortOpen(true), qPrintable(second.errorString()));
  }

  void missingDeviceIsNamed() {
    QtSerialPort port([](int) { return QStringLiteral("/dev/does-not-exist-vkr"); });
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.PortOpen());
    QVERIFY2(port.errorString().contains(QStringLiteral("no such device")), qPrintable(port.errorString()));
    QVERIFY(!port.setOutput(QStringLiteral("T")));
    QVERIFY(!port.Input().has_value());
  }

  void portNumberIsFixedWhileOpen() {
    Pty pty;
    QtSerialPort port([&](int) { return pty.path; });
    QVERIFY(!port.setCommPort(0));
    QVERIFY(port.setCommPort(3));
    QVERIFY(port.setPortOpen(true));
    QVERIFY(!port.setCommPort(4));
    QCOMPARE(port.CommPort(), 3);
  }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serial_pty.moc"
