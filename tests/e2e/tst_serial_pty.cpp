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
#include <memory>

#include "link/CommsClock.h"
#include "link/GetCommsReading.h"
#include "link/QtSerialPort.h"
#include "support/Pty.h"

namespace {

// The far end at a 9600-baud line's pace or slower: one character every 2 ms.
void paced(Pty& pty, const QByteArray& bytes) {
  for (char c : bytes) {
    pty.write(QByteArray(1, c));
    QTest::qWait(2);
  }
}

// A port at 9600 baud on the pty.
std::unique_ptr<comms::QtSerialPort> openPort(Pty& pty) {
  auto port = std::make_unique<comms::QtSerialPort>([&](int) { return pty.path; });
  port->setSettings(QStringLiteral("9600,N,8,1"));
  port->setInputLen(1);
  if (!port->setPortOpen(true)) return nullptr;
  return port;
}

// The far end as fast as the pty takes it.
void flood(Pty& pty, QByteArray bytes) {
  while (!bytes.isEmpty()) {
    const ssize_t n = ::write(pty.master, bytes.constData(), size_t(bytes.size()));
    if (n > 0)
      bytes.remove(0, n);
    else
      QTest::qWait(1);
  }
}

}  // namespace

class TestSerialPty : public QObject {
  Q_OBJECT
 private slots:
  void exchangeOverARealPort() {
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    comms::QtSerialPort port([&](int) { return pty.path; });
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

    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{&port, &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("!VE 30\r"), 2, 2), QStringLiteral("10000"));
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("!VE 03\r"), 2, 1), QStringLiteral("!VE 03"));
    QVERIFY(shown.isEmpty());
  }

  void silentPortTimesOutInTwoSeconds() {
    Pty pty;
    comms::QtSerialPort port([&](int) { return pty.path; });
    QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
    QVERIFY(port.setInputLen(1));
    QVERIFY(port.setPortOpen(true));
    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{&port, &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QElapsedTimer t;
    t.start();
    QCOMPARE(GetCommsReading(ctx, port, QStringLiteral("T"), 1, 1), comms::kBadCommsReading);
    const qint64 ms = t.elapsed();
    // Two seconds, and not a second time-out after it (4 s): the rest is the
    // margin a loaded machine may take to wake.
    QVERIFY2(ms >= 2000 && ms < 3900, qPrintable(QString::number(ms)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(pty.readAll(), QByteArray("T"));
  }

  // Every byte but CR arrives as sent (no erase, kill, end-of-file, signal
  // or flow characters, no CR or LF mapping), and what follows the awaited
  // CR waits for the next call.
  void everyByteArrivesAsSent() {
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty);
    QVERIFY(port);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
      if (b != '\r') all.append(char(b));
    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{port.get(), &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QTimer::singleShot(0, [&] { paced(pty, all + "\rnext\r"); });
    QCOMPARE(GetCommsReading(ctx, *port, QString(), 1, 1), QString::fromLatin1(all));
    QCOMPARE(GetCommsReading(ctx, *port, QString(), 1, 1), QStringLiteral("next"));
    QVERIFY(shown.isEmpty());
  }

  // 20 000 characters at once, far faster than the baud rate, before the
  // command or while its reply is awaited: they arrive whole, or the
  // exchange times out and says so when no CR ends them. Either way the
  // next exchange is clean.
  void aFloodIsNeverCut_data() {
    QTest::addColumn<bool>("awaited");  // the flood comes while the reply is awaited
    QTest::addColumn<bool>("withCr");
    QTest::addColumn<QString>("result");
    const QString flood(20000, u'#');
    QTest::newRow("before the command, with CR") << false << true << flood;
    QTest::newRow("before the command, no CR") << false << false << comms::kBadCommsReading;
    QTest::newRow("awaited, with CR") << true << true << flood;
    QTest::newRow("awaited, no CR") << true << false << comms::kBadCommsReading;
  }
  void aFloodIsNeverCut() {
    QFETCH(bool, awaited);
    QFETCH(bool, withCr);
    QFETCH(QString, result);
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty);
    QVERIFY(port);
    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{port.get(), &clock, [&](const QString& t) { shown << t; }, {}, {}};
    const QByteArray bytes = QByteArray(20000, '#') + (withCr ? "\r" : "");
    if (awaited)
      QTimer::singleShot(0, [&] { flood(pty, bytes); });
    else
      flood(pty, bytes);
    QCOMPARE(GetCommsReading(ctx, *port, QStringLiteral("T"), 1, 1), result);
    QCOMPARE(shown.size(), result == comms::kBadCommsReading ? 1 : 0);

    QVERIFY(pty.write("10000\r"));
    QCOMPARE(GetCommsReading(ctx, *port, QStringLiteral("T"), 1, 1), QStringLiteral("10000"));
  }

  // A line that trickles across its 2 s: what came in time is taken and
  // thrown away with the failed line; the rest starts the next call's line.
  void aTrickleAcrossTheLimit() {
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty);
    QVERIFY(port);
    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{port.get(), &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QTimer::singleShot(200, [&] { pty.write("!V"); });
    QTimer::singleShot(2400, [&] { pty.write("E 48\r"); });
    QCOMPARE(GetCommsReading(ctx, *port, QStringLiteral("!VE 48\r"), 1, 1), comms::kBadCommsReading);
    QCOMPARE(GetCommsReading(ctx, *port, QString(), 1, 1), QStringLiteral("E 48"));
    QCOMPARE(shown.size(), 1);
  }

  void aDeviceOpensOnceWhateverItsPath() {
    Pty pty;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QVERIFY(QFile::link(pty.path, link));
    comms::QtSerialPort first([&](int) { return pty.path; });
    comms::QtSerialPort second([&](int) { return link; });
    QVERIFY(first.setPortOpen(true));
    QVERIFY(!second.setPortOpen(true));
    QVERIFY2(second.errorString().contains(QStringLiteral("in use")), qPrintable(second.errorString()));
    QVERIFY(!second.PortOpen());
    QVERIFY(first.setPortOpen(false));
    QVERIFY2(second.setPortOpen(true), qPrintable(second.errorString()));
  }

  void missingDeviceIsNamed() {
    comms::QtSerialPort port([](int) { return QStringLiteral("/dev/does-not-exist-vkr"); });
    QVERIFY(!port.setPortOpen(true));
    QVERIFY(!port.PortOpen());
    QVERIFY2(port.errorString().contains(QStringLiteral("no such device")), qPrintable(port.errorString()));
    QVERIFY(!port.setOutput(QStringLiteral("T")));
    QVERIFY(!port.Input().has_value());
  }

  void portNumberIsFixedWhileOpen() {
    Pty pty;
    comms::QtSerialPort port([&](int) { return pty.path; });
    QVERIFY(!port.setCommPort(0));
    QVERIFY(port.setCommPort(3));
    QVERIFY(port.setPortOpen(true));
    QVERIFY(!port.setCommPort(4));
    QCOMPARE(port.CommPort(), 3);
  }
};

QTEST_GUILESS_MAIN(TestSerialPty)
#include "tst_serial_pty.moc"
