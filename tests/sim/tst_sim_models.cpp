// The instrument models and the fault shaping in process, and the control
// language: what the ptys cannot show cheaply.

#include <QTest>
#include <random>
#include <set>

#include "SimClient.h"
#include "sim/core/ControlCommands.h"
#include "sim/core/Faults.h"
#include "sim/core/Meter.h"
#include "sim/core/Rig.h"
#include <cmath>
#include <limits>
#include "sim/core/Simulator.h"
#include "sim/core/Transmitter.h"

using namespace sim;
using namespace simtest;

namespace {
SimulatorOptions unpaced() {
  SimulatorOptions o;
  o.pacing = false;
  return o;
}
}  // namespace

class TstSimModels : public QObject {
  Q_OBJECT

 private slots:
  void commandInPiecesAndSeveralAtOnce() {
    Transmitter t;
    QCOMPARE(t.feed("!VE"), QByteArray());
    QCOMPARE(t.feed(" 06"), QByteArray());
    QCOMPARE(t.feed("\r!VE 07\r!Z\r"), QByteArray("!VE 06\r1\r!VE 07\r0\r!Z\r"));
  }

  void overlongCommandIsRefused() {
    Transmitter t;
    const QByteArray huge = "!SE 30 " + QByteArray(5000, '1');
    const QByteArray out = t.feed(huge + "\r");
    QVERIFY(out.endsWith("\rERR\r"));
    QCOMPARE(out.size(), Transmitter::kMaxCommandLength + 5);
    QCOMPARE(t.registers().value(30), QString("10000"));
    QCOMPARE(t.feed("!VE 30\r"), QByteArray("!VE 30\r10000\r"));  // the next line starts afresh
  }

  // Storing nothing: every answer as usual, no register changed; a value
  // the register cannot hold is still refused.
  void storeNothingAnswersButKeeps() {
    Transmitter t;
    t.setStoreNothing(true);
    QCOMPARE(t.feed("!SE 43 4816\r!SE 48  6000\r!SE 08 2e4\r!SU\r!SC\r"),
             QByteArray("!SE 43 4816\rOK\r!SE 48  6000\rOK\r!SE 08 2e4\rERR\r!SU\rOK\r!SC\rOK\r"));
    QCOMPARE(t.feed("!VE 43\r!VE 48\r"), QByteArray("!VE 43\r5000\r!VE 48\r5000\r"));
    t.setStoreNothing(false);
    QCOMPARE(t.feed("!SE 43 4816\r!VE 43\r"), QByteArray("!SE 43 4816\rOK\r!VE 43\r4816\r"));
  }

  // Read settings must find a K4 2500 Pa transmitter, LHZ, 0..1500 ltr/min.
  void startConfigurationReadsPlausibly() {
    const RegisterStore r;
    const qint64 packed = *r.intValue(40);
    const qint64 unit = *r.intValue(3);
    const int decimals = int((packed >> (4 * unit)) & 15);
    QCOMPARE(decimals, 0);
    QCOMPARE(double(*r.intValue(32)) / std::pow(10.0, decimals), 2500.0);
    QCOMPARE(*r.intValue(5), *r.intValue(32));
    QCOMPARE(*r.intValue(4), 0);
    QCOMPARE(*r.displayHigh(), 1500.0);
    for (int k = 0; k < 5; ++k)
      for (int base : {43, 48, 53, 58}) QCOMPARE(*r.intValue(base + k), 5000 * (k + 1));
  }

  void characteristicIsMonotonicAndNearlyStraight() {
    Transmitter t;
    t.setZeroOffset(0);
    int previous = t.xBitsAt(-1800);
    for (double flow = -1800; flow <= 1800; flow += 7.5) {
      const int bits = t.xBitsAt(flow);
      QVERIFY(bits >= previous);
      previous = bits;
      const double straight = 25000.0 * flow / 1500.0;
      QVERIFY2(qAbs(bits - straight) <= 0.04 * qAbs(straight) + 1, qPrintable(QString::number(flow)));
    }
    QCOMPARE(t.xBitsAt(0), 0);
    QVERIFY(t.xBitsAt(300) != 5000);  // not straight: the table has work to do
  }

