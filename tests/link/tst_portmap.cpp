// Where COMn lives: the environment first, then the operator's Ports/COM<n>
// setting, then the platform's own name; opened by its stable name where
// the system offers one. The settings are a private folder of this test,
// whatever the environment says.

#include <pty.h>
#include <unistd.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "common/AppInfo.h"
#include "common/SettingsStore.h"
#include "link/PortMap.h"
#include "link/QtSerialPort.h"

class TestPortMap : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // Before the first settings access: QSettings reads these once.
    qputenv("HOME", home_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toLocal8Bit());
  }

  void mapping_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("environment");  // empty: unset
    QTest::addColumn<QVariant>("setting");        // invalid: absent
    QTest::addColumn<QString>("path");
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00-port0");
    QTest::newRow("nothing: the platform's name") << 3 << QByteArray() << QVariant() << comms::DefaultDevicePath(3);
    QTest::newRow("the setting") << 3 << QByteArray() << QVariant(byId) << byId;
    QTest::newRow("the setting, blanks trimmed") << 4 << QByteArray() << QVariant("  /dev/ttyUSB0 ") << "/dev/ttyUSB0";
    QTest::newRow("a setting with commas is read as text")
        << 5 << QByteArray() << QVariant(QStringList{"/dev/odd", "name"}) << "/dev/odd,name";
    QTest::newRow("a blank setting: the platform's name")
        << 6 << QByteArray() << QVariant("   ") << comms::DefaultDevicePath(6);
    QTest::newRow("the environment before the setting")
        << 7 << QByteArray("/dev/pts/9") << QVariant(byId) << "/dev/pts/9";
    QTest::newRow("the environment alone") << 8 << QByteArray("/dev/pts/4") << QVariant() << "/dev/pts/4";
  }
  void mapping() {
    QFETCH(int, n);
    QFETCH(QByteArray, environment);
    QFETCH(QVariant, setting);
    QFETCH(QString, path);
    const QByteArray variable = QStringLiteral("VKR7K4_COM%1").arg(n).toLatin1();
    const QString key = QStringLiteral("Ports/COM%1").arg(n);
    {
      QSettings store(QSettings::UserScope, common::kApplicationTitle);
      QVERIFY(store.fileName().startsWith(home_.path()));
      if (setting.isValid())
        store.setValue(key, setting);
      else
        store.remove(key);
    }
    if (environment.isEmpty())
      qunsetenv(variable.constData());
    else
      qputenv(variable.constData(), environment);
    common::QSettingsStore settings;
    QCOMPARE(comms::DevicePathForComPort(n, settings), path);
    qunsetenv(variable.constData());
  }

  void aPortOpensWhereTheOperatorMappedIt() {
    // Built without a resolver, as the program builds its ports: the mapping
    // comes from the per-user store at the open.
    const QString mapped = home_.filePath(QStringLiteral("no-adapter-here"));
    qunsetenv("VKR7K4_COM2");
    QSettings(QSettings::UserScope, common::kApplicationTitle).setValue(QStringLiteral("Ports/COM2"), mapped);
    comms::QtSerialPort port;
    QVERIFY(port.setCommPort(2));
    QVERIFY(!port.setPortOpen(true));
    QCOMPARE(port.devicePath(), mapped);
    QVERIFY2(port.errorString().contains(mapped), qPrintable(port.errorString()));
  }

  // A folder standing for /dev/serial/by-id: each link names an adapter.
  void theStableName_data() {
    QTest::addColumn<QString>("device");  // within the test's folder
    QTest::addColumn<QString>("stable");
    QTest::newRow("the device") << "ttyFAKE0" << "by-id/usb-Maker_A1-if00-port0";
    QTest::newRow("a link to it elsewhere") << "COM1" << "by-id/usb-Maker_A1-if00-port0";
    QTest::newRow("the stable name itself") << "by-id/usb-Other_B2-if00-port0" << "by-id/usb-Other_B2-if00-port0";
    QTest::newRow("a device without one") << "ttyFAKE2" << "ttyFAKE2";
    QTest::newRow("no such device") << "ttyNONE" << "ttyNONE";
  }
  void theStableName() {
    QFETCH(QString, device);
    QFETCH(QString, stable);
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(d + "by-id"));
    for (const char* tty : {"ttyFAKE0", "ttyFAKE1", "ttyFAKE2"}) {
      QFile f(d + QLatin1String(tty));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(d + "ttyFAKE0", d + "by-id/usb-Maker_A1-if00-port0"));
    QVERIFY(QFile::link(d + "ttyFAKE1", d + "by-id/usb-Other_B2-if00-port0"));
    QVERIFY(QFile::link(d + "ttyFAKE0", d + "COM1"));
    QCOMPARE(comms::StableDevicePath(d + device, d + "by-id"), d + stable);
    QCOMPARE(comms::StableDevicePath(d + device, d + "no-such-folder"), d + device);
  }

  // The port opens the device by its stable name, and says so.
  void aPortOpensByTheStableName() {
    int master = -1, slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("usb-Maker_A1-if00-port0"));
    QVERIFY(QFile::link(QString::fromLocal8Bit(name), link));
    comms::QtSerialPort port([&](int) { return QString::fromLocal8Bit(name); });
    port.setStableNamesFolder(dir.path());
    QVERIFY2(port.setPortOpen(true), qPrintable(port.errorString()));
    QCOMPARE(port.devicePath(), link);
    port.setPortOpen(false);
    ::close(slave);
    ::close(master);
  }

  // A device another process holds (here flock(1), which locks it as this
  // program does and becomes the command that keeps it) does not open, and
  // the reason names the process.
  void aPortInUseNamesItsHolder() {
    int master = -1, slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    const QString device = QString::fromLocal8Bit(name);
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), device, QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    comms::QtSerialPort port([&](int) { return device; });
    // Until flock(1) holds the lock the port opens; it is closed again.
    const auto heldElsewhere = [&] {
      if (!port.setPortOpen(true)) return port.errorString().contains(QLatin1String("in use"));
      port.setPortOpen(false);
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), 10000);
    const QString why = port.errorString();
    // Named flock or, once it ran its command, sleep.
    QVERIFY2(why.contains(QStringLiteral("process %1 (").arg(holder.processId())), qPrintable(why));
    holder.kill();
    holder.waitForFinished();
    const bool reopened = port.setPortOpen(true);
    QVERIFY2(reopened, qPrintable(port.errorString()));
    port.setPortOpen(false);
    ::close(slave);
    ::close(master);
  }

  // The demo's sessions open only the ports they are given.
  void onlyTheNamedPorts() {
    qputenv(comms::kOnlyNamedPorts, "1");
    qputenv("VKR7K4_COM1", "/dev/pts/9");
    qunsetenv("VKR7K4_COM3");
    QSettings(QSettings::UserScope, common::kApplicationTitle).setValue(QStringLiteral("Ports/COM3"), "/dev/ttyUSB0");
    common::QSettingsStore settings;
    QCOMPARE(comms::DevicePathForComPort(1, settings), QStringLiteral("/dev/pts/9"));
    QCOMPARE(comms::DevicePathForComPort(3, settings), QString());
    QCOMPARE(comms::DevicePathForComPort(4, settings), QString());
    comms::QtSerialPort port;
    QVERIFY(port.setCommPort(3));
    QVERIFY(!port.setPortOpen(true));
    QVERIFY2(port.errorString().startsWith(QLatin1String("nothing is named as COM3 here")), qPrintable(port.errorString()));
    qunsetenv(comms::kOnlyNamedPorts);
    qunsetenv("VKR7K4_COM1");
    QCOMPARE(comms::DevicePathForComPort(3, settings), QStringLiteral("/dev/ttyUSB0"));
  }

  void theDefaultName() {
#if defined(Q_OS_LINUX)
    QCOMPARE(comms::DefaultDevicePath(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(comms::DefaultDevicePath(8), QStringLiteral("/dev/ttyS7"));
#endif
  }
};

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
