// Port choice and Preset through the real serial layer: the real window on
// QtSerialPort, real pseudo-terminals (and a device that does not exist), the
// real per-user settings store across a restart, and Preset against the
// instrument simulator.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

#include "sim/core/Simulator.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/Pty.h"
#include "support/StationParts.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"

namespace {

// One run of the program: its two ports, the settings store it shares with
// every other run, and the message boxes it showed.
struct Program {
  // Members are built in the order declared here: parts takes both ports and the clock, and w
  // takes parts and store, so w must stay below them. Destruction runs in reverse, so the window
  // goes before the ports it uses.
  comms::QtSerialPort port7K4;
  comms::QtSerialPort port9M2;
  common::QSettingsStore store;
  comms::EventLoopClock clock;
  StationParts parts{port7K4, port9M2, clock};
  window::FrmMain w;
  QList<window::MessageBoxRequest> messages;

  explicit Program(const comms::QtSerialPort::PathResolver& resolve)
      : port7K4(resolve), port9M2(resolve), w({parts.station, parts.binding, store}) {
    // The seam is in place before Form_Load, so a box shown while starting is recorded too. Tests
    // rely on this when they check that messages is empty straight after construction.
    w.setMessageSeam([this](const window::MessageBoxRequest& r) {
      messages << r;
      return true;
    });
    w.Form_Load();
  }
};

// Reads through a QSettings of its own, so the check does not depend on the window's store object.
// A key that was not saved gives an empty string.
QString stored(const QString& key) {
  QSettings s(QSettings::UserScope, QStringLiteral("7K4 Quernvale"));
  return s.value(QStringLiteral("Startup/") + key).toString();
}

// Setting the index from code does not emit activated, which Qt keeps for a user's choice, so it
// is emitted by hand. That also lets a test choose the row already current. Rows count from 0: row
// 2 is COM3.
void choose(QComboBox* list, int row) {
  list->setCurrentIndex(row);
  emit list->activated(row);
}

}  // namespace