  // The documented raw response, changed part by part, and the indication
  // the table the transmitter holds makes of it.
  void curveAndIndication_data() {
    QTest::addColumn<double>("bow");
    QTest::addColumn<double>("gainNegative");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("flow");
    QTest::addColumn<int>("xBits");
    QTest::newRow("as it starts, +20 %") << 0.03 << 0.985 << 0.0 << 300.0 << 5120;
    QTest::newRow("as it starts, -100 %") << 0.03 << 0.985 << 0.0 << -1500.0 << -24625;
    QTest::newRow("straight") << 0.0 << 1.0 << 0.0 << -450.0 << -7500;
    QTest::newRow("an offset") << 0.0 << 1.0 << 0.5 << 750.0 << 12625;
    QTest::newRow("beyond full scale: no bow") << 0.03 << 0.985 << 0.0 << 1800.0 << 30000;
  }
  void curveAndIndication() {
    QFETCH(double, bow);
    QFETCH(double, gainNegative);
    QFETCH(double, offset);
    QFETCH(double, flow);
    QFETCH(int, xBits);
    Transmitter t;
    t.setZeroOffset(0);
    Curve c;
    c.bow = bow;
    c.gainNegative = gainNegative;
    c.offset = offset;
    t.setCurve(c);
    QCOMPARE(t.xBitsAt(flow), xBits);
    // The default table: Y equal to X, so the indication is X at full scale.
    QCOMPARE(*t.indicationAt(flow), xBits / 25000.0 * 1500);
    // A matched +20 % point takes the error there away.
    QCOMPARE(t.feed("!SE 43 " + QByteArray::number(t.xBitsAt(300)) + "\r").right(3), QByteArray("OK\r"));
    QCOMPARE(t.feed("!SE 53 " + QByteArray::number(-t.xBitsAt(-300)) + "\r").right(3), QByteArray("OK\r"));
    QCOMPARE(*t.indicationAt(300), 300.0);
    QCOMPARE(*t.indicationAt(-300), -300.0);
    // A table whose X points do not rise gives none.
    t.feed("!SE 44 100\r");
    QVERIFY(!t.indicationAt(300));
  }

  void characteristicFollowsDisplayHigh() {
    Transmitter t;
    t.setZeroOffset(0);
    QCOMPARE(t.feed("!SE 08 10000\r"), QByteArray("!SE 08 10000\rOK\r"));
    QCOMPARE(t.xBitsAt(1000), 25000);
  }

  void meterLine_data() {
    QTest::addColumn<double>("flow");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("zero") << 0.0 << QByteArray("FLOW RATE :    0.000");
    QTest::newRow("three decimals") << 12.345 << QByteArray("FLOW RATE :   12.345");
    QTest::newRow("negative") << -12.345 << QByteArray("FLOW RATE : - 12.345");
    QTest::newRow("two decimals") << 750.0 << QByteArray("FLOW RATE :   750.00");
    QTest::newRow("one decimal") << -1500.0 << QByteArray("FLOW RATE : - 1500.0");
    QTest::newRow("none") << 123456.0 << QByteArray("FLOW RATE :   123456");
    QTest::newRow("over range") << 1e7 << QByteArray("FLOW RATE :   999999");
    QTest::newRow("rounds to zero, no sign") << -0.0001 << QByteArray("FLOW RATE :    0.000");
  }

  void meterLine() {
    QFETCH(double, flow);
    QFETCH(QByteArray, line);
    QCOMPARE(Meter::formatLine(flow), line);
  }

  void meterAnswersEveryTAndNothingElse() {
    Rig rig;
    rig.setFlow(1.5);
    Meter m(&rig);
    QCOMPARE(m.feed("x\rT\nt"), Meter::formatLine(1.5) + "\r\n");
    QCOMPARE(m.receive("TT").size(), 2);
  }

  void noiseStaysWithinItsAmplitude() {
    Rig rig;
    rig.setFlow(100);
    rig.setNoise(0.5);
    std::mt19937 rng(7);
    bool varied = false;
    for (int i = 0; i < 200; ++i) {
      const double f = rig.sample(rng);
      QVERIFY(f >= 99.5 && f <= 100.5);
      varied = varied || f != 100;
    }
    QVERIFY(varied);
  }

  // The true flow on a clock the test moves: a step with a time constant,
  // a drift from the setting on, and changes of either midway that carry on
  // from where the flow stands.
  void rigFollowsItsSettingOverTime_data() {
    QTest::addColumn<double>("tau");
    QTest::addColumn<double>("drift");
    QTest::addColumn<double>("at");  // seconds after the step from 0 to 100
    QTest::addColumn<double>("expected");
    const double e1 = 100 * (1 - std::exp(-1.0));
    QTest::newRow("at once, no drift") << 0.0 << 0.0 << 0.0 << 100.0;
    QTest::newRow("one time constant") << 2.0 << 0.0 << 2.0 << e1;
    QTest::newRow("at the step") << 2.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("five time constants") << 2.0 << 0.0 << 10.0 << 100 * (1 - std::exp(-5.0));
    QTest::newRow("drift alone") << 0.0 << 0.5 << 4.0 << 102.0;
    QTest::newRow("drift downwards") << 0.0 << -0.25 << 8.0 << 98.0;
    QTest::newRow("both") << 2.0 << 0.5 << 2.0 << e1 + 1.0;
  }

