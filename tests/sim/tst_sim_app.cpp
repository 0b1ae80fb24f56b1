// The vkr-sim executable as ./dev demo and the benchmark start it: ports
// announced, commands on standard input and on the control socket, links
// taken away on the way out.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "SimClient.h"

using namespace simtest;

namespace {

// Stops only when the output ends with `end`, so that must be the last thing printed; text after
// it in the same read would run into the timeout. On a timeout it returns what came, and the
// caller's comparison shows it.
QByteArray readUntil(QProcess& p, const QByteArray& end, int timeoutMs = 5000) {
  QByteArray got;
  QElapsedTimer t;
  t.start();
  while (!got.endsWith(end) && t.elapsed() < timeoutMs) {
    if (p.bytesAvailable() == 0) p.waitForReadyRead(100);
    got += p.readAllStandardOutput();
  }
  return got;
}

// A command over the control socket, answered up to its final line.
QByteArray askSocket(const QString& path, const QByteArray& command) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = path.toLocal8Bit();
  // One byte less than the array is copied, and the address starts zeroed, so the path stays
  // terminated.
  std::strncpy(addr.sun_path, p.constData(), sizeof addr.sun_path - 1);
  QByteArray got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::write(fd, command.constData(), size_t(command.size())) == command.size()) {
    char buf[4096];
    // An error stops the reading as soon as "error: " is in, perhaps before the rest of its line,
    // so callers should test only the start.
    while (!got.endsWith("ok\n") && !got.contains("error: ")) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
  }
  ::close(fd);
  return got;
}

}  // namespace

class TstSimApp : public QObject {
  Q_OBJECT

 private:
  // Declared before the process and so destroyed after it: the directory outlives the simulator
  // that keeps its links there.
  QTemporaryDir dir_;
  QProcess sim_;

 private slots:
  void init() {
    // VKR_SIM when given, else the build tree's own vkr-sim.
    QString exe = qEnvironmentVariable("VKR_SIM");
    if (exe.isEmpty()) exe = QCoreApplication::applicationDirPath() + "/../sim/vkr-sim";
    if (!QFileInfo(exe).isExecutable()) QSKIP("no vkr-sim executable: build it, or name it in VKR_SIM");
    sim_.setProgram(exe);
    sim_.setArguments(
        {"--no-pacing", "--quiet", "--env", "--link-dir", dir_.path(), "--control", dir_.filePath("ctl")});
    sim_.start();
    QVERIFY(sim_.waitForStarted());
    // Once both lines are in, the ports are announced and a test may open them.
    const QByteArray env =
        ("VKR7K4_COM1=" + dir_.filePath("COM1") + "\nVKR7K4_COM2=" + dir_.filePath("COM2") + "\n").toLocal8Bit();
    QCOMPARE(readUntil(sim_, env), env);
  }

  // Runs after a failed test too; the next init() can't start sim_ again while it is running.
  void cleanup() {
    if (sim_.state() != QProcess::NotRunning) {
      sim_.kill();
      sim_.waitForFinished();
    }
  }

  void commandsReachTheInstruments() {
    QSerialPort tx, meter;
    QVERIFY(openPort(tx, dir_.filePath("COM1"), 2400));
    QVERIFY(openPort(meter, dir_.filePath("COM2"), 9600));
    // Two carriage returns: the echo, then the answer.
    QCOMPARE(exchange(tx, "!SE 30 9876\r", 2), QByteArray("!SE 30 9876\rOK\r"));

    // The register written over the serial line is read back through standard input. The first
    // "ok" answers the flow command.
    sim_.write("flow -750\nreg 30\n");
    QCOMPARE(readUntil(sim_, "30 9876\nok\n"), QByteArray("ok\n30 9876\nok\n"));
    meter.write("T");
    QCOMPARE(meterFlow(readLines(meter, 1).chopped(1), true), -750.0);

    const QByteArray status = askSocket(dir_.filePath("ctl"), "status\n");
    QVERIFY2(
        status.contains("flow -750") && status.contains("7k4 " + dir_.filePath("COM1").toLocal8Bit() + " host open"),
        status.constData());
    QVERIFY(askSocket(dir_.filePath("ctl"), "silent 7k4 maybe\n").startsWith("error: "));

    sim_.write("quit\n");
    QVERIFY(sim_.waitForFinished(5000));
    QCOMPARE(sim_.exitCode(), 0);
    // isSymLink(), because exists() is also false for a link left behind with its target gone.
    QVERIFY(!QFileInfo(dir_.filePath("COM1")).isSymLink());
    QVERIFY(!QFileInfo::exists(dir_.filePath("ctl")));
  }

  void terminationTakesTheLinksAway() {
    ::kill(pid_t(sim_.processId()), SIGTERM);
    QVERIFY(sim_.waitForFinished(5000));
    // A process that SIGTERM itself ends counts as a crash exit, so a normal one shows that the
    // simulator caught the signal and left in order.
    QCOMPARE(sim_.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(dir_.filePath("COM1")).isSymLink());
    QVERIFY(!QFileInfo(dir_.filePath("COM2")).isSymLink());
  }
};

QTEST_GUILESS_MAIN(TstSimApp)
#include "tst_sim_app.moc"
