// ZERO 7K4 and the match of one calibration point through the real serial
// layer, against the simulated instruments on their pseudo-terminals at the
// instruments' baud rates.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>

#include "support/Controls.h"
#include "support/SimStation.h"

using sim::Instr;

namespace {

// At the instruments' own baud rates.
SimStationOptions paced() {
  SimStationOptions o;
  o.pacing = true;
  return o;
}

// The program on COM1 (transmitter) and COM2 (meter), both mapped to the
// simulator's ptys, with the Match Flow tab set up as a Read settings of the
// simulator's start configuration (0..1500.0 ltr/min, LHZ) leaves it.
struct Station : SimStation {
  Station() : SimStation(paced()) {
    w->station().model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1500"));
    w->station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    control<QComboBox>(*w, "lst7K4Averages")->setCurrentIndex(1);  // 2 readings
    control<QComboBox>(*w, "lstFlowTol")->setCurrentIndex(9);      // 1.0 %
    control<QRadioButton>(*w, "optScaleType", 0)->setChecked(true);
    control<QFrame>(*w, "fraCoverMatchFlow")->hide();
  }
  QStringList titles() const {
    QStringList t;
    for (const auto& m : messages) t << m.title;
    return t;
  }
};

}  // namespace

class TestMatchE2E : public QObject {
  Q_OBJECT
 private slots:
  void zeroThenMatchAPointIntoTheTransmitter() {
    Station s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.messages.isEmpty());

    control<QPushButton>(*s.w, "btnZero7K4")->click();
    QCOMPARE(s.titles(), QStringList{QStringLiteral("DEVICE ZEROED")});
    QCOMPARE(s.sim.zeroOffset(), 0.0);

    s.sim.setFlow(300);  // +20 % of 1500
    control<QPushButton>(*s.w, "btnSet", 0)->click();
    QCOMPARE(s.messages.size(), 2);
    QCOMPARE(s.messages[1].prompt, QStringLiteral("Please set a flow between 285 ltr/min  and  315 ltr/min"));
    QCOMPARE(control<QLabel>(*s.w, "strActFlow", 0)->text(), QStringLiteral("300"));
    QCOMPARE(control<QLabel>(*s.w, "strYBits", 0)->text(), QStringLiteral("5000"));
    const QString x = control<QLabel>(*s.w, "strXBits", 0)->text();
    QVERIFY2(x.toInt() > 4000 && x.toInt() < 6000, qPrintable(x));

    // On the LHZ scale the negative half mirrors the point.
    for (int reg : {43, 53}) QCOMPARE(s.sim.registerValue(reg), x);
    for (int reg : {48, 58}) QCOMPARE(s.sim.registerValue(reg), QStringLiteral("5000"));
    for (int i : {0, 10}) QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), x);
    for (int i : {5, 15}) QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), QStringLiteral("5000"));
    const QByteArray sent = QByteArrayLiteral("!Z\r!M\r!M\r!SE 43 ") + x.toLatin1() + "\r!SE 48 5000\r!SE 53 " +
                            x.toLatin1() + "\r!SE 58 5000\r!SU\r!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r";
    QCOMPARE(s.sim.received(Instr::Transmitter), sent);
    QCOMPARE(s.sim.received(Instr::Meter), QByteArrayLiteral("TT"));
    QVERIFY(control<QLabel>(*s.w, "lblReadingNo")->isHidden() && control<QPushButton>(*s.w, "btnAbort")->isHidden());
  }

  void aFlowOutsideTheWindowWritesNothing() {
    Station s;
    QVERIFY2(s.started, qPrintable(s.error));
    const QMap<int, QString> before = s.sim.registers();
    s.sim.setFlow(330);  // +22 %: beyond 315
    control<QPushButton>(*s.w, "btnSet", 0)->click();
    QCOMPARE(s.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("FLOW OUTSIDE TOLLERENCE!")}));
    QCOMPARE(s.sim.received(Instr::Transmitter), QByteArrayLiteral("!M\r!M\r"));
    QCOMPARE(s.sim.registers(), before);
    QCOMPARE(control<QLabel>(*s.w, "strActFlow", 0)->text(), QStringLiteral(" ----------"));
  }

  // Both instruments at once: each reading's "T" and "!M" reach the
  // instruments together (read from the simulator's byte log, whose time
  // stamps are the moments it read them), the texts are those sent one
  // after the other, and the point is matched the same way. One after the
  // other the "!M" only goes once the meter's reply, some 20 ms at 9600
  // baud, has come.
  void bothAtOnceSendsEachPairTogether_data() {
    QTest::addColumn<bool>("together");
    QTest::newRow("one after the other") << false;
    QTest::newRow("both at once") << true;
  }

  void bothAtOnceSendsEachPairTogether() {
    QFETCH(bool, together);
    Station s;
    QVERIFY2(s.started, qPrintable(s.error));
    control<QCheckBox>(*s.w, "chkBothAtOnce")->setChecked(together);
    control<QComboBox>(*s.w, "lst7K4Averages")->setCurrentIndex(5);  // 6 readings
    s.sim.setFlow(300);
    s.sim.clearLog();
    control<QPushButton>(*s.w, "btnSet", 0)->click();
    QCOMPARE(s.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(control<QLabel>(*s.w, "strActFlow", 0)->text(), QStringLiteral("300"));
    const QByteArray x = control<QLabel>(*s.w, "strXBits", 0)->text().toLatin1();
    QCOMPARE(s.sim.received(Instr::Transmitter),
             QByteArray("!M\r").repeated(6) + "!SE 43 " + x + "\r!SE 48 5000\r!SE 53 " + x +
                 "\r!SE 58 5000\r!SU\r!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r");
    QCOMPARE(s.sim.received(Instr::Meter), QByteArray("TTTTTT"));

    QList<qint64> meterAt, measureAt;
    for (const sim::LogEntry& e : s.sim.byteLog()) {
      if (e.instr == Instr::Meter)
        for (char c : e.bytes)
          if (c == 'T') meterAt << e.usec;
      if (e.instr == Instr::Transmitter && e.bytes.startsWith("!M")) measureAt << e.usec;
    }
    QCOMPARE(meterAt.size(), 6);
    QCOMPARE(measureAt.size(), 6);
    // The median of the six: a busy machine may hold the simulator's
    // thread between its reads of the two lines now and then.
    QList<qint64> apart;
    for (int i = 0; i < 6; ++i) apart << measureAt[i] - meterAt[i];
    QList<qint64> magnitudes;
    for (qint64 a : apart) magnitudes << qAbs(a);
    std::sort(magnitudes.begin(), magnitudes.end());
    const qint64 median = (magnitudes[2] + magnitudes[3]) / 2;
    QString why = QStringLiteral("!M after T, us:");
    for (qint64 a : apart) why += QStringLiteral(" %1").arg(a);
    if (together)
      QVERIFY2(median <= 3000, qPrintable(why));
    else
      QVERIFY2(*std::min_element(apart.begin(), apart.end()) >= 15000, qPrintable(why));
  }
};

QTEST_MAIN(TestMatchE2E)
#include "tst_match_e2e.moc"
