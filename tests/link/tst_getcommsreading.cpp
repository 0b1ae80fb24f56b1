// The serial transaction on a scripted port with a moved clock.

#include <QtTest>

#include "link/GetCommsReading.h"
#include "support/ScriptedPort.h"
#include "support/Texts.h"

namespace {
// Checks how GetCommsReading sends a command, collects the asked number of CR-ended lines and
// returns the wanted one, and what it reports when a line stays away too long. Each test builds
// its own Rig, whose two ports share one fake clock, so replies and time limits are measured in
// simulated time. Most tests script the reply in a port's onWrite hook before making the call,
// since the reply is timed from the write. Afterwards they compare the returned text, the messages
// gathered in shown, the recorded writes or the input still pending.
const QString kCR = QStringLiteral("\r");
// In nanoseconds, to match nowNs(); deliver() and advanceMs() work in milliseconds.
constexpr qint64 kSecond = 1'000'000'000;
}  // namespace

class TestGetCommsReading : public QObject {
  Q_OBJECT

  struct Rig {
    // Declared ahead of the ports because members are initialised in this order and both ports are
    // built on the clock.
    FakeClock clock;
    ScriptedPort transmitter{clock};
    ScriptedPort meter{clock};
    QStringList shown;
    comms::CommsContext ctx;
    Rig() {
      transmitter.setCommPort(1);
      meter.setCommPort(2);
      transmitter.setInputLen(1);
      meter.setInputLen(1);
      transmitter.setPortOpen(true);
      meter.setPortOpen(true);
      // The context points at this Rig's own members, and the lambda below captures this, so a
      // copied Rig would still refer to the one it was copied from.
      ctx.transmitterPort = &transmitter;
      ctx.clock = &clock;
      ctx.showNotResponding = [this](const QString& t) { shown << t; };
    }
    QString call(ScriptedPort& port, const QString& cmd, qint16 lines, qint16 wanted) {
      return GetCommsReading(ctx, port, cmd, lines, wanted);
    }
  };

 private slots:
  void returnsTheWantedLine_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("wantedLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("second of two") << "!VE 30\r10000\r" << 2 << 2 << "10000";
    QTest::newRow("first of two") << "!VE 30\r10000\r" << 2 << 1 << "!VE 30";
    // A wanted line outside the count is no failure: the lines are read, the result is an empty
    // string instead of kBadCommsReading, and no message is shown.
    QTest::newRow("wanted beyond count") << "!VE 30\r10000\r" << 2 << 3 << "";
    QTest::newRow("wanted zero") << "!VE 30\r10000\r" << 2 << 0 << "";
    QTest::newRow("empty line") << "\r" << 1 << 1 << "";
  }
  void returnsTheWantedLine() {
    QFETCH(QString, reply);
    QFETCH(int, lineCount);
    QFETCH(int, wantedLine);
    QFETCH(QString, expected);
    Rig r;
    // The first character comes 5 ms after the write and the others 4 ms apart, so the 13
    // characters of "!VE 30\r10000\r" end at 5 + 12 x 4 = 53 ms, well inside the limit.
    r.transmitter.onWrite = [&](ScriptedPort& p, const QString&) { p.deliver(reply, 5, 4); };
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 30\r"), qint16(lineCount), qint16(wantedLine)), expected);
    QCOMPARE(r.transmitter.writes, QStringList{QStringLiteral("!VE 30\r")});
    QVERIFY(r.shown.isEmpty());
  }

  void lineCountBelowOneWritesAndReturnsAtOnce() {
    Rig r;
    const qint64 before = r.clock.nowNs();
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!Z\r"), 0, 1), QString());
    QCOMPARE(r.transmitter.writes.size(), 1);
    // The clock has not moved at all: with no line to read, the call does not wait even once.
    QCOMPARE(r.clock.nowNs(), before);
  }

  void missingSecondLineTimesOutEvenIfFirstWasWanted() {
    Rig r;
    r.transmitter.onWrite = [](ScriptedPort& p, const QString&) { p.deliver(QStringLiteral("!VE 30\r10"), 5); };
    const qint64 before = r.clock.nowNs();
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 30\r"), 2, 1), comms::kBadCommsReading);
    QCOMPARE(r.shown, QStringList{kNotResponding7K4});
    // Line 1 took 5 ms; line 2 then had its own 2 s.
    QVERIFY(r.clock.nowNs() - before > 2 * kSecond);
    QVERIFY(r.clock.nowNs() - before < 2 * kSecond + 10'000'000);
  }

