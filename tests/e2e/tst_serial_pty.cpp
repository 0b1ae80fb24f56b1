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

// A port at 9600 baud on the pty; with `earned`, it has seen enough
// characters come at the line's pace to hand over a line at a time.
std::unique_ptr<comms::QtSerialPort> openPort(Pty& pty, bool earned) {
  auto port = std::make_unique<comms::QtSerialPort>([&](int) { return pty.path; });
  port->setSettings(QStringLiteral("9600,N,8,1"));
  port->setInputLen(1);
  if (!port->setPortOpen(true)) return nullptr;
  if (earned) {
    paced(pty, QByteArray(70, 'x') + '\r');
    QString line;
    if (!QTest::qWaitFor([&] { return (line += port->Input().value_or(QString())).endsWith(u'\r'); }, 2000) ||
        !port->linesAtOnce())
      return nullptr;
  }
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
    QVERIFY2(ms >= 2000 && ms < 2500, qPrintable(QString::number(ms)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(pty.readAll(), QByteArray("T"));
  }

  // Once lines come at once, every byte but CR still arrives as sent (no
  // erase, kill, end-of-file, signal or flow characters, no CR or LF
  // mapping), and what follows the awaited CR waits for the next call.
  void aLineAtOnceKeepsEveryByte() {
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty, true);
    QVERIFY(port);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
      if (b != '\r') all.append(char(b));
    comms::EventLoopClock clock;
    QStringList shown;
    comms::CommsContext ctx{port.get(), &clock, [&](const QString& t) { shown << t; }, {}, {}};
    QTimer::singleShot(0, [&] { paced(pty, all + "\rnext\r"); });
    QCOMPARE(GetCommsReading(ctx, *port, QString(), 1, 1), QString::fromLatin1(all));
    QVERIFY(port->linesAtOnce());
    QCOMPARE(GetCommsReading(ctx, *port, QString(), 1, 1), QStringLiteral("next"));
    QVERIFY(shown.isEmpty());
  }

  // 20 000 characters at once, far faster than the baud rate. A character
  // at a time they arrive whole, as they do between exchanges on a port
  // that has earned lines at once (it holds lines only while a reply is
  // awaited); a port holding lines goes back to a character at a time, and
  // a line the line discipline may have cut is dropped (the exchange times
  // out and says so), never handed on short. Either way the next exchange
  // is clean.
  void aFloodIsNeverCut_data() {
    QTest::addColumn<bool>("earned");
    QTest::addColumn<bool>("awaited");  // the flood comes while the reply is awaited
    QTest::addColumn<bool>("withCr");
    QTest::addColumn<QString>("result");
    const QString flood(20000, u'#');
    QTest::newRow("a character at a time, with CR") << false << false << true << flood;
    QTest::newRow("a character at a time, no CR") << false << false << false << comms::kBadCommsReading;
    QTest::newRow("lines at once, between exchanges, with CR") << true << false << true << flood;
    QTest::newRow("lines at once, between exchanges, no CR") << true << false << false << comms::kBadCommsReading;
    QTest::newRow("lines at once, awaited, with CR") << true << true << true << comms::kBadCommsReading;
    QTest::newRow("lines at once, awaited, no CR") << true << true << false << comms::kBadCommsReading;
  }
  void aFloodIsNeverCut() {
    QFETCH(bool, earned);
    QFETCH(bool, awaited);
    QFETCH(bool, withCr);
    QFETCH(QString, result);
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty, earned);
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
    QVERIFY(!port->linesAtOnce());

    QVERIFY(pty.write("10000\r"));
    QCOMPARE(GetCommsReading(ctx, *port, QStringLiteral("T"), 1, 1), QStringLiteral("10000"));
  }

  // A line that trickles across its 2 s: what came in time is taken and
  // thrown away with the failed line, also while the line discipline held
  // it back; the rest starts the next call's line.
  void aTrickleAcrossTheLimit_data() {
    QTest::addColumn<bool>("earned");
    QTest::newRow("a character at a time") << false;
    QTest::newRow("lines at once") << true;
  }
  void aTrickleAcrossTheLimit() {
    QFETCH(bool, earned);
    Pty pty;
    std::unique_ptr<comms::QtSerialPort> port = openPort(pty, earned);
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
