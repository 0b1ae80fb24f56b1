// Every operation of the window against instruments that misbehave on the
// wire: silent at one exchange, junk before every line, a line of thousands
// of characters, CR LF endings, the cable pulled while an exchange waits and
// plugged in again. The real serial layer on the simulator's pseudo-
// terminals; the clock runs eight times as fast, so a time-out costs a
// quarter of a second (the length of the limit is tst_faults_timing_e2e's
// matter). For every case: the program keeps running, the operator sees the
// message of that path, the progress bars are back at 0, and the
// instruments received exactly the commands of that path.

#include <time.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/PortReturn.h"
#include "support/Controls.h"
#include "link/TrafficTransactions.h"
#include "support/SimStation.h"

using sim::Instr;

namespace {

enum class Fault { Silent, Garbage, LongLine, CrLf, Unplug };

using namespace box;

// Read settings refusing the value of register 04, shown readably.
QString rejected04(const QString& shownPattern) {
  return literal("7K4 Quernvale: The VKR7K4 sent \"") + shownPattern +
         literal(
             "\" for register 04, which is not a number.\n"
             "Reading stopped here; reading writes nothing to the transmitter.");
}
// The junk burst starts with NUL, DEL and 0xFF; up to four random bytes follow.
const QString kJunk04 = rejected04(literal("<0x00><0x7F><0xFF>") + "(<0x[0-9A-F]{2}>|[ -~])*0");
const QString kLong04 = rejected04(literal("0" + QString(39, u'#') + "... (4001 characters)"));
const QString kCrLf04 = rejected04(literal("<0x0A>0"));
// The match refusing a "!M" reply that is not a clean reading.
QString corruptX(const QString& shownPattern) {
  return literal("BAD 7K4 READING!: The VKR7K4 sent \"") + shownPattern +
         literal(
             "\" for its X bits, which is not a whole number.\n"
             "The readings stopped here; nothing was written to the transmitter.\n"
             "What else waits on that line is thrown away before the next operation.");
}
// The match refusing a meter's field that is not a number as it prints one.
QString corruptFlow(const QString& shownPattern) {
  return literal("BAD 9M2 READING!: The VKR9M2 sent \"") + shownPattern +
         literal(
             "\" for its flow, which is not a number as the meter prints one.\n"
             "The readings stopped here; nothing was written to the transmitter.\n"
             "What else waits on that line is thrown away before the next operation.");
}

// The cable pulled while the reply to `text` is on its way: as soon as the
// instrument holds the whole command, not after a guessed pause that a busy
// machine may not give it. `after` runs right after the pull.
void pullOnceHeld(SimStation& s, Instr instr, const QString& text, std::function<void()> after = {}) {
  s.sim.replyLate(instr, 1000);
  const qsizetype whole = s.sim.received(instr).size() + text.size();
  auto pull = std::make_shared<QMetaObject::Connection>();
  *pull = QObject::connect(&s.sim, &sim::Simulator::bytesReceived, s.w.get(), [&s, instr, whole, pull, after] {
    if (s.sim.received(instr).size() < whole) return;
    QObject::disconnect(*pull);
    s.sim.unplug(instr);
    if (after) after();
  });
}

qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

class TestFaultsE2E : public QObject {
  Q_OBJECT
 private slots:
  void faults_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Instr>("instr");    // the line of a fault at one command
    QTest::addColumn<int>("at");         // that command, counted from 0 on its port
    QTest::addColumn<int>("txSent");     // commands of the clean path the transmitter gets
    QTest::addColumn<int>("meterSent");  // and the meter
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("readBack");  // registers read back after a write group that stopped
    QTest::addColumn<bool>("together");        // the match reads both instruments at once
    const Instr T = Instr::Transmitter;
    const Instr M = Instr::Meter;
    const auto row = [](const char* name, Op op, Fault fault, Instr instr, int at, int tx, int meter,
                        const QStringList& boxes, const QList<int>& readBack = {}) {
      QTest::newRow(name) << op << fault << instr << at << tx << meter << boxes << readBack << false;
      if (op != Op::Match) return;
      // Both at once, every match row ends as it does one after the other:
      // the same messages, the same commands; only a meter that fails has
      // had its reading's "!M" sent beside its "T".
      const int txTogether = instr == Instr::Meter ? tx + 1 : tx;
      QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(" (both at once)")))
          << op << fault << instr << at << txTogether << meter << boxes << readBack << true;
    };

    // Unanswered at the first, a middle and the last command; and where a
    // path goes on after an unanswered command, at that one.
    row("read: silent at the first", Op::ReadSettings, Fault::Silent, T, 0, 1, 0, {kNo7K4});
    row("read: silent at register 48", Op::ReadSettings, Fault::Silent, T, 14, 15, 0, {kNo7K4});
    row("read: silent at the last (32)", Op::ReadSettings, Fault::Silent, T, 29, 30, 0, {kNo7K4});
    // A write that goes unanswered stops its group, whose registers are
    // then read back; deaf only to that write, the transmitter shows it
    // kept what it heard (the default table and the preset's values are
    // what the simulator starts with).
    row("preset: silent at the first", Op::Preset, Fault::Silent, T, 0, 1, 0, {kNo7K4}, {5});
    row("preset: silent at step 5", Op::Preset, Fault::Silent, T, 4, 5, 0, {kNo7K4}, {5, 32, 7, 4, 8});
    row("preset: !SU unanswered, !SC, read-back and refresh go", Op::Preset, Fault::Silent, T, 11, 52, 0, {kNo7K4});
    // The read-back asks no more once a register does not answer; the
    // refresh still reads everything.
    QList<int> refresh = {30, 3, 40, 4, 5, 6, 7, 8, 10};
    for (int reg = 43; reg <= 62; ++reg) refresh << reg;
    row("preset: silent at the read-back's first", Op::Preset, Fault::Silent, T, 13, 14, 0, {kNotKept}, refresh);
    row("preset: silent at the refresh's last", Op::Preset, Fault::Silent, T, 51, 52, 0, {kNo7K4});
    row("reset: silent at the first", Op::Reset, Fault::Silent, T, 0, 1, 0, {kConfirm, kNo7K4}, {43});
    row("reset: silent at the sixth write", Op::Reset, Fault::Silent, T, 5, 6, 0, {kConfirm, kNo7K4},
        {43, 48, 53, 58, 44, 49});
    row("reset: !SU unanswered, !SC goes", Op::Reset, Fault::Silent, T, 20, 42, 0, {kConfirm, kNo7K4});
    row("reset: silent at the last (!SC)", Op::Reset, Fault::Silent, T, 21, 42, 0, {kConfirm, kNo7K4});
    row("zero: silent", Op::Zero, Fault::Silent, T, 0, 1, 0, {kNo7K4});
    row("match: meter silent at the first", Op::Match, Fault::Silent, M, 0, 0, 1, {kSetFlow, kNo9M2});
    row("match: silent at the second !M", Op::Match, Fault::Silent, T, 1, 2, 2, {kSetFlow, kNo7K4});
    row("match: first write unanswered, the point read back", Op::Match, Fault::Silent, T, 2, 3, 2,
        {kSetFlow, kNo7K4, kNotKept}, {43, 48, 53, 58});
    row("match: silent at !SC", Op::Match, Fault::Silent, T, 7, 12, 2, {kSetFlow, kNo7K4});

    // Junk (NUL, 0x7F, 0xFF and random bytes) before every line of every
    // reply: a value read by the strict conversion is refused with the
    // reply shown; replies whose content is not examined count as answers,
    // but no read-back confirms a write; the match's first meter reply has
    // junk where its flow stands and ends the run before any "!M".
    row("read: junk", Op::ReadSettings, Fault::Garbage, T, -1, 4, 0, {kJunk04});
    row("preset: junk", Op::Preset, Fault::Garbage, T, -1, 27, 0, {kNotKept, kJunk04});
    row("reset: junk", Op::Reset, Fault::Garbage, T, -1, 42, 0, {kConfirm, kNotKept});
    row("zero: junk", Op::Zero, Fault::Garbage, T, -1, 1, 0, {});
    row("match: junk", Op::Match, Fault::Garbage, M, -1, 0, 1, {kSetFlow, corruptFlow(".*")});

    // 4000 filler characters behind every reply's last line: the meter's
    // first reply, before any line feed leads one, has a filler character
    // in its flow field's last place.
    row("read: long lines", Op::ReadSettings, Fault::LongLine, T, -1, 4, 0, {kLong04});
    row("preset: long lines", Op::Preset, Fault::LongLine, T, -1, 27, 0, {kNotKept, kLong04});
    row("reset: long lines", Op::Reset, Fault::LongLine, T, -1, 42, 0, {kConfirm, kNotKept});
    row("zero: long lines", Op::Zero, Fault::LongLine, T, -1, 1, 0, {});
    row("match: long lines", Op::Match, Fault::LongLine, M, -1, 0, 1,
        {kSetFlow, corruptFlow(literal(" 300.00#"))});

    // CR LF: each LF starts the next line. The leading-number parse skips
    // it, the strict conversion does not. On "!M" it shifts the X bits'
    // columns, so the first reading is refused as corrupt and nothing is
    // written.
    row("read: CR LF", Op::ReadSettings, Fault::CrLf, T, -1, 4, 0, {kCrLf04});
    row("preset: CR LF", Op::Preset, Fault::CrLf, T, -1, 27, 0, {kNotKept, kCrLf04});
    row("reset: CR LF", Op::Reset, Fault::CrLf, T, -1, 42, 0, {kConfirm, kNotKept});
    row("zero: CR LF", Op::Zero, Fault::CrLf, T, -1, 1, 0, {kZeroed});
    row("match: CR LF", Op::Match, Fault::CrLf, T, -1, 1, 1,
        {kSetFlow, corruptX(literal("<0x0A>XBITS READING:") + ".*")});

    // The cable pulled while the command waits for its reply: the read-back
    // gets no answer either.
    row("read: unplugged at register 48", Op::ReadSettings, Fault::Unplug, T, 14, 15, 0, {kNo7K4});
    row("preset: unplugged at step 5", Op::Preset, Fault::Unplug, T, 4, 5, 0, {kNo7K4, kNotKept});
    row("reset: unplugged at the sixth write", Op::Reset, Fault::Unplug, T, 5, 6, 0, {kConfirm, kNo7K4, kNotKept});
    row("zero: unplugged", Op::Zero, Fault::Unplug, T, 0, 1, 0, {kNo7K4});
    row("match: meter unplugged", Op::Match, Fault::Unplug, M, 0, 0, 1, {kSetFlow, kNo9M2});
  }

  void faults() {
    QFETCH(Op, op);
    QFETCH(Fault, fault);
    QFETCH(Instr, instr);
    QFETCH(int, at);
    QFETCH(int, txSent);
    QFETCH(int, meterSent);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, readBack);
    QFETCH(bool, together);

    SimStation s({.clockSpeed = 8});
    QVERIFY2(s.started, qPrintable(s.error));
    control<QCheckBox>(*s.w, "chkBothAtOnce")->setChecked(together);
    QVERIFY(s.prepare());
    HookedPort& port = s.port(instr);
    switch (fault) {
      case Fault::Silent:
        // Deaf to this one command only.
        port.beforeWrite = [&](int i, const QString&) { s.sim.setSilent(instr, i == at); };
        break;
      case Fault::Unplug:
        port.beforeWrite = [&](int i, const QString& text) {
          if (i == at) pullOnceHeld(s, instr, text);
        };
        break;
      case Fault::Garbage:
        for (Instr i : {Instr::Transmitter, Instr::Meter}) s.sim.setGarbage(i, true);
        break;
      case Fault::LongLine:
        for (Instr i : {Instr::Transmitter, Instr::Meter}) s.sim.setLongLine(i, true);
        break;
      case Fault::CrLf:
        for (Instr i : {Instr::Transmitter, Instr::Meter}) s.sim.setCrLf(i, true);
        break;
    }

    s.run(op);
    QString problem = PassProblem(s, op, txSent, meterSent, boxes, ReadBackPath(readBack));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    if (fault == Fault::Unplug) {
      QVERIFY(!s.sim.isPlugged(instr));
      // A pulled cable must not leave the port reporting errors at full
      // speed: the idle window costs next to no processor time.
      const qint64 cpu0 = threadCpuNs();
      QTest::qWait(500);
      const double cpuSeconds = double(threadCpuNs() - cpu0) / 1e9;
      QVERIFY2(cpuSeconds < 0.2, qPrintable(QStringLiteral("%1 CPU-s while idle after the unplug").arg(cpuSeconds)));

      // Plugged in again, the port chosen again by the operator.
      QVERIFY(s.sim.plug(instr));
      QComboBox* list =
          instr == Instr::Transmitter ? control<QComboBox>(*s.w, "Comm7K4") : control<QComboBox>(*s.w, "Comm9M2");
      const int row = list->currentIndex();
      emit list->activated(row);
      QVERIFY2(s.messages.size() == boxes.size(), qPrintable(s.boxes().join('\n')));
      QVERIFY(port.PortOpen());
    }
    if (fault == Fault::Silent || fault == Fault::Unplug) {
      // Nothing of the fault lingers: the same operation runs clean once
      // the registers left unknown have been read again.
      s.sim.clearFaults();
      s.run(Op::ReadSettings);
      s.forget();
      s.run(op);
      problem = PassProblem(s, op, int(CleanPath(op, Instr::Transmitter).size()),
                            int(CleanPath(op, Instr::Meter).size()), clean(op));
      QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("afterwards: ") + problem));
    }
  }

  // A port whose device went away opens again by itself once the device is
  // back, while no operation runs, and the COMM tab says so; during a run it
  // is never opened again behind the operation's back, only after its end.
  // The cable pulled at a reset's sixth write: no read-back can go out,
  // and the box says so of each register rather than that it did not
  // answer one.
  void unpluggedMidResetReadsNothingBack() {
    SimStation s({.clockSpeed = 8});
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    s.port7K4.beforeWrite = [&](int i, const QString& text) {
      if (i == 5) pullOnceHeld(s, Instr::Transmitter, text);
    };
    s.run(Op::Reset);
    QCOMPARE(BoxProblem(s, {kConfirm, kNo7K4, kNotKept}), QString());
    const QString text = s.messages.last().prompt;
    QVERIFY2(!text.contains(QStringLiteral("did not answer when read back")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Register 43: sent 5000, not read back (the VKR7K4 was not answering).")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Register 49: sent 10000, not read back (the VKR7K4 was not answering).")),
             qPrintable(text));
    QVERIFY(!s.sim.received(Instr::Transmitter).contains("!VE"));
  }

  // An instrument that babbled a megabyte and fell quiet: the reading that
  // took its junk fails and says what happens to the rest; the next
  // operation throws away what waits on that line before its first command
  // (the traffic shows it, discarded) and runs clean.
  void babbleIsThrownAwayBeforeTheNextOperation_data() {
    QTest::addColumn<Instr>("instr");
    QTest::addColumn<QString>("refused");
    // A line of junk is at most 64 bytes: on a machine too busy to take
    // them within the time limit the reading times out instead, and the
    // junk it held has the same effect.
    QTest::newRow("meter") << Instr::Meter << "(" + corruptFlow(".*") + "|" + kNo9M2 + ")";
    QTest::newRow("transmitter") << Instr::Transmitter << "(" + corruptX(".*") + "|" + kNo7K4 + ")";
  }
  void babbleIsThrownAwayBeforeTheNextOperation() {
    QFETCH(Instr, instr);
    QFETCH(QString, refused);
    constexpr int kJunk = 1024 * 1024;
    SimStation s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    s.sim.babbleOnce(instr, kJunk);  // behind the first reading's reply
    s.run(Op::Match);
    QCOMPARE(BoxProblem(s, {kSetFlow, refused}), QString());
    // Every byte of it has reached the line.
    QTRY_COMPARE_WITH_TIMEOUT(s.sim.unsent(instr), 0, 120000);

    s.forget();
    const qint64 before = s.traffic.lastSeq();
    s.run(Op::Match);
    QString problem = PassProblem(s, Op::Match, int(CleanPath(Op::Match, Instr::Transmitter).size()),
                                  int(CleanPath(Op::Match, Instr::Meter).size()), clean(Op::Match));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const std::vector<comms::traffic::Transaction> after = comms::traffic::transactions(s.traffic.since(before));
    QVERIFY(!after.empty());
    const comms::traffic::Transaction& thrown = after.front();
    QVERIFY(thrown.discarded);
    QCOMPARE(thrown.line, instr == Instr::Meter ? comms::traffic::Line::Meter : comms::traffic::Line::Transmitter);
    QVERIFY(thrown.sent.isEmpty());
    // All but the lines the failed reading took, which are a few hundred bytes.
    QVERIFY2(thrown.received.size() > kJunk - 64 * 1024, qPrintable(QString::number(thrown.received.size())));
    QVERIFY(after.size() > 1);
    QVERIFY(!after[1].discarded);
  }

  void thePortComesBackByItself_data() {
    QTest::addColumn<Instr>("instr");
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("7K4, idle") << Instr::Transmitter << false;
    QTest::newRow("9M2, idle") << Instr::Meter << false;
    QTest::newRow("9M2, back while a match waits on it") << Instr::Meter << true;
  }
  void thePortComesBackByItself() {
    QFETCH(Instr, instr);
    QFETCH(bool, duringRun);
    // In a run, the meter's whole 2 s limit: several tries fall within it.
    SimStation s({.clockSpeed = duringRun ? 1 : 8});
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    HookedPort& port = s.port(instr);
    auto* state = control<QLabel>(*s.w, instr == Instr::Transmitter ? "lblPortState7K4" : "lblPortState9M2");
    if (!duringRun) {
      s.sim.unplug(instr);
      QTRY_VERIFY_WITH_TIMEOUT(state->text().contains(QStringLiteral("went away")), 5000);
      QVERIFY(!port.PortOpen());
      QTest::qWait(2 * core::PortReturn::kTryEveryMs);
      QVERIFY(!port.PortOpen());  // nothing to open yet
      QVERIFY(s.sim.plug(instr));
    } else {
      // Pulled once the meter holds the command, and plugged straight back:
      // the match must not find its port open again under it.
      port.beforeWrite = [&](int, const QString& text) {
        pullOnceHeld(s, instr, text, [&] { s.sim.plug(instr); });
      };
      bool reopenedInRun = false;
      bool sawLoss = false;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        sawLoss = sawLoss || port.deviceLost();
        if (sawLoss && s.w->operationRunning() && port.PortOpen()) reopenedInRun = true;
      });
      watch.start(5);
      s.run(Op::Match);
      watch.stop();
      port.beforeWrite = {};
      QVERIFY(sawLoss);
      QVERIFY2(!reopenedInRun, "the port was opened again while the match ran");
      QVERIFY2(s.boxes().join('\n').contains(kNotResponding9M2), qPrintable(s.boxes().join('\n')));
    }
    QTRY_VERIFY_WITH_TIMEOUT(port.PortOpen(), 5000);
    QVERIFY2(state->text().contains(QStringLiteral("is back")), qPrintable(state->text()));
    // And it works: the next operation runs clean, with no box.
    s.forget();
    s.run(Op::ReadSettings);
    QVERIFY2(s.messages.isEmpty(), qPrintable(s.boxes().join('\n')));
  }
};

QTEST_MAIN(TestFaultsE2E)
#include "tst_faults_e2e.moc"