  void namesTheInstrumentByPortNumber_data() {
    QTest::addColumn<int>("meterPort");
    QTest::addColumn<bool>("askMeter");
    QTest::addColumn<QString>("message");
    QTest::newRow("transmitter silent") << 2 << false << kNotResponding7K4;
    QTest::newRow("meter silent") << 2 << true << kNotResponding9M2;
    // With the meter on port 1 as well, the message names the transmitter's instrument: the choice
    // goes by port number, not by which port object was passed.
    QTest::newRow("meter on the transmitter's number") << 1 << true << kNotResponding7K4;
  }
  void namesTheInstrumentByPortNumber() {
    QFETCH(int, meterPort);
    QFETCH(bool, askMeter);
    QFETCH(QString, message);
    Rig r;
    // The Rig has already opened the meter, so it is closed while its number changes and opened
    // again for the call.
    r.meter.setPortOpen(false);
    r.meter.setCommPort(meterPort);
    r.meter.setPortOpen(true);
    QCOMPARE(r.call(askMeter ? r.meter : r.transmitter, QStringLiteral("T"), 1, 1), comms::kBadCommsReading);
    QCOMPARE(r.shown, QStringList{message});
  }

  void crLfLeavesTheLineFeedForTheNextCall() {
    Rig r;
    int n = 0;
    r.meter.onWrite = [&](ScriptedPort& p, const QString&) {
      p.deliver(QStringLiteral("FLOW RATE  :  %1.000\r\n").arg(++n), 2);
    };
    QCOMPARE(r.call(r.meter, QStringLiteral("T"), 1, 1), QStringLiteral("FLOW RATE  :  1.000"));
    QCOMPARE(r.meter.pendingInput(), QStringLiteral("\n"));
    // A line ends at CR alone, so the line feed left by the first reply becomes the first
    // character of the second result. Callers that parse such lines must expect it.
    QCOMPARE(r.call(r.meter, QStringLiteral("T"), 1, 1), QStringLiteral("\nFLOW RATE  :  2.000"));
  }

  void closedPortTimesOutAfterTwoSeconds() {
    Rig r;
    r.transmitter.setPortOpen(false);
    const qint64 before = r.clock.nowNs();
    // A closed port does not fail at once: the command is not written, but the call still waits
    // out the limit and shows the message.
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 30\r"), 2, 2), comms::kBadCommsReading);
    QCOMPARE(r.shown, QStringList{kNotResponding7K4});
    QVERIFY(r.transmitter.writes.isEmpty());
    QVERIFY(r.clock.nowNs() - before > 2 * kSecond);
    // It waited, it did not spin: a handful of waits, not millions of polls.
    QVERIFY(r.clock.waits() < 5);
  }

  void trickleAcrossTheLimitTimesOut_data() {
    QTest::addColumn<double>("perCharMs");
    QTest::addColumn<bool>("completes");
    // Four characters and CR: the CR arrives at 4 x perChar after the first.
    QTest::newRow("2.5 s for four characters") << 625.0 << false;
    // 4 x 499 = 1996 ms, just under the limit, while the row above needs 4 x 625 = 2500 ms. The
    // limit covers the whole line and does not restart with each character.
    QTest::newRow("just inside") << 499.0 << true;
  }
  void trickleAcrossTheLimitTimesOut() {
    QFETCH(double, perCharMs);
    QFETCH(bool, completes);
    Rig r;
    r.meter.onWrite = [&](ScriptedPort& p, const QString&) { p.deliver(QStringLiteral("1234\r"), 0, perCharMs); };
    const QString got = r.call(r.meter, QStringLiteral("T"), 1, 1);
    QCOMPARE(got, completes ? QStringLiteral("1234") : comms::kBadCommsReading);
    QCOMPARE(r.shown.isEmpty(), completes);
  }

  void crAtTheVeryDeadlineCounts() {
    Rig r;
    // The CR arrives exactly 2 s after the poll began: the same check that
    // sees the time run out sees the CR first.
    r.meter.onWrite = [&](ScriptedPort& p, const QString&) { p.deliver(QStringLiteral("5\r"), 2000); };
    QCOMPARE(r.call(r.meter, QStringLiteral("T"), 1, 1), QStringLiteral("5"));
  }

