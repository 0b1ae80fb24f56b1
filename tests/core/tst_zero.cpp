// ZERO 7K4 on the station: one "!Z", one line back, one message only for an
// exact echo.

#include <QtTest>

#include "core/Operations.h"
#include "support/StationRig.h"
#include "support/Texts.h"

// Runs core::Zero against a transmitter port whose behaviour each test sets, and checks what
// follows from the one line read back. The table test covers the exact echo, replies that differ
// from it and silence, comparing messages, journal and kept reply. The other two cover a closed
// port and a line sent beyond the echo.
class TestZero : public QObject {
  Q_OBJECT
 private slots:
  void answer_data() {
    QTest::addColumn<QString>("reply");  // what the transmitter sends back, "" for nothing
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("exact echo") << "!Z\r" << QStringList{"OK, Your VKR7K4 has been zero'ed"}
                                << QStringList{"DEVICE ZEROED"} << "Completed";
    // A reply that is not the echo to the character brings up no box; the journal's BadReply
    // outcome is what shows it.
    QTest::newRow("lower case") << "!z\r" << QStringList{} << QStringList{} << "BadReply";
    QTest::newRow("trailing blank") << "!Z \r" << QStringList{} << QStringList{} << "BadReply";
    QTest::newRow("second word") << "!Z ERR\r" << QStringList{} << QStringList{} << "BadReply";
    QTest::newRow("silent") << "" << QStringList{kNotResponding7K4} << QStringList{"7K4 Quernvale"}
                            << "SilentTransmitter";
  }
  void answer() {
    QFETCH(QString, reply);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, titles);
    QFETCH(QString, outcome);
    StationRig r;
    r.port7K4.onWrite = [&](ScriptedPort& p, const QString&) {
      if (!reply.isEmpty()) p.deliver(reply, 1);
    };
    // A known reply is planted first, so that the check below can tell whether Zero put the echo
    // in its place.
    r.station.knowledge().keepReply(QStringLiteral("10000"));
    core::Zero(r.station);
    QCOMPARE(r.port7K4.writes, QStringList{QStringLiteral("!Z\r")});
    QVERIFY(r.port9M2.writes.isEmpty());
    QCOMPARE(r.op.prompts(), prompts);
    QCOMPARE(r.op.titles(), titles);
    for (const core::Message& m : r.op.messages) QVERIFY(m.buttons == core::Buttons::Ok);
    // The echo is journalled but never kept as the last reply.
    QCOMPARE(r.station.knowledge().lastReply(), QStringLiteral("10000"));
    // The journal holds the reply without its CR, hence chopped(1): "!Z ERR\r" is entered as "!Z
    // ERR".
    QCOMPARE(r.journal.calls.value(1), reply.isEmpty() ? QStringLiteral("command !Z unanswered")
                                                       : QStringLiteral("command !Z \"%1\"").arg(reply.chopped(1)));
    QVERIFY2(r.journal.calls.last().startsWith("outcome " + outcome + " "), qPrintable(r.journal.calls.last()));
    QVERIFY(!r.station.busy());
  }

  void closedPortIsASilentTransmitter() {
    StationRig r;
    r.port7K4.setPortOpen(false);
    core::Zero(r.station);
    QCOMPARE(r.op.prompts(), QStringList{kNotResponding7K4});
  }

  void aSecondLineIsLeftForTheNextExchange() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.replyFor = [](const QString& c) -> std::optional<QString> {
      if (c == QLatin1String("!Z")) return QStringLiteral("DONE");
      return std::nullopt;
    };
    core::Zero(r.station);
    QCOMPARE(r.op.titles(), QStringList{QStringLiteral("DEVICE ZEROED")});
    // Zero reads one line, the echo, and is content with it; "DONE" stays in the port's input, CR
    // included.
    QCOMPARE(r.port7K4.pendingInput(), QStringLiteral("DONE\r"));
  }
};

QTEST_GUILESS_MAIN(TestZero)
#include "tst_zero.moc"
