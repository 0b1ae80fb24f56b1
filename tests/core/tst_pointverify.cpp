// VERIFY on the station with scripted instruments: what it refuses before
// anything goes out, the table it reads when it does not know it, and the
// x1000 readings taken as a match takes them.

#include <QtTest>

#include "core/Operations.h"
#include "support/StationRig.h"

using Field = core::Model::Field;

namespace {

QString meterLine(double flow) { return QStringLiteral("FLOW RATE  : ") + QString::asprintf("%8.3f", flow); }

// The station with its match inputs set as a Read settings of a 0..1000
// ltr/min CZ transmitter leaves them (without running one), the default
// table in the transmitter and nothing of it known.
struct Bench {
  explicit Bench(const QString& fs = QStringLiteral("1000")) : tx(s.port7K4), meter(s.port9M2) {
    m.setText(Field::DisplayHigh, fs);
    m.setText(Field::DisplayUnit, QStringLiteral("ltr/min"));
    s.inputs.tolerance = 9;
    s.inputs.toleranceCaption = QStringLiteral("1.0 %");
    s.inputs.readings = 1;  // 2 readings
    s.inputs.lhz = false;
    tx.loadDefaults();
    meter.crlf = false;
  }
  void verify(int row) { core::VerifyPoint(s.station, row); }
  QStringList tableReads() const {
    QStringList c;
    for (int reg = 43; reg <= 62; ++reg) c << QStringLiteral("!VE %1").arg(reg);
    return c;
  }

  StationRig s;
  core::Model& m = s.station.model();
  ScriptedTransmitter tx;
  ScriptedMeter meter;
};

}  // namespace

class TestPointVerify : public QObject {
  Q_OBJECT
 private slots:
  void refusals_data() {
    QTest::addColumn<QString>("fs");
    QTest::addColumn<QString>("mpe");  // the permissible error chosen; "" for none
    QTest::addColumn<QString>("entry43");  // what register 43 holds
    QTest::addColumn<bool>("readsTable");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("no full scale") << "" << "1.0 %" << "5000" << false
                                   << "The full scale flow (Display High) is empty, not a number or zero.\r\n\r\n"
                                      "Please read the 7K4 settings with 'Get 7K4 Settings' on the '7K4 Settings' "
                                      "tab before verifying.";
    QTest::newRow("no permissible error") << "1000" << "" << "5000" << false
                                          << "Please choose a Permissible Error (FSD) before verifying.";
    QTest::newRow("a table entry no number")
        << "1000" << "1.0 %" << "OK" << true
        << "The linearisation table the VKR7K4 holds gives no indicated flow: on a side, an entry is not a whole "
           "number or its X bits do not rise from 20 % to 100 %.\n\nMatch the points, or reset the table, before "
           "verifying.";
    QTest::newRow("X bits that do not rise") << "1000" << "1.0 %" << "12000" << true
                                             << "The linearisation table the VKR7K4 holds gives no indicated flow: on "
                                                "a side, an entry is not a whole number or its X bits do not rise "
                                                "from 20 % to 100 %.\n\nMatch the points, or reset the table, "
                                                "before verifying.";
  }
  void refusals() {
    QFETCH(QString, fs);
    QFETCH(QString, mpe);
    QFETCH(QString, entry43);
    QFETCH(bool, readsTable);
    QFETCH(QString, prompt);
    Bench b(fs);
    b.s.inputs.mpe = mpe.isEmpty() ? -1 : 5;
    b.s.inputs.mpeCaption = mpe;
    b.tx.registers[43] = entry43;
    b.verify(0);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("CANNOT VERIFY!")});
    QCOMPARE(b.s.op.prompts(), QStringList{prompt});
    QCOMPARE(b.tx.commands, readsTable ? b.tableReads() : QStringList{});
    QVERIFY(b.s.port9M2.writes.isEmpty());
    QVERIFY(!b.s.station.busy());
    QCOMPARE(b.s.journal.calls.first(), QStringLiteral("started Verify"));
    QVERIFY2(b.s.journal.calls.last().startsWith(readsTable ? "outcome BadReply " : "outcome Refused "),
             qPrintable(b.s.journal.calls.last()));
  }

  // The table is read once; Cancel at the prompt then sends nothing more.
  void theTableIsReadBeforeThePrompt() {
    Bench b;
    b.s.op.answer = [](const core::Message&) { return false; };
    b.verify(7);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.s.op.prompts(),
             QStringList{QStringLiteral("Please set a flow between -590 ltr/min  and  -610 ltr/min")});
    QCOMPARE(b.tx.commands, b.tableReads());
    // Each entry read is journalled and kept as the last reply.
    QCOMPARE(b.s.journal.calls.filter(QRegularExpression(QStringLiteral("^register "))).size(), 20);
    QCOMPARE(b.s.station.knowledge().lastReply(), b.tx.registers[62]);
    b.tx.commands.clear();
    b.verify(7);
    QVERIFY(b.tx.commands.isEmpty());
    QVERIFY(b.s.port9M2.writes.isEmpty());
  }

  // The readings as a match takes them: the x1000 step included. A meter
  // reading 0.312 with x1000 is a flow of 312 at full scale 1500; X bits
  // 5120 through the default table indicate 307.2.
  void readingsAsForAMatch() {
    Bench b(QStringLiteral("1500"));
    b.s.inputs.x1000 = true;
    b.meter.line = meterLine(0.312);
    b.tx.setXBits(5120);
    b.verify(0);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QStringList expected = b.tableReads();
    expected << QStringLiteral("!M") << QStringLiteral("!M");
    QCOMPARE(b.tx.commands, expected);
    QCOMPARE(b.s.journal.readings.size(), 2);
    QCOMPARE(b.s.journal.readings[0].flow, 312.0);
    QCOMPARE(b.s.journal.readings[0].yBits, 5200.0);
    QCOMPARE(b.s.journal.readings[0].xBits, 5120.0);
    QCOMPARE(b.m.text(Field::VerifyFlow, 0).trimmed(), QStringLiteral("312"));
    QCOMPARE(b.m.text(Field::VerifyIndicated, 0), QStringLiteral("307.2"));
    QCOMPARE(b.m.verifyRunRow(), -1);
    // The Match Flow tab's row is untouched.
    QCOMPARE(b.m.text(Field::RowFlow, 0), core::kClearedRow);
  }
};

QTEST_GUILESS_MAIN(TestPointVerify)
#include "tst_pointverify.moc"