  void rigFollowsItsSettingOverTime() {
    QFETCH(double, tau);
    QFETCH(double, drift);
    QFETCH(double, at);
    QFETCH(double, expected);
    double now = 50;
    Rig rig;
    rig.setClock([&now] { return now; });
    rig.setTimeConstant(tau);
    rig.setDrift(drift);
    rig.setFlow(100);
    QCOMPARE(rig.flow(), 100.0);  // the setting, not the flow now
    now += at;
    QVERIFY2(std::fabs(rig.trueFlow() - expected) < 1e-9, qPrintable(QString::number(rig.trueFlow(), 'g', 12)));
    std::mt19937 rng(3);
    QVERIFY(std::fabs(rig.sample(rng) - expected) < 1e-9);  // no noise: the flow itself
  }

  void rigChangesCarryOnFromTheFlowStanding() {
    double now = 0;
    Rig rig;
    rig.setClock([&now] { return now; });
    rig.setTimeConstant(1);
    rig.setFlow(100);
    now = 1;
    const double standing = rig.trueFlow();
    // A new time constant: no jump, then the rest of the step at the new pace.
    rig.setTimeConstant(4);
    QVERIFY(std::fabs(rig.trueFlow() - standing) < 1e-9);
    now = 5;
    QVERIFY(std::fabs(rig.trueFlow() - (100 - (100 - standing) * std::exp(-1.0))) < 1e-9);
    // A drift that stops keeps what it crept.
    rig.setTimeConstant(0);
    rig.setDrift(1);
    now = 7;
    QVERIFY(std::fabs(rig.trueFlow() - 102) < 1e-6);
    rig.setDrift(0);
    now = 100;
    QVERIFY(std::fabs(rig.trueFlow() - 102) < 1e-6);
    // A new setting starts from where the flow stands.
    rig.setTimeConstant(2);
    rig.setFlow(0);
    QVERIFY(std::fabs(rig.trueFlow() - 102) < 1e-6);
    // Settings that are no numbers change nothing.
    rig.setTimeConstant(-1);
    rig.setTimeConstant(std::nan(""));
    rig.setDrift(std::numeric_limits<double>::infinity());
    QCOMPARE(rig.timeConstant(), 2.0);
    QCOMPARE(rig.drift(), 0.0);
  }

  // The cell: hysteresis by the direction the flow last moved (by
  // magnitude, on either side), an offset a series drawn anew at each rise,
  // and a zero that drifts on the rig's clock from the last zero.
  void cellReadsByDirectionSeriesAndTime() {
    double now = 0;
    Rig rig;
    rig.setClock([&now] { return now; });
    Transmitter t(&rig, 5);
    t.setZeroOffset(0);
    t.setCurve({0.0, 1.0, 1.0, 0.0});  // straight: 25000 bits at 1500
    const auto bitsAt = [&](double flow) {
      rig.setFlow(flow);
      return t.xBitsAt(flow);
    };
    // All at 0: the curve alone, whatever the approach.
    QCOMPARE(bitsAt(750), 12500);
    QCOMPARE(bitsAt(300), 5000);
    QCOMPARE(bitsAt(750), 12500);

    t.setCell({0.4, 0.0, 0.0});  // 0.4 % FS: 100 bits down less up
    QCOMPARE(bitsAt(750), 12500 - 50);  // rising
    QCOMPARE(bitsAt(1500), 25000 - 50);
    QCOMPARE(bitsAt(750), 12500 + 50);  // falling
    QCOMPARE(bitsAt(0), 50);            // the zero from above
    QCOMPARE(bitsAt(-750), -12500 + 50);  // rising in magnitude on the negative side
    QCOMPARE(bitsAt(-300), -5000 - 50);   // falling towards zero
    QCOMPARE(bitsAt(-300), -5000 - 50);   // the same setting moves nothing

    // Repeatability: one offset a rise, the same while it falls, reproducible.
    t.setCell({0.0, 0.2, 0.0});
    std::vector<int> up, down;
    for (int series = 0; series < 6; ++series) {
      bitsAt(0);
      up.push_back(bitsAt(750));
      down.push_back(bitsAt(600) + 2500);  // 600 reads 10000 bits straight
    }
    QCOMPARE(up, down);
    QVERIFY(std::set<int>(up.begin(), up.end()).size() > 3);
    for (int b : up) QVERIFY(std::abs(b - 12500) < 5 * 50);  // within 5 sigma of 0.2 % FS
    // The offset of a series is the seed's and the series' number's alone.
    Transmitter twin(&rig, 5);
    twin.setZeroOffset(0);
    twin.setCurve({0.0, 1.0, 1.0, 0.0});
    twin.setCell({0.0, 0.2, 0.0});
    QCOMPARE(twin.xBitsAt(600), t.xBitsAt(600));

    // Zero drift: 0.1 % FS a minute is 25 bits a minute, from the last zero.
    t.setCell({0.0, 0.0, 0.1});
    QCOMPARE(t.zeroOffset(), 0.0);
    now += 120;
    QCOMPARE(t.zeroOffset(), 50.0);
    QCOMPARE(t.receive("!Z\r").size(), 1);
    QCOMPARE(t.zeroOffset(), 0.0);
    now += 60;
    QCOMPARE(t.zeroOffset(), 25.0);
    t.setCell({});  // the drift stops, what it crept stays
    now += 600;
    QCOMPARE(t.zeroOffset(), 25.0);
  }

