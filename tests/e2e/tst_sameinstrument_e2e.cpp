// The same instrument after a port comes back, end to end: the simulator's
// transmitter unplugged and another one (or the same) plugged in on a new
// pseudo-terminal, which the program's port opens again by itself; the
// meter's port the same way.

#include <QLabel>
#include <QtTest>

#include "core/PortReturn.h"
#include "support/Controls.h"
#include "support/SimStation.h"

using sim::Instr;
using namespace box;

namespace {

// The port of `instr` pulled and plugged again (a new pty, usually of
// another number; the link the program opens follows it), with `change`
// made to the instrument while it is away; returns once the program has
// opened it again by itself.
bool plugAgain(SimStation& s, Instr instr, const std::function<void()>& change = {}) {
  auto* state = control<QLabel>(*s.w, instr == Instr::Transmitter ? "lblPortState7K4" : "lblPortState9M2");
  s.sim.unplug(instr);
  if (!QTest::qWaitFor([&] { return state->text().contains(QStringLiteral("went away")); }, 5000)) return false;
  if (change) change();
  if (!s.sim.plug(instr)) return false;
  return QTest::qWaitFor([&] { return s.port(instr).PortOpen(); }, 5000);
}

// The "!VE" of every register a full read holds, in the order compared.
QByteArray readsOfASnapshot() {
  QByteArray reads;
  for (const char* reg : {"30", "03", "40", "04", "05", "06", "07", "08", "10", "32"})
    reads += QByteArray("!VE ") + reg + "\r";
  for (int reg = 43; reg <= 62; ++reg) reads += "!VE " + QByteArray::number(reg) + "\r";
  return reads;
}

QStringList titles(const SimStation& s) {
  QStringList t;
  for (const auto& m : s.messages) t << m.title;
  return t;
}

}  // namespace

class TestSameInstrumentE2E : public QObject {
  Q_OBJECT
 private slots:
  // Another transmitter, of another range model (K2 150 Pa), on the port
  // when it comes back: the next operation stops before any write, naming
  // what differs, and so does every one after it until the settings are
  // read again.
  void anotherTransmitterStopsBeforeAnyWrite() {
    SimStation s({.clockSpeed = 8});
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    QVERIFY(plugAgain(s, Instr::Transmitter, [&] {
      s.sim.setRegister(5, QStringLiteral("1500"));
      s.sim.setRegister(32, QStringLiteral("1500,1500,1500,1530,6023,1125,443,0,9025,1076,0"));
    }));
    const auto registers = s.sim.registers();
    s.forget();
    s.run(Op::Match);
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[0].title, QStringLiteral("NOT THE SAME VKR7K4!"));
    for (const char* named : {"Register 05 (DP high): 2500 before, 1500 now.",
                              "Register 32 (range-model constants): 2500,2500,2500,2549,"})
      QVERIFY2(s.messages[0].prompt.contains(QLatin1String(named)), qPrintable(s.messages[0].prompt));
    QCOMPARE(s.sim.received(Instr::Transmitter), readsOfASnapshot());
    QCOMPARE(s.sim.received(Instr::Meter), QByteArray());
    s.forget();
    s.run(Op::Reset);
    QCOMPARE(titles(s), QStringList{QStringLiteral("NOT THE SAME VKR7K4!")});
    QCOMPARE(s.sim.received(Instr::Transmitter), QByteArray());
    QCOMPARE(s.sim.registers(), registers);

    // Its settings read, the operations go on.
    s.forget();
    s.run(Op::ReadSettings);
    QVERIFY2(s.messages.isEmpty(), qPrintable(s.boxes().join('\n')));
    s.run(Op::Zero);
    QCOMPARE(titles(s), QStringList{QStringLiteral("DEVICE ZEROED")});
  }

  // The same transmitter back on a new path: its registers are read and
  // found as they were, and the match goes on as ever.
  void theSameTransmitterOnANewPathGoesOn() {
    SimStation s({.clockSpeed = 8});
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    QVERIFY(plugAgain(s, Instr::Transmitter));
    s.forget();
    s.run(Op::Match);
    QString problem = BoxProblem(s, {kSetFlow});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString x = control<QLabel>(*s.w, "strXBits", 0)->text();
    QCOMPARE(s.sim.received(Instr::Transmitter),
             readsOfASnapshot() + "!M\r!M\r!SE 43 " + x.toLatin1() + "\r!SE 48 5000\r!SE 53 " + x.toLatin1() +
                 "\r!SE 58 5000\r!SU\r!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r");
    QCOMPARE(s.sim.registerValue(43), x);
  }

  // The meter's port comes back with replies of another form: the readings
  // stop at the first, nothing is written.
  void aMeterAnsweringOtherwiseStopsTheReadings() {
    SimStation s({.clockSpeed = 8});
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    s.run(Op::Match);
    QVERIFY(plugAgain(s, Instr::Meter, [&] { s.sim.setLongLine(Instr::Meter, true); }));
    const auto registers = s.sim.registers();
    s.forget();
    s.run(Op::Match);
    QCOMPARE(titles(s), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("NOT THE SAME VKR9M2!")}));
    QCOMPARE(s.sim.received(Instr::Meter), QByteArrayLiteral("T"));
    QCOMPARE(s.sim.received(Instr::Transmitter), QByteArray());
    QCOMPARE(s.sim.registers(), registers);
  }
};

QTEST_MAIN(TestSameInstrumentE2E)
#include "tst_sameinstrument_e2e.moc"