class TestPortsEndToEnd : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Held by pointer so that init can make new pseudo-terminals for each test and cleanup can drop
  // them.
  std::unique_ptr<Pty> a_, b_, c_;
  std::map<int, QString> devices_;

  // The map is looked up at each call, not copied. A number it lacks gives a path in dir_ that
  // nothing creates, so COM7 becomes missing-COM7 and opening it fails.
  comms::QtSerialPort::PathResolver resolver() const {
    return [this](int n) {
      const auto it = devices_.find(n);
      return it != devices_.end() ? it->second : dir_.filePath(QStringLiteral("missing-COM%1").arg(n));
    };
  }

 private slots:
  // Runs before each test and each data row. With the settings cleared, the first Program of a
  // test starts on the defaults, COM1 and COM2.
  void init() {
    // The settings live in this test's private folders (isolation/).
    QSettings(QSettings::UserScope, QStringLiteral("7K4 Quernvale")).clear();
    a_ = std::make_unique<Pty>();
    b_ = std::make_unique<Pty>();
    c_ = std::make_unique<Pty>();
    QVERIFY(!a_->path.isEmpty() && !b_->path.isEmpty() && !c_->path.isEmpty());
    // COM4 is a second name of COM1's device, as a udev symlink would be.
    const QString alias = dir_.filePath(QStringLiteral("COM4"));
    // dir_ outlives the single tests, so the link of the previous one is still there, naming an
    // old device. QFile::link fails if the name exists.
    QFile::remove(alias);
    QVERIFY(QFile::link(a_->path, alias));
    devices_ = {{1, a_->path}, {2, b_->path}, {3, c_->path}, {4, alias}};
  }

  void cleanup() {
    c_.reset();
    b_.reset();
    a_.reset();
  }

  // The inner block ends the first run, which closes its ports; the second Program can then open
  // the same devices and has only the settings store to learn the choices from.
  void aMovedInstrumentStaysMovedAfterARestart() {
    {
      Program run(resolver());
      QVERIFY(run.messages.isEmpty());
      QCOMPARE(run.port7K4.devicePath(), a_->path);
      choose(control<QComboBox>(run.w, "Comm7K4"), 2);  // COM3
      QVERIFY(run.port7K4.PortOpen());
      QCOMPARE(run.port7K4.devicePath(), c_->path);
      // COM1 is free again, so the meter can have it.
      choose(control<QComboBox>(run.w, "Comm9M2"), 0);
      QVERIFY(run.port9M2.PortOpen());
      QCOMPARE(run.port9M2.devicePath(), a_->path);
      QVERIFY(run.messages.isEmpty());
      choose(control<QComboBox>(run.w, "lstFlowTol"), 4);
      choose(control<QComboBox>(run.w, "lst7K4Averages"), 9);
    }
    // The store holds the COM number, not the list row: row 2 is saved as 3, row 0 as 1.
    QCOMPARE(stored(QStringLiteral("COMM7K4")), QStringLiteral("3"));
    QCOMPARE(stored(QStringLiteral("COMM9M2")), QStringLiteral("1"));

    Program restart(resolver());
    QVERIFY(restart.messages.isEmpty());
    QCOMPARE(control<QComboBox>(restart.w, "Comm7K4")->currentText(), QStringLiteral("COM3"));
    QCOMPARE(control<QComboBox>(restart.w, "Comm9M2")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(control<QComboBox>(restart.w, "lstFlowTol")->currentText(), QStringLiteral("0.5 %"));
    QCOMPARE(control<QComboBox>(restart.w, "lst7K4Averages")->currentText(), QStringLiteral("10"));
    QVERIFY(restart.port7K4.PortOpen() && restart.port9M2.PortOpen());
    QCOMPARE(restart.port7K4.devicePath(), c_->path);
    QCOMPARE(restart.port9M2.devicePath(), a_->path);
  }

  void aMissingPortIsRefusedAndNotSaved() {
    {
      // COM3 is saved first so that the refusal has something to spoil: afterwards the list shows
      // COM7 and the port is closed, but the stored number is still 3.
      Program run(resolver());
      choose(control<QComboBox>(run.w, "Comm7K4"), 2);  // COM3 opens and is kept
      choose(control<QComboBox>(run.w, "Comm7K4"), 6);  // no COM7 on this machine
      QCOMPARE(run.messages.size(), 1);
      QCOMPARE(run.messages[0].prompt, QStringLiteral("COM7 is not available!"));
      QCOMPARE(run.messages[0].title, QStringLiteral("What you doing?"));
      QVERIFY2(run.messages[0].detail.contains(QStringLiteral("no such device")), qPrintable(run.messages[0].detail));
      QVERIFY(!run.port7K4.PortOpen());
      QCOMPARE(control<QComboBox>(run.w, "Comm7K4")->currentText(), QStringLiteral("COM7"));
      QCOMPARE(stored(QStringLiteral("COMM7K4")), QStringLiteral("3"));
      // The device COM3 was on is released.
      comms::QtSerialPort probe([this](int) { return c_->path; });
      // The probe ignores its port number and opens COM3's device directly, which would fail as in
      // use if the refused choice had left it held. It is gone again before the restart needs the
      // device.
      QVERIFY2(probe.setPortOpen(true), qPrintable(probe.errorString()));
    }
    Program restart(resolver());
    QVERIFY(restart.messages.isEmpty());
    QCOMPARE(restart.port7K4.devicePath(), c_->path);
  }

  // The two instruments never share a device, by its number or by another
  // name of it.
  void thePortTheOtherInstrumentHoldsIsRefused_data() {
    // The transmitter holds COM1 by default. Row 3 is COM4, whose path differs from COM1's though
    // it leads to the same device, so comparing numbers or path texts alone would miss it.
    QTest::addColumn<int>("row");
    QTest::newRow("same number") << 0;
    QTest::newRow("another name of the device") << 3;
  }
  void thePortTheOtherInstrumentHoldsIsRefused() {
    QFETCH(int, row);
    Program run(resolver());
    choose(control<QComboBox>(run.w, "Comm9M2"), row);
    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].prompt, QStringLiteral("COM%1 is not available!").arg(row + 1));
    QCOMPARE(run.messages[0].title, QStringLiteral("What you doing?"));
    QVERIFY2(run.messages[0].detail.contains(QStringLiteral("in use")), qPrintable(run.messages[0].detail));
    QVERIFY(!run.port9M2.PortOpen());
    QVERIFY(run.port7K4.PortOpen());
    QCOMPARE(run.port7K4.devicePath(), a_->path);
    // The store was emptied in init, so this shows that neither the start nor the refused choice
    // saved a meter port.
    QVERIFY(stored(QStringLiteral("COMM9M2")).isEmpty());
  }

  // The transmitter's own hold on COM1 must not count as the port being in use.
  void choosingThePortInUseAgainReopensIt() {
    Program run(resolver());
    choose(control<QComboBox>(run.w, "Comm7K4"), 0);
    QVERIFY(run.messages.isEmpty());
    QVERIFY(run.port7K4.PortOpen());
    QCOMPARE(run.port7K4.devicePath(), a_->path);
    QCOMPARE(stored(QStringLiteral("COMM7K4")), QStringLiteral("1"));
  }

  // PRESET 7K4 against the simulated transmitter: what it holds afterwards,
  // and what the refreshed settings tab shows.
  void presetWritesTheTransmitterAndShowsIt() {
    // Without pacing the simulator does not keep to the baud rates. It is declared before run so
    // that it outlives the program connected to it.
    sim::SimulatorOptions options;
    options.pacing = false;
    sim::Simulator sim(options);
    QString why;
    QVERIFY2(sim.start(&why), qPrintable(why));
    Program run([&](int n) {
      return n == 1   ? sim.hostPath(sim::Instr::Transmitter)
             : n == 2 ? sim.hostPath(sim::Instr::Meter)
                      : QStringLiteral("/nonexistent");
    });
    QVERIFY(run.messages.isEmpty());

    control<QPushButton>(run.w, "btnGet7K4")->click();
    QVERIFY(run.messages.isEmpty());
    QVERIFY(control<QPushButton>(run.w, "btnPreset7K4")->isEnabled());
    QCOMPARE(control<QComboBox>(run.w, "cbo7K4Model")->currentIndex(), 3);

    control<QRadioButton>(run.w, "optScaleType", 1)->setChecked(true);  // CZ
    control<QLineEdit>(run.w, "txtFsdFlow")->setText(QStringLiteral("150.5"));
    control<QComboBox>(run.w, "cboDecPoint")->setCurrentIndex(1);
    control<QComboBox>(run.w, "cboFlowUnits")->setCurrentIndex(13);  // "ltr/sec"
    // Drops the bytes of the read above, so the log holds only what Preset causes.
    sim.clearLog();
    control<QPushButton>(run.w, "btnPreset7K4")->click();
    QVERIFY(run.messages.isEmpty());

    // The flow of 150.5 with one decimal travels as 1505, and as -1505 for the low end, since this
    // scale runs to both sides of zero. Unit row 13 is sent as 13. The map sorts its keys, so the
    // order of writing is checked on the wire instead.
    const QMap<int, QString> expected = {{5, "2500"},  {32, "2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0"},
                                         {7, "-1505"}, {4, "-2500"},
                                         {8, "1505"},  {6, "1"},
                                         {10, "13"},   {30, "10000"},
                                         {2, "1"},     {42, "1"}};
    for (auto it = expected.begin(); it != expected.end(); ++it) QCOMPARE(sim.registerValue(it.key()), it.value());
    const QByteArray wire = sim.received(sim::Instr::Transmitter);
    QVERIFY(wire.startsWith("!SE 05 2500\r!SE 32 "));
    // Read back once each, then the refresh without register 32.
    QVERIFY(
        wire.contains("!SE 42 1\r!SU\r!SC\r!VE 05\r!VE 32\r!VE 07\r!VE 04\r!VE 08\r!VE 06\r!VE 10\r!VE 30\r"
                      "!VE 02\r!VE 42\r!VE 30\r"));
    // A second one would mean that the refresh had read register 32 as well. Register 30 does
    // appear twice above: once as read-back, once as the start of the refresh.
    QCOMPARE(wire.count("!VE 32"), 1);

    // The labels show the registers in the user's terms: 1505 is 150.5 again, and 10000 in
    // register 30 is a gain of 1.0000.
    QCOMPARE(control<QLabel>(run.w, "dblDISP_LO")->text(), QStringLiteral("-150.5"));
    QCOMPARE(control<QLabel>(run.w, "dblDISP_HI")->text(), QStringLiteral("150.5"));
    QCOMPARE(control<QLabel>(run.w, "strDISP_UN")->text(), QStringLiteral("ltr/sec"));
    QCOMPARE(control<QLabel>(run.w, "dblDP_LO")->text(), QStringLiteral("-2500 Pa"));
    QCOMPARE(control<QLabel>(run.w, "dblDP_HI")->text(), QStringLiteral("2500 Pa"));
    QCOMPARE(control<QLabel>(run.w, "dblGain")->text(), QStringLiteral("1.0000"));
    QVERIFY(control<QFrame>(run.w, "fraCoverNegMatch")->isHidden());
  }
};

// The window needs a QApplication, which QTEST_MAIN makes and the guiless variant does not.
QTEST_MAIN(TestPortsEndToEnd)
#include "tst_ports_e2e.moc"
