// The instruments' ports as the operator runs them: a port chosen while an
// operation runs stays where it is and nothing is forgotten; otherwise what
// the session knew of the instrument is put aside, whether or not the port
// opens on the new COMn; the record names the device a port leads to.

#include <QtTest>

#include "common/SettingsKeys.h"
#include "core/InstrumentPorts.h"
#include "core/Operations.h"
#include "link/PortMap.h"
#include "support/MemorySettingsStore.h"
#include "support/StationRig.h"

using core::Instrument;
using Choice = core::InstrumentPorts::Choice;

namespace {

// A station that has read the scripted transmitter's settings and taken a
// reading of the meter.
struct Read {
  Read() : tx(s.port7K4), meter(s.port9M2) {
    tx.loadDefaults();
    s.inputs.readings = 0;  // N = 1
    core::ReadSettings(s.station);
    core::VerifyPoint(s.station, 0);
    s.op.messages.clear();
  }
  StationRig s;
  ScriptedTransmitter tx;
  ScriptedMeter meter;
  MemorySettingsStore settings;
  core::InstrumentPorts ports{s.station, settings};
};

}  // namespace

class TestInstrumentPorts : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Where a COMn leads comes from the settings here, not the environment.
    for (int n = 1; n <= 9; ++n) qunsetenv(qPrintable(QStringLiteral("VKR7K4_COM%1").arg(n)));
    qunsetenv(comms::kOnlyNamedPorts);
  }

  void aChoiceWhileAnOperationRunsIsRefused() {
    Read r;
    QVERIFY(r.s.station.knowledge().holdings().holdsAny());
    {
      core::Station::Run run(r.s.station, core::journal::Operation::ReadSettings);
      QVERIFY(run);
      QCOMPARE(r.ports.choose(Instrument::Transmitter, 3), Choice::Refused);
      QCOMPARE(r.ports.choose(Instrument::Meter, 4), Choice::Refused);
    }
    QCOMPARE(r.s.port7K4.CommPort(), 1);
    QCOMPARE(r.s.port9M2.CommPort(), 2);
    QVERIFY(r.s.port7K4.PortOpen() && r.s.port9M2.PortOpen());
    QCOMPARE(r.s.port7K4.closes + r.s.port9M2.closes, 0);
    QVERIFY(r.s.station.knowledge().holdings().holdsAny());
    QVERIFY(!r.s.station.knowledge().checks().transmitterBefore);
    QVERIFY(!r.s.station.knowledge().checks().meterPending);
  }

  void aChoicePutsAsideWhatWasKnown_data() {
    QTest::addColumn<int>("instrument");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<int>("choice");
    QTest::addRow("transmitter, a free port") << int(Instrument::Transmitter) << 3 << int(Choice::Opened);
    QTest::addRow("transmitter, no such device") << int(Instrument::Transmitter) << 9 << int(Choice::NotAvailable);
    QTest::addRow("transmitter, the meter's port") << int(Instrument::Transmitter) << 2 << int(Choice::NotAvailable);
    QTest::addRow("transmitter, its own port again") << int(Instrument::Transmitter) << 1 << int(Choice::Opened);
    QTest::addRow("meter, a free port") << int(Instrument::Meter) << 3 << int(Choice::Opened);
    QTest::addRow("meter, the transmitter's port") << int(Instrument::Meter) << 1 << int(Choice::NotAvailable);
  }
  void aChoicePutsAsideWhatWasKnown() {
    QFETCH(int, instrument);
    QFETCH(int, comPort);
    QFETCH(int, choice);
    Read r;
    const auto which = Instrument(instrument);
    ScriptedPort& port = which == Instrument::Transmitter ? r.s.port7K4 : r.s.port9M2;

    QCOMPARE(int(r.ports.choose(which, comPort)), choice);
    QCOMPARE(port.CommPort(), comPort);
    QCOMPARE(port.PortOpen(), choice == int(Choice::Opened));
    if (choice == int(Choice::NotAvailable)) QVERIFY(!port.errorString().isEmpty());
    // The instrument there now may be another: it is compared before it is
    // taken for the one before, even on the same COMn.
    if (which == Instrument::Transmitter) {
      QVERIFY(!r.s.station.knowledge().holdings().holdsAny());
      QVERIFY(r.s.station.knowledge().checks().transmitterBefore);
      QVERIFY(!r.s.station.knowledge().checks().meterPending);
    } else {
      QVERIFY(r.s.station.knowledge().holdings().holdsAny());
      QVERIFY(r.s.station.knowledge().checks().meterPending);
    }
  }

  void eachPortIsSetUpWithItsLine() {
    StationRig s;
    MemorySettingsStore settings;
    core::InstrumentPorts ports{s.station, settings};
    s.port7K4.setPortOpen(false);
    s.port9M2.setPortOpen(false);
    for (const auto& step : ports.setUp(Instrument::Transmitter, 3)) QVERIFY(step.ok);
    for (const auto& step : ports.setUp(Instrument::Meter, 4)) QVERIFY(step.ok);
    QCOMPARE(s.port7K4.settings, QStringLiteral("2400,N,8,1"));
    QCOMPARE(s.port9M2.settings, QStringLiteral("9600,N,8,1"));
    QCOMPARE(s.port7K4.inputLen, 1);
    QCOMPARE(s.port9M2.CommPort(), 4);
    QVERIFY(ports.open(Instrument::Transmitter).ok);
    QVERIFY(s.port7K4.PortOpen());

    // A step that fails carries the port's reason; the others still go.
    const QList<core::InstrumentPorts::Step> steps = ports.setUp(Instrument::Meter, 300);
    QCOMPARE(steps.size(), 4);
    QVERIFY(!steps[0].ok);
    QCOMPARE(steps[0].why, QStringLiteral("invalid port number 300"));
    QVERIFY(steps[1].ok && steps[2].ok && steps[3].ok);
    s.port9M2.existing.erase(4);
    const core::InstrumentPorts::Step open = ports.open(Instrument::Meter);
    QVERIFY(!open.ok);
    QCOMPARE(open.why, QStringLiteral("COM4: no such device"));
  }

  void theRecordNamesWhereEachPortLeads() {
    StationRig s;
    MemorySettingsStore settings;
    core::InstrumentPorts ports{s.station, settings};
    settings.save(common::keys::kApplication, common::keys::ports::kGroup, common::keys::ports::comPort(2),
                  QStringLiteral(" /dev/serial/by-id/usb-Meter-if00 "));
    // A scripted port names no device of its own: its COMn is looked up.
    QCOMPARE(ports.devicePath(Instrument::Meter), QStringLiteral("/dev/serial/by-id/usb-Meter-if00"));
    QCOMPARE(ports.devicePath(Instrument::Transmitter), comms::DefaultDevicePath(1));
  }
};

QTEST_GUILESS_MAIN(TestInstrumentPorts)
#include "tst_instrumentports.moc"