  void shape_data() {
    QTest::addColumn<FaultSettings>("faults");
    QTest::addColumn<QByteArray>("wire");
    const auto with = [](auto change) {
      FaultSettings f;
      change(f);
      return f;
    };
    QTest::newRow("none") << FaultSettings{} << QByteArray("!VE 30\r10000\r");
    QTest::newRow("silent") << with([](FaultSettings& f) { f.silent = true; }) << QByteArray();
    QTest::newRow("crlf") << with([](FaultSettings& f) { f.crLf = true; }) << QByteArray("!VE 30\r\n10000\r\n");
    QTest::newRow("no CR") << with([](FaultSettings& f) { f.noCr = true; }) << QByteArray("!VE 30\r10000");
    QTest::newRow("no CR, CR LF") << with([](FaultSettings& f) { f.noCr = f.crLf = true; })
                                  << QByteArray("!VE 30\r\n10000\n");
    QTest::newRow("long") << with([](FaultSettings& f) {
      f.longLine = true;
      f.longLength = 6;
    }) << QByteArray("!VE 30\r10000######\r");
  }

  void shape() {
    QFETCH(FaultSettings, faults);
    QFETCH(QByteArray, wire);
    std::mt19937 rng(1);
    QByteArray got;
    for (const Segment& s : shapeReply(Reply{{"!VE 30", "10000"}}, "\r", faults, rng)) got += s.bytes;
    QCOMPARE(got, wire);
  }

  void piecesSplitWithPauses() {
    FaultSettings f;
    f.pieces = true;
    f.pieceSize = 4;
    f.piecePauseMs = 30;
    std::mt19937 rng(1);
    const QList<Segment> s = shapeReply(Reply{{"!VE 30", "10000"}}, "\r", f, rng);
    QCOMPARE(s.size(), 4);  // 13 bytes
    QCOMPARE(s[0].pauseBeforeMs, 0);
    QCOMPARE(s[1].pauseBeforeMs, 30);
    QCOMPARE(s[3].bytes, QByteArray("\r"));
  }

