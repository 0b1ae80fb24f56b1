// The same instrument after a port comes back: what the session held of the
// transmitter is read back and compared before the next operation sends
// anything else; another instrument stops every operation but Read
// settings until the settings are read again. The meter's first reply after
// its port came back must have the form of those before.

#include <QtTest>

#include "core/Operations.h"
#include "core/SameInstrument.h"
#include "link/RegisterTable.h"
#include "support/StationRig.h"

namespace {

const QString kTitle = QStringLiteral("NOT THE SAME VKR7K4!");

// A station that read the settings of the scripted transmitter in full.
struct Read {
  Read() : tx(s.port7K4), meter(s.port9M2) {
    tx.loadDefaults();
    s.inputs.readings = 0;  // N = 1
    core::ReadSettings(s.station);
    s.op.messages.clear();
    tx.commands.clear();
  }
  // The commands sent since, other than the reads.
  QStringList notReads() const {
    QStringList c = tx.commands;
    c.removeIf([](const QString& x) { return x.startsWith(QLatin1String("!VE ")); });
    return c;
  }
  StationRig s;
  ScriptedTransmitter tx;
  ScriptedMeter meter;
};

using Operation = std::function<void(core::Station&)>;

}  // namespace

Q_DECLARE_METATYPE(Operation)

class TestSameInstrument : public QObject {
  Q_OBJECT
 private slots:
  void anotherTransmitterStopsEveryOperationButReadSettings_data() {
    QTest::addColumn<Operation>("op");
    QTest::newRow("match") << Operation([](core::Station& s) { core::MatchPoint(s, 0); });
    QTest::newRow("reset") << Operation([](core::Station& s) { core::ResetLinearTable(s); });
    QTest::newRow("preset") << Operation([](core::Station& s) { core::Preset(s); });
    QTest::newRow("zero") << Operation([](core::Station& s) { core::Zero(s); });
    QTest::newRow("verify") << Operation([](core::Station& s) { core::VerifyPoint(s, 0); });
  }
  void anotherTransmitterStopsEveryOperationButReadSettings() {
    QFETCH(Operation, op);
    Read r;
    core::TransmitterPortReopened(r.s.station);
    // Another range model (K2 150 Pa) and display high on the port now.
    r.tx.registers[5] = QStringLiteral("1500");
    r.tx.registers[32] = QStringLiteral("1500,1500,1500,1530,6023,1125,443,0,9025,1076,0");
    r.tx.registers[8] = QStringLiteral("10000");
    op(r.s.station);
    QCOMPARE(r.s.op.titles(), QStringList{kTitle});
    const QString why = r.s.op.messages[0].prompt;
    for (const char* named : {"Register 05 (DP high): 2500 before, 1500 now.",
                              "Register 08 (display high (full-scale flow)): 15000 before, 10000 now.",
                              "Register 32 (range-model constants): 2500,2500,2500,2549,",
                              "on COM1", "\"Get 7K4 Settings\""})
      QVERIFY2(why.contains(QLatin1String(named)), qPrintable(why));
    QVERIFY2(!why.contains(QLatin1String("Register 30")), qPrintable(why));
    // Nothing but the reads went out: each register the session held, once.
    QCOMPARE(r.tx.commands.size(), qsizetype(comms::tx::kSnapshotSize));
    QVERIFY2(r.notReads().isEmpty(), qPrintable(r.notReads().join(", ")));
    QVERIFY(r.s.journal.calls.last().startsWith(QStringLiteral("outcome NotTheSame")));

    // Every later operation stops the same way, without reading again.
    r.tx.commands.clear();
    r.s.op.messages.clear();
    core::ResetLinearTable(r.s.station);
    QCOMPARE(r.s.op.prompts(), QStringList{why});
    QVERIFY(r.tx.commands.isEmpty());
    // Until the settings are read again: then the operation goes on.
    core::ReadSettings(r.s.station);
    r.s.op.messages.clear();
    core::ResetLinearTable(r.s.station);
    QCOMPARE(r.s.op.titles(), QStringList{QStringLiteral("CONFIRM!")});
    QVERIFY(r.notReads().contains(QStringLiteral("!SE 43  5000")));
  }

