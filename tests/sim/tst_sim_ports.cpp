// The simulator through its real pseudo-terminals, with QSerialPort as the
// host: framing, registers, the reading columns, every fault, and the
// cable pulled and plugged back.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "SimClient.h"
#include "sim/core/Faults.h"
#include "sim/core/Simulator.h"

using namespace sim;
using namespace simtest;

class TstSimPorts : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Simulator> sim_;
  QSerialPort tx_;
  QSerialPort meter_;

  QByteArray txExchange(const QByteArray& command, int crs = 2) { return exchange(tx_, command, crs); }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    SimulatorOptions o;
    o.pacing = false;
    o.linkDir = dir_.path();
    sim_ = std::make_unique<Simulator>(o);
    QString why;
    QVERIFY2(sim_->start(&why), qPrintable(why));
    QVERIFY(openPort(tx_, sim_->hostPath(Instr::Transmitter), 2400));
    QVERIFY(openPort(meter_, sim_->hostPath(Instr::Meter), 9600));
  }

  void cleanup() {
    tx_.close();
    meter_.close();
    sim_.reset();
  }

  // Another thread keeps asking and changing while this one stops and
  // starts the simulator: each call either reaches a running engine or
  // does nothing, none reaches one that is going away. (Run under
  // ThreadSanitizer by ./dev tsan.)
  void callsFromAnyThreadWhileStartingAndStopping() {
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread other([&] {
      while (!done.load()) {
        sim_->setSilent(Instr::Meter, false);
        (void)sim_->isRunning();
        (void)sim_->hostPath(Instr::Transmitter);
        (void)sim_->registerValue(30);
        QString why;
        (void)sim_->plug(Instr::Meter, &why);
        calls.fetch_add(1);
      }
    });
    for (int i = 0; i < 40; ++i) {
      sim_->stop();
      QVERIFY(!sim_->isRunning());
      QString why;
      QVERIFY2(sim_->start(&why), qPrintable(why));
      QTRY_VERIFY_WITH_TIMEOUT(calls.load() > i, 5000);
    }
    done.store(true);
    other.join();
    QCOMPARE(sim_->registerValue(30), QStringLiteral("10000"));
    QString why;
    QVERIFY(!Simulator().plug(Instr::Meter, &why));
    QCOMPARE(why, QStringLiteral("the simulator is not running"));
  }

  void portsAndLinks() {
    QCOMPARE(sim_->hostPath(Instr::Transmitter), dir_.filePath("COM1"));
    QCOMPARE(sim_->hostPath(Instr::Meter), dir_.filePath("COM2"));
    QCOMPARE(QFileInfo(dir_.filePath("COM1")).symLinkTarget(), sim_->transmitterPath());
    QVERIFY(sim_->meterPath().startsWith("/dev/pts/"));
    QCOMPARE(sim_->envLines(),
             QStringList({"VKR7K4_COM1=" + dir_.filePath("COM1"), "VKR7K4_COM2=" + dir_.filePath("COM2")}));
  }

  void transmitterFraming_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("gain") << QByteArray("!VE 30\r") << QByteArray("!VE 30\r10000\r");
    QTest::newRow("pressure unit") << QByteArray("!VE 03\r") << QByteArray("!VE 03\r0\r");
    QTest::newRow("display high") << QByteArray("!VE 08\r") << QByteArray("!VE 08\r15000\r");
    QTest::newRow("display unit") << QByteArray("!VE 10\r") << QByteArray("!VE 10\r14\r");
    QTest::newRow("range constants") << QByteArray("!VE 32\r")
                                     << QByteArray("!VE 32\r2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\r");
    QTest::newRow("table 62") << QByteArray("!VE 62\r") << QByteArray("!VE 62\r25000\r");
    QTest::newRow("save") << QByteArray("!SU\r") << QByteArray("!SU\rOK\r");
    QTest::newRow("LF ignored") << QByteArray("!SC\r\n") << QByteArray("!SC\rOK\r");
    QTest::newRow("unknown") << QByteArray("!XY\r") << QByteArray("!XY\rERR\r");
    QTest::newRow("one-digit register") << QByteArray("!VE 3\r") << QByteArray("!VE 3\rERR\r");
  }

  void transmitterFraming() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    QCOMPARE(txExchange(command), expected);
    QCOMPARE(readFor(tx_, 50), QByteArray());  // nothing after the reply line
  }

  void zeroIsEchoedOnly() {
    QCOMPARE(txExchange("!Z\r", 1), QByteArray("!Z\r"));
    QCOMPARE(readFor(tx_, 150), QByteArray());
  }

  void meterFraming() {
    sim_->setFlow(123.456);
    meter_.write("T");
    const QByteArray reply = readLines(meter_, 1, 2000, 50);
    QVERIFY2(reply.endsWith("\r\n"), reply.constData());
    QCOMPARE(reply.count('\r'), 1);
    QCOMPARE(reply.size(), 22);
  }

  void registerWriteReadsBack_data() {
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one blank") << QByteArray("!SE 08 20000\r") << 8 << QByteArray("OK") << "20000";
    QTest::newRow("default-table write, two blanks")
        << QByteArray("!SE 43  5000\r") << 43 << QByteArray("OK") << "5000";
    QTest::newRow("negative") << QByteArray("!SE 04 -2500\r") << 4 << QByteArray("OK") << "-2500";
    QTest::newRow("range constants") << QByteArray("!SE 32 5000,500,5000,5099,2007,3750,148,0,13378,1092,0\r") << 32
                                     << QByteArray("OK") << "5000,500,5000,5099,2007,3750,148,0,13378,1092,0";
    QTest::newRow("decimal refused") << QByteArray("!SE 48 12.5\r") << 48 << QByteArray("ERR") << "5000";
    QTest::newRow("empty refused") << QByteArray("!SE 30 \r") << 30 << QByteArray("ERR") << "10000";
    QTest::newRow("ten constants refused") << QByteArray("!SE 32 1,2,3,4,5,6,7,8,9,10\r") << 32 << QByteArray("ERR")
                                           << "2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0";
  }

  void registerWriteReadsBack() {
    QFETCH(QByteArray, write);
    QFETCH(int, reg);
    QFETCH(QByteArray, reply);
    QFETCH(QString, stored);
    QCOMPARE(txExchange(write), write + reply + "\r");
    const QByteArray read = "!VE " + QByteArray::number(reg).rightJustified(2, '0') + "\r";
    QCOMPARE(txExchange(read), read + stored.toLatin1() + "\r");
    QCOMPARE(sim_->registerValue(reg), stored);
  }

  void measureColumns_data() {
    QTest::addColumn<double>("flow");
    QTest::addColumn<int>("lowBits");
    QTest::addColumn<int>("highBits");
    // Display high 1500: 25000 bits at full scale, a few percent off
    // straight in between, weaker on the negative side.
    QTest::newRow("+100 %") << 1500.0 << 24900 << 25100;
    QTest::newRow("+50 %") << 750.0 << 12500 << 13200;
    QTest::newRow("-50 %") << -750.0 << -13200 << -12000;
    QTest::newRow("-100 %") << -1500.0 << -25000 << -24000;
    QTest::newRow("far over range, clamped to 6 characters") << -1e9 << -99999 << -99999;
  }

  void measureColumns() {
    QFETCH(double, flow);
    QFETCH(int, lowBits);
    QFETCH(int, highBits);
    sim_->setFlow(flow);
    const QByteArray lines = txExchange("!M\r");
    const QByteArray reply = lines.mid(3).chopped(1);  // after "!M\r", without the CR
    QCOMPARE(reply.size(), 20);
    const double bits = leadingNumber(columns(reply, 15, 20));
    QVERIFY2(bits >= lowBits && bits <= highBits, reply.constData());
  }

  void zeroTakesTheOffsetAway() {
    sim_->setFlow(0);
    const double before = leadingNumber(columns(txExchange("!M\r").mid(3), 15, 20));
    QVERIFY(before != 0);
    txExchange("!Z\r", 1);
    QCOMPARE(leadingNumber(columns(txExchange("!M\r").mid(3), 15, 20)), 0.0);
  }

  void meterColumns_data() {
    QTest::addColumn<double>("flow");
    QTest::newRow("positive") << 750.0;
    QTest::newRow("negative") << -750.0;
    QTest::newRow("small negative") << -12.345;
    QTest::newRow("full scale negative") << -1500.0;
  }

  // Read as the program does: the first reply after opening, then later
  // ones that begin with the LF left over from the reply before.
  void meterColumns() {
    QFETCH(double, flow);
    sim_->setFlow(flow);
    const bool negative = flow < 0;
    QByteArray leftover;
    for (int reading = 1; reading <= 3; ++reading) {
      meter_.write("T");
      QByteArray got = leftover + readLines(meter_, 1);
      const qsizetype cr = got.indexOf('\r');
      QVERIFY(cr >= 0);
      const QByteArray line = got.left(cr);
      leftover = got.mid(cr + 1);
      if (leftover.isEmpty()) leftover = readLines(meter_, 0, 0, 30);  // the LF after the CR
      QCOMPARE(leftover, QByteArray("\n"));
      QCOMPARE(line.startsWith('\n'), reading > 1);
      QVERIFY2(qAbs(meterFlow(line, negative) - flow) < 0.01, line.constData());
      // Once the LF leads, the sign stands in character 14 for the positive
      // side too.
      if (reading > 1 && negative) QVERIFY2(qAbs(meterFlow(line, false) - flow) < 0.01, line.constData());
    }
  }

  void silent() {
    sim_->setSilent(Instr::Transmitter, true);
    tx_.write("!VE 30\r");
    QCOMPARE(readFor(tx_, 300), QByteArray());
    QCOMPARE(sim_->received(Instr::Transmitter), QByteArray("!VE 30\r"));  // heard on the wire, all the same
    sim_->setSilent(Instr::Transmitter, false);
    QCOMPARE(txExchange("!VE 30\r"), QByteArray("!VE 30\r10000\r"));
  }

  void silentMeter() {
    sim_->setSilent(Instr::Meter, true);
    meter_.write("T");
    QCOMPARE(readFor(meter_, 300), QByteArray());
  }

  void delay() {
    sim_->setDelayMs(Instr::Meter, 300);
    QElapsedTimer t;
    t.start();
    meter_.write("T");
    const QByteArray got = readLines(meter_, 1);
    QVERIFY(t.elapsed() >= 290);
    QCOMPARE(got.count('\r'), 1);
  }

  void pieces() {
    sim_->setPieces(Instr::Transmitter, true);
    const FaultSettings f = sim_->faults(Instr::Transmitter);
    QElapsedTimer t;
    t.start();
    QCOMPARE(txExchange("!VE 32\r"), QByteArray("!VE 32\r2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\r"));
    const int expectedPieces = (7 + 52 + f.pieceSize - 1) / f.pieceSize;
    QVERIFY(t.elapsed() >= (expectedPieces - 1) * f.piecePauseMs * 9 / 10);
  }

  void garbage() {
    sim_->setGarbage(Instr::Transmitter, true);
    const QByteArray got = txExchange("!VE 30\r");
    QVERIFY(got.startsWith(garbageMarker()));
    QCOMPARE(got.count(garbageMarker()), 2);  // before the echo and before the reply
    QCOMPARE(got.count('\r'), 2);
    QVERIFY(got.endsWith("10000\r"));
    QVERIFY(!got.contains('\n'));
  }

  void noCr() {
    sim_->setNoCr(Instr::Transmitter, true);
    QCOMPARE(exchange(tx_, "!VE 30\r", 2, 400), QByteArray("!VE 30\r10000"));
    sim_->setNoCr(Instr::Meter, true);
    meter_.write("T");
    const QByteArray got = readFor(meter_, 200);
    QVERIFY(got.startsWith("FLOW RATE"));
    QVERIFY(got.endsWith('\n'));
    QVERIFY(!got.contains('\r'));
  }

  void crLf() {
    sim_->setCrLf(Instr::Transmitter, true);
    QByteArray got = exchange(tx_, "!VE 06\r", 2);
    got += readLines(tx_, 0, 0, 50);
    QCOMPARE(got, QByteArray("!VE 06\r\n1\r\n"));
  }

  void longLine() {
    sim_->setLongLine(Instr::Meter, true);
    sim_->setFlow(-750);
    meter_.write("T");
    const QByteArray got = readLines(meter_, 1, 2000, 50);
    QVERIFY(got.size() > 4000);
    QVERIFY(got.endsWith("\r\n"));
    QCOMPARE(meterFlow(got.left(got.indexOf('\r')), true), -750.0);
    sim_->setLongLine(Instr::Transmitter, true);
    const QByteArray reply = txExchange("!VE 30\r");
    QVERIFY(reply.startsWith("!VE 30\r10000#"));
    QVERIFY(reply.size() > 4000);
  }

  // Late by 3 s, once: the next reply comes without it. The bound on that
  // one leaves a loaded machine a second and more of its own.
  void lateOnce() {
    sim_->replyLate(Instr::Transmitter, 3000);
    QElapsedTimer t;
    t.start();
    QCOMPARE(exchange(tx_, "!VE 30\r", 2, 10000), QByteArray("!VE 30\r10000\r"));
    QVERIFY(t.elapsed() >= 2990);
    QCOMPARE(sim_->faults(Instr::Transmitter).lateOnceMs, 0);
    t.restart();
    QCOMPARE(txExchange("!VE 06\r"), QByteArray("!VE 06\r1\r"));
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
  }

  // A late reply that lands after the host gave up still reaches it, as
  // the start of what it reads next.
  void lateReplyFollowsInTheInput() {
    sim_->replyLate(Instr::Meter, 600);
    meter_.write("T");
    QCOMPARE(readFor(meter_, 100), QByteArray());
    meter_.write("T");
    const QByteArray got = readLines(meter_, 2, 2000, 50);
    QCOMPARE(got.count("FLOW RATE"), 2);
  }

  void closeAndReopen() {
    QCOMPARE(txExchange("!VE 30\r"), QByteArray("!VE 30\r10000\r"));
    tx_.close();
    QVERIFY(openPort(tx_, sim_->hostPath(Instr::Transmitter), 2400));
    QCOMPARE(txExchange("!VE 06\r"), QByteArray("!VE 06\r1\r"));
    tx_.close();
    QVERIFY(openPort(tx_, sim_->transmitterPath(), 2400));
    QCOMPARE(txExchange("!SU\r"), QByteArray("!SU\rOK\r"));
  }

  // What would arrive while the port is closed is lost, as on a real port.
  void replyToAClosedPortIsLost() {
    sim_->setDelayMs(Instr::Transmitter, 200);
    tx_.write("!VE 30\r");
    tx_.waitForBytesWritten(100);
    QTRY_VERIFY(sim_->received(Instr::Transmitter).endsWith('\r'));
    tx_.close();
    QTest::qWait(400);
    sim_->setDelayMs(Instr::Transmitter, 0);
    QVERIFY(openPort(tx_, sim_->hostPath(Instr::Transmitter), 2400));
    QCOMPARE(readFor(tx_, 150), QByteArray());
    QCOMPARE(txExchange("!VE 06\r"), QByteArray("!VE 06\r1\r"));
  }

  // A reply lost with the port does not keep the wire busy: the next host
  // is answered at once, not when the lost reply (a minute late) would have
  // gone out. Both ways of losing it: the cable pulled and plugged back,
  // and the host closing its port.
  void lostReplyDoesNotHoldBackTheNext_data() {
    QTest::addColumn<bool>("unplug");
    QTest::newRow("unplugged and plugged back") << true;
    QTest::newRow("the host closed its port") << false;
  }
  void lostReplyDoesNotHoldBackTheNext() {
    QFETCH(bool, unplug);
    sim_->replyLate(Instr::Transmitter, 60'000);
    tx_.write("!VE 30\r");
    tx_.waitForBytesWritten(100);
    QTRY_VERIFY(sim_->received(Instr::Transmitter).endsWith('\r'));
    QCOMPARE(sim_->faults(Instr::Transmitter).lateOnceMs, 0);  // the reply is on its way
    if (unplug) {
      sim_->unplug(Instr::Transmitter);
      tx_.close();
      QString why;
      QVERIFY2(sim_->plug(Instr::Transmitter, &why), qPrintable(why));
    } else {
      tx_.close();
      QTRY_VERIFY(!sim_->hostPresent(Instr::Transmitter));
    }
    QVERIFY(openPort(tx_, sim_->hostPath(Instr::Transmitter), 2400));
    QCOMPARE(txExchange("!VE 06\r"), QByteArray("!VE 06\r1\r"));
  }

  void unplugAndPlug() {
    QSignalSpy errors(&tx_, &QSerialPort::errorOccurred);
    const QString oldDevice = sim_->transmitterPath();
    sim_->unplug(Instr::Transmitter);
    QVERIFY(!sim_->isPlugged(Instr::Transmitter));
    QCOMPARE(sim_->transmitterPath(), QString());
    QVERIFY(!QFileInfo::exists(sim_->linkPath(Instr::Transmitter)));
    QVERIFY(!QFileInfo::exists(oldDevice));
    // The host sees the line go: a read or resource error.
    tx_.write("!VE 30\r");
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(errors.begin(), errors.end(),
                                         [](const QList<QVariant>& a) {
                                           const auto e = a[0].value<QSerialPort::SerialPortError>();
                                           return e == QSerialPort::ReadError || e == QSerialPort::ResourceError;
                                         }),
                             2000);
    tx_.close();
    QSerialPort other;
    QVERIFY(!openPort(other, sim_->hostPath(Instr::Transmitter), 2400));

    QString why;
    QVERIFY2(sim_->plug(Instr::Transmitter, &why), qPrintable(why));
    QCOMPARE(QFileInfo(sim_->linkPath(Instr::Transmitter)).symLinkTarget(), sim_->transmitterPath());
    QVERIFY(openPort(tx_, sim_->hostPath(Instr::Transmitter), 2400));
    QCOMPARE(txExchange("!VE 30\r"), QByteArray("!VE 30\r10000\r"));
    // The meter was never touched.
    meter_.write("T");
    QCOMPARE(readLines(meter_, 1).count('\r'), 1);
  }

  void byteLogKeepsEveryByteInOrder() {
    sim_->clearLog();
    txExchange("!VE 30\r");
    meter_.write("T");
    readLines(meter_, 1);
    txExchange("!SE 43 6000\r");
    QCOMPARE(sim_->received(Instr::Transmitter), QByteArray("!VE 30\r!SE 43 6000\r"));
    QCOMPARE(sim_->received(Instr::Meter), QByteArray("T"));
    const QList<LogEntry> log = sim_->byteLog();
    QVERIFY(log.size() >= 3);
    for (qsizetype i = 1; i < log.size(); ++i) QVERIFY(log[i].usec >= log[i - 1].usec);
  }

  // At 2400 baud the bytes of one exchange cannot pass faster than 10 bits
  // a character: the reply is complete no earlier than the request's and
  // the reply's characters take on the wire. That lower bound holds however
  // busy the machine is. How much later the reply comes is the machine's
  // load, not the pacing, so the wait for it is the wire time and 10 s more
  // and nothing bounds it from above (vkr-bench measures the pace itself).
  void pacingKeepsTheBaudRate() {
    sim_->setPacing(true);
    const QByteArray request = "!VE 32\r";
    const QByteArray reply = "2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\r";
    const double wireMs = double(request.size() + reply.size()) * 10.0 * 1000.0 / Simulator::kTransmitterBaud;
    QElapsedTimer t;
    t.start();
    const QByteArray got = exchange(tx_, request, 2, int(wireMs) + 10000);
    const qint64 elapsed = t.elapsed();
    QCOMPARE(got, request + reply);
    QVERIFY2(elapsed >= qint64(wireMs), qPrintable(QString("%1 ms for %2 ms on the wire").arg(elapsed).arg(wireMs)));
  }

  // Busy-waiting the last stretch before each character changes nothing on
  // the wire: the same bytes, and no reply complete before its characters'
  // time, with both lines talking at once in the one I/O thread. The host
  // here is plain descriptors, so that a reply's end is seen as it comes.
  void busyWaitedPacingSendsNothingEarly() {
    SimulatorOptions o;
    o.pacing = true;
    o.busyWaitUs = 300;
    Simulator sim(o);
    QString why;
    QVERIFY2(sim.start(&why), qPrintable(why));
    const auto openRaw = [](const QString& path) {
      const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      termios t{};
      if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
      }
      return fd;
    };
    const int fds[2] = {openRaw(sim.transmitterPath()), openRaw(sim.meterPath())};
    const auto closeAll = qScopeGuard([&] {
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
    });
    QVERIFY(fds[0] >= 0 && fds[1] >= 0);
    QTRY_VERIFY(sim.hostPresent(Instr::Transmitter) && sim.hostPresent(Instr::Meter));
    const QByteArray requests[2] = {"!VE 32\r", "T"};
    const int crs[2] = {2, 1};
    const int bauds[2] = {Simulator::kTransmitterBaud, Simulator::kMeterBaud};
    for (int round = 0; round < 3; ++round) {
      QByteArray got[2];
      qint64 doneNs[2] = {-1, -1};
      QElapsedTimer t;
      t.start();
      for (int i : {0, 1}) QCOMPARE(::write(fds[i], requests[i].constData(), size_t(requests[i].size())),
                                    ssize_t(requests[i].size()));
      while ((doneNs[0] < 0 || doneNs[1] < 0) && t.elapsed() < 3000) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        ::poll(p, 2, 100);
        for (int i : {0, 1}) {
          char buf[256];
          const ssize_t n = ::read(fds[i], buf, sizeof buf);
          if (n > 0) got[i].append(buf, n);
          if (doneNs[i] < 0 && got[i].count('\r') == crs[i]) doneNs[i] = t.nsecsElapsed();
        }
      }
      QCOMPARE(got[0], QByteArray("!VE 32\r2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\r"));
      QVERIFY2(got[1].startsWith("FLOW RATE : ") && got[1].indexOf('\r') == 20, got[1].constData());
      for (int i : {0, 1}) {
        // 10 bits a character each way, to the reply's last CR.
        const qint64 chars = requests[i].size() + got[i].lastIndexOf('\r') + 1;
        const double wireNs = double(chars) * 10.0 * 1e9 / bauds[i];
        QVERIFY2(double(doneNs[i]) >= wireNs - 1000,
                 qPrintable(QString("line %1: %2 us for %3 us on the wire").arg(i).arg(doneNs[i] / 1000).arg(wireNs / 1000)));
      }
      QTest::qWait(20);  // the meter's LF
      for (int fd : fds) ::tcflush(fd, TCIFLUSH);
    }
  }
};

QTEST_GUILESS_MAIN(TstSimPorts)
#include "tst_sim_ports.moc"