  void garbageNeverEndsALine() {
    FaultSettings f;
    f.garbage = true;
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
      const QList<Segment> s = shapeReply(Reply{{"T"}}, "\r\n", f, rng);
      QCOMPARE(s.size(), 1);
      QVERIFY(s[0].bytes.startsWith(garbageMarker()));
      QCOMPARE(s[0].bytes.count('\r'), 1);
      QCOMPARE(s[0].bytes.count('\n'), 1);
      QVERIFY(s[0].bytes.endsWith("T\r\n"));
    }
  }

  void control_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::newRow("flow") << "flow -750.5" << true;
    QTest::newRow("flow, no number") << "flow fast" << false;
    QTest::newRow("silent") << "silent 7k4 on" << true;
    QTest::newRow("silent, unknown instrument") << "silent 7k5 on" << false;
    QTest::newRow("delay") << "delay 9m2 300" << true;
    QTest::newRow("delay, negative") << "delay 9m2 -3" << false;
    QTest::newRow("pieces, neither on nor off") << "pieces 7k4 maybe" << false;
    QTest::newRow("register set") << "reg 08 20000" << true;
    QTest::newRow("store nothing") << "nostore on" << true;
    QTest::newRow("store nothing, neither on nor off") << "nostore 7k4" << false;
    QTest::newRow("register, bad value") << "reg 08 2e4" << false;
    QTest::newRow("register out of range") << "reg 100" << false;
    QTest::newRow("curve shown") << "curve" << true;
    QTest::newRow("curve changed") << "curve bow 0.01 gain- 0.99 offset -0.1" << true;
    QTest::newRow("curve, unknown part") << "curve tilt 2" << false;
    QTest::newRow("curve, no value") << "curve bow" << false;
    QTest::newRow("cell changed") << "cell hysteresis 0.2 repeatability 0.05 zerodrift -0.01" << true;
    QTest::newRow("cell, unknown part") << "cell bow 0.1" << false;
    QTest::newRow("cell, negative repeatability") << "cell repeatability -1" << false;
    QTest::newRow("curve, no gain") << "curve gain+ 0" << false;
    QTest::newRow("curve, stuck cell") << "curve stuck 37" << true;
    QTest::newRow("curve, stuck cell off") << "curve stuck off" << true;
    QTest::newRow("curve, stuck at a fraction") << "curve stuck 3.5" << false;
    QTest::newRow("unknown") << "fly 3" << false;
  }

  void control() {
    QFETCH(QString, command);
    QFETCH(bool, ok);
    Simulator sim(unpaced());
    QVERIFY(sim.start());
    const CommandResult r = runCommand(sim, command);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.lines.last().startsWith(ok ? "ok" : "error: "), true);
    QVERIFY(!r.quit);
  }

  void controlChangesTheSimulator() {
    Simulator sim(unpaced());
    QVERIFY(sim.start());
    runCommand(sim, "flow -750.5");
    QCOMPARE(sim.flow(), -750.5);
    runCommand(sim, "silent 7k4 on");
    runCommand(sim, "delay 9m2 300");
    runCommand(sim, "late 9m2 2500");
    QVERIFY(sim.faults(Instr::Transmitter).silent);
    QCOMPARE(sim.faults(Instr::Meter).delayMs, 300);
    QCOMPARE(sim.faults(Instr::Meter).lateOnceMs, 2500);
    runCommand(sim, "nostore on");
    QVERIFY(sim.storeNothing());
    QVERIFY(runCommand(sim, "status").lines.join('\n').contains("nostore"));
    runCommand(sim, "clear");
    QCOMPARE(sim.faults(Instr::Meter), FaultSettings{});
    QVERIFY(!sim.storeNothing());
    QCOMPARE(runCommand(sim, "reg 8 20000").lines, QStringList({"08 20000", "ok"}));
    QVERIFY(runCommand(sim, "regs").lines.contains("32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0"));
    runCommand(sim, "unplug 9m2");
    QVERIFY(!sim.isPlugged(Instr::Meter));
    QVERIFY(runCommand(sim, "plug 9m2").ok);
    QVERIFY(sim.isPlugged(Instr::Meter));
    // The curve, and the indication and true error at the rig's flow.
    QCOMPARE(runCommand(sim, "curve gain+ 1.01").lines,
             QStringList({"curve bow 0.03 gain+ 1.01 gain- 0.985 offset 0 stuck off", "ok"}));
    QCOMPARE(sim.curve().gainPositive, 1.01);
    sim.setZeroOffset(0);
    runCommand(sim, "flow 750");
    const QStringList status = runCommand(sim, "status").lines;
    // At full scale 2000.0 (register 08 above): X = 25000 * 1.01 * 0.375 *
    // (1 + 0.03 * 0.625) = 9646.1, measured as 9646, is 771.68 ltr/min
    // through the default table: 21.68 high, 1.084 % of full scale.
    QVERIFY2(status.contains("7k4 xbits 9646 indication 771.68 error 1.0840 %FS"), qPrintable(status.join('\n')));
    // A dead cell gives the same X bits at every flow, until it is freed.
    QVERIFY(runCommand(sim, "curve stuck 37").ok);
    QCOMPARE(sim.xBits(), 37);
    QVERIFY(runCommand(sim, "curve stuck off").ok);
    QCOMPARE(sim.xBits(), 9646);
    QCOMPARE(runCommand(sim, "cell hysteresis 0.3 zerodrift 0.002").lines,
             QStringList({"cell hysteresis 0.3 repeatability 0 zerodrift 0.002", "ok"}));
    QCOMPARE(sim.cell(), (Cell{0.3, 0.0, 0.002}));
    QVERIFY(runCommand(sim, "status").lines.contains("7k4 cell hysteresis 0.3 repeatability 0 zerodrift 0.002"));
    QVERIFY(runCommand(sim, "quit").quit);
  }
};

QTEST_GUILESS_MAIN(TstSimModels)
#include "tst_sim_models.moc"