  void theSameTransmitterGoesOnAfterTheReads() {
    Read r;
    core::TransmitterPortReopened(r.s.station);
    core::TransmitterPortReopened(r.s.station);  // twice: compared once
    r.tx.registers[32] = QStringLiteral(" 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0");  // the same numbers
    core::Zero(r.s.station);
    QCOMPARE(r.s.op.titles(), QStringList{QStringLiteral("DEVICE ZEROED")});
    QCOMPARE(r.tx.commands.size(), qsizetype(comms::tx::kSnapshotSize + 1));
    QCOMPARE(r.tx.commands.last(), QStringLiteral("!Z"));
    // Compared once: the next operation reads nothing first.
    r.tx.commands.clear();
    core::Zero(r.s.station);
    QCOMPARE(r.tx.commands, QStringList{QStringLiteral("!Z")});
  }

  void aSilentTransmitterIsComparedWhenItAnswers() {
    Read r;
    core::TransmitterPortReopened(r.s.station);
    r.tx.silent = true;
    core::Zero(r.s.station);
    QCOMPARE(r.tx.commands, QStringList{QStringLiteral("!VE 30")});
    r.tx.silent = false;
    r.tx.registers[30] = QStringLiteral("9000");
    r.tx.commands.clear();
    r.s.op.messages.clear();
    core::Zero(r.s.station);
    QCOMPARE(r.s.op.titles(), QStringList{kTitle});
    QVERIFY(!r.tx.commands.contains(QStringLiteral("!Z")));
  }

  // Nothing was held (no read before the port came back): nothing to
  // compare, and the operation goes on as ever.
  void nothingHeldNothingCompared() {
    StationRig s;
    ScriptedTransmitter tx(s.port7K4);
    tx.loadDefaults();
    core::TransmitterPortReopened(s.station);
    core::Zero(s.station);
    QCOMPARE(tx.commands, QStringList{QStringLiteral("!Z")});
  }

  void theMetersRepliesMustHaveTheirFormerForm_data() {
    QTest::addColumn<QString>("after");  // the meter's line once its port came back
    QTest::addColumn<bool>("same");
    QTest::newRow("the same form, another flow") << QStringLiteral("FLOW RATE  :  301.000") << true;
    QTest::newRow("another label") << QStringLiteral("Q          :  300.000") << false;
    QTest::newRow("longer") << QStringLiteral("FLOW RATE  :  300.000 L/M") << false;
  }
  void theMetersRepliesMustHaveTheirFormerForm() {
    QFETCH(QString, after);
    QFETCH(bool, same);
    Read r;
    r.s.station.model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    r.meter.line = QStringLiteral("FLOW RATE  :  300.000");  // +20 % of 1500
    r.tx.setXBits(5000);
    core::MatchPoint(r.s.station, 0);
    QCOMPARE(r.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    core::MeterPortReopened(r.s.station);
    r.meter.line = after;
    r.s.op.messages.clear();
    r.tx.commands.clear();
    core::MatchPoint(r.s.station, 0);
    if (same) {
      QCOMPARE(r.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
      return;
    }
    QCOMPARE(r.s.op.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("NOT THE SAME VKR9M2!")}));
    QVERIFY2(r.s.op.messages[1].prompt.contains(after), qPrintable(r.s.op.messages[1].prompt));
    QVERIFY(r.tx.commands.isEmpty());  // not even "!M"
    QCOMPARE(r.s.station.model().text(core::Model::Field::RowFlow, 0), core::kClearedRow);
  }
};

QTEST_GUILESS_MAIN(TestSameInstrument)
#include "tst_sameinstrument.moc"