  // The poll falls behind (the window takes 1.5 s twice) while a reply
  // comes in: what had arrived when the time ran out still belongs to this
  // line, a CR among it included; what comes after the check that saw the
  // time run out starts the next line.
  void whatCameInTimeBelongsToTheLine_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("left");
    QTest::newRow("CR came in time") << "ab\r" << "ab" << "";
    QTest::newRow("no CR in time") << "ab" << comms::kBadCommsReading << "";
    QTest::newRow("CR came in time, more after it") << "ab\rcd" << "ab" << "cd";
  }
  void whatCameInTimeBelongsToTheLine() {
    QFETCH(QString, reply);
    QFETCH(QString, result);
    QFETCH(QString, left);
    Rig r;
    // Two slow passes move the clock from 0 to 1500 and then 3000 ms. The reply, due from 100 ms,
    // is in by then; "late", due at 3500 ms, is not.
    int slowPasses = 2;
    r.ctx.processEvents = [&] {
      if (slowPasses-- > 0) r.clock.advanceMs(1500);
    };
    r.meter.onWrite = [&](ScriptedPort& p, const QString&) {
      p.deliver(reply, 100);
      p.deliver(QStringLiteral("late"), 3500);
    };
    QCOMPARE(r.call(r.meter, QStringLiteral("T"), 1, 1), result);
    QCOMPARE(r.shown.size(), result == comms::kBadCommsReading ? 1 : 0);
    r.clock.advanceMs(1000);
    // Without a CR the "ab" is used up by the failed call and does not return to the input; with
    // one, only what follows the CR stays.
    QCOMPARE(r.meter.pendingInput(), left + QStringLiteral("late"));
  }

  void lateReplyStartsTheNextCallsFirstLine() {
    Rig r;
    int calls = 0;
    r.transmitter.onWrite = [&](ScriptedPort& p, const QString& cmd) {
      if (calls++ == 0)
        p.deliver(cmd + QStringLiteral("late\r"), 2500);
      else
        p.deliver(cmd + QStringLiteral("fresh\r"), 5);
    };
    // The reply is due at 2500 ms, after this call has given up at about 2 s, so its echo and
    // value stay queued for the next call.
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 08\r"), 2, 2), comms::kBadCommsReading);
    r.clock.advanceMs(1000);  // the late reply has come in meanwhile
    // Its two lines are taken as this call's two lines.
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 10\r"), 2, 2), QStringLiteral("late"));
    // Both stale lines were already waiting, so the call ended before the fresh reply, due 5 ms
    // after the write, had come in.
    QCOMPARE(r.transmitter.pendingInput(), QString());
  }

  void nothingAfterTheAwaitedCrIsTaken() {
    Rig r;
    r.transmitter.onWrite = [](ScriptedPort& p, const QString&) { p.deliver(QStringLiteral("!Z\rextra\r")); };
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!Z\r"), 1, 1), QStringLiteral("!Z"));
    // The second line is complete and available, but with a line count of 1 it must stay in the
    // port for a later call.
    QCOMPARE(r.transmitter.pendingInput(), QStringLiteral("extra\r"));
  }

  void closingEndsTheWaitWithoutMessageOrWrite() {
    Rig r;
    bool closing = false;
    r.ctx.closing = [&] { return closing; };
    // Closing begins during the first wait, after the command has gone out, so the first call is
    // cut short midway and the second finds closing already set.
    r.clock.onWait = [&](qint64) { closing = true; };
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 30\r"), 2, 2), comms::kBadCommsReading);
    QVERIFY(r.shown.isEmpty());
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 03\r"), 2, 2), comms::kBadCommsReading);
    // Only the first command was written; a call made while closing returns the bad reading
    // without touching the port.
    QCOMPARE(r.transmitter.writes.size(), 1);
  }

  void eightBitCharactersPassThrough() {
    Rig r;
    r.transmitter.onWrite = [](ScriptedPort& p, const QString&) {
      p.deliver(QString(QChar(0)) + QChar(0xFF) + QChar(0x7F) + QStringLiteral("\r"));
    };
    const QString got = r.call(r.transmitter, QStringLiteral("!M\r"), 1, 1);
    // NUL, 0xFF and 0x7F all count: a NUL neither ends the text nor is dropped from it.
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(1), QChar(0xFF));
  }
};

// A QCoreApplication is enough here, since the not-responding message goes to the
// showNotResponding hook and opens no window.
QTEST_GUILESS_MAIN(TestGetCommsReading)
#include "tst_getcommsreading.moc"
