// ZERO 7K4 on the real window: one "!Z", one line back, one message only for
// an exact echo.

#include <QPushButton>
#include <QtTest>

#include "support/Controls.h"
#include "support/Texts.h"
#include "support/WindowHarness.h"

namespace {}

// Clicks the zero button of a started window whose ports are scripted, then checks what was
// written, which message boxes came up and that the stored reply stayed as it was. The data rows
// vary only the transmitter's answer; two single cases cover a closed port and an answer of two
// lines.
class TestZero : public QObject {
  Q_OBJECT
 private slots:
  void answer_data() {
    QTest::addColumn<QString>("reply");  // what the transmitter sends back, "" for nothing
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("exact echo") << "!Z\r" << QStringList{"OK, Your VKR7K4 has been zero'ed"}
                                << QStringList{"DEVICE ZEROED"};
    // In this row and the next two a line does come back but differs from the echo: that gives
    // neither the success message nor the not-responding one.
    QTest::newRow("lower case") << "!z\r" << QStringList{} << QStringList{};
    QTest::newRow("trailing blank") << "!Z \r" << QStringList{} << QStringList{};
    QTest::newRow("second word") << "!Z ERR\r" << QStringList{} << QStringList{};
    QTest::newRow("silent") << "" << QStringList{kNotResponding7K4} << QStringList{"7K4 Quernvale"};
  }
  void answer() {
    QFETCH(QString, reply);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, titles);
    WindowHarness h;
    FrmMain& w = h.start();
    h.port7K4.onWrite = [&](ScriptedPort& p, const QString&) {
      if (!reply.isEmpty()) p.deliver(reply, 1);
    };
    // A known value is planted first, so the check at the end can tell whether the exchange
    // overwrote it.
    w.station().keepReply(QStringLiteral("10000"));
    control<QPushButton>(w, "btnZero7K4")->click();
    QCOMPARE(h.port7K4.writes, QStringList{QStringLiteral("!Z\r")});
    QVERIFY(h.port9M2.writes.isEmpty());
    QCOMPARE(h.prompts(), prompts);
    QCOMPARE(h.titles(), titles);
    for (const MessageBoxRequest& m : h.messages) QVERIFY(m.buttons == MsgButtons::Ok);
    QCOMPARE(w.station().lastReply(), QStringLiteral("10000"));  // never stored
    QVERIFY(!w.operationRunning());
  }

  void closedPortIsASilentTransmitter() {
    WindowHarness h;
    FrmMain& w = h.start();
    // Closed only once the window has started, so it is the click that meets the closed port.
    h.port7K4.setPortOpen(false);
    control<QPushButton>(w, "btnZero7K4")->click();
    QCOMPARE(h.prompts(), QStringList{kNotResponding7K4});
  }

  void aSecondLineIsLeftForTheNextExchange() {
    WindowHarness h;
    FrmMain& w = h.start();
    ScriptedTransmitter tx(h.port7K4);
    // DONE follows the echo as a line of its own; the echo alone decides the message, so DONE is
    // still unread in the port afterwards.
    tx.replyFor = [](const QString& c) -> std::optional<QString> {
      if (c == QLatin1String("!Z")) return QStringLiteral("DONE");
      return std::nullopt;
    };
    control<QPushButton>(w, "btnZero7K4")->click();
    QCOMPARE(h.titles(), QStringList{QStringLiteral("DEVICE ZEROED")});
    QCOMPARE(h.port7K4.pendingInput(), QStringLiteral("DONE\r"));
  }
};

QTEST_MAIN(TestZero)
#include "tst_zero.moc"
