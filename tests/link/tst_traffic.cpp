// The byte log of the serial lines: what the tap logs around real
// exchanges, how bytes are grouped and bounded, how transactions are read
// from it, and the file it is exported to and replayed from.

#include <QtTest>

#include "link/GetCommsReading.h"
#include "link/TrafficFile.h"
#include "link/TrafficTap.h"
#include "link/TrafficTransactions.h"
#include "support/ScriptedPort.h"

using namespace comms::traffic;

namespace {
// The log keeps monotonic times in nanoseconds, while deliver and advanceMs are given
// milliseconds; this factor joins the two in the expected values.
constexpr qint64 kMs = 1'000'000;

// Two scripted ports, each behind its own tap, write into one log on one clock, so entries of both
// lines share a single sequence. Declaration order matters: the log and the ports take the clock
// by reference, and the taps take the ports and the log, so each is built after what it refers to.
// The lambdas and the context hold pointers into the rig, which therefore has to stay where it was
// built.
struct Rig {
  FakeClock clock;
  // The log asks for this through its lambda. It does not move with the fake clock, so entries
  // seconds apart on the monotonic clock still carry the same wall time.
  qint64 wall = 1'798'000'000'000;  // ms UTC
  TrafficLog log{clock, kDefaultCapacity, [this] { return wall; }};
  ScriptedPort rawTransmitter{clock};
  ScriptedPort rawMeter{clock};
  comms::TrafficTap transmitter{rawTransmitter, log, Line::Transmitter};
  comms::TrafficTap meter{rawMeter, log, Line::Meter};
  comms::CommsContext ctx;
  QStringList shown;
  Rig() {
    int n = 1;
    // Setup goes to the raw ports, not through the taps. The transmitter becomes port 1 and the
    // meter port 2.
    for (ScriptedPort* p : {&rawTransmitter, &rawMeter}) {
      p->setCommPort(n++);
      p->setInputLen(1);
      p->setPortOpen(true);
    }
    // The context points at the tap, not at the raw port, so that an exchange made through it
    // passes the log.
    ctx.transmitterPort = &transmitter;
    ctx.clock = &clock;
    // Stands in for the operator's message. A test may assign its own handler after construction,
    // as the time-out tests do.
    ctx.showNotResponding = [this](const QString& t) { shown << t; };
  }
  // The one count is passed for both line parameters. What returns is the last line awaited: of
  // "!VE 30\r10000\r", a call for 2 lines returns 10000, while a call for 1 line returns the echo
  // and leaves the value waiting.
  QString call(comms::ISerialPort& port, const QString& cmd, qint16 lines) {
    return GetCommsReading(ctx, port, cmd, lines, lines);
  }
};

// Reads up to the terminating NUL, so it suits expected texts that hold no NUL of their own.
QByteArray bytesOf(const char* s) { return QByteArray(s); }

}  // namespace

class TestTraffic : public QObject {
  Q_OBJECT

 private slots:
  // A clean exchange and one that times out, both through GetCommsReading:
  // the marks, the bytes as taken, their times, and what the exchange
  // returned unchanged by the tap.
  void logsExchangesWithMarksAndTimes() {
    Rig r;
    // The reply is scripted to follow the write: the first character 5 ms later, the others 4 ms
    // apart.
    r.rawTransmitter.onWrite = [](ScriptedPort& p, const QString&) {
      p.deliver(QStringLiteral("!VE 30\r10000\r"), 5, 4);
    };
    const qint64 t0 = r.clock.nowNs();
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 30\r"), 2), QStringLiteral("10000"));
    // Read from the raw port behind the tap: the command went through once and unaltered.
    QCOMPARE(r.rawTransmitter.writes, QStringList{QStringLiteral("!VE 30\r")});

    // The meter answers one line of two: the second times out.
    r.rawMeter.onWrite = [](ScriptedPort& p, const QString&) {
      p.deliver(QStringLiteral("\nFLOW RATE : +  1.5\r"), 2, 1);
    };
    bool markedBeforeMessage = false;
    // This handler runs inside the exchange, so the newest entry at that moment tells whether the
    // mark came before the message. The five seconds it adds would also show in the mark's time if
    // the order were reversed.
    r.ctx.showNotResponding = [&](const QString&) {
      markedBeforeMessage = !r.log.entries().empty() && r.log.entries().back().kind == Kind::TimeOut;
      r.clock.advanceMs(5000);  // the operator takes time to answer
    };
    const qint64 t1 = r.clock.nowNs();
    QCOMPARE(r.call(r.meter, QStringLiteral("T\r"), 2), comms::kBadCommsReading);
    QVERIFY2(markedBeforeMessage, "the time-out is logged before the message waits for the operator");

    const std::deque<Entry>& e = r.log.entries();
    QCOMPARE(int(e.size()), 8);
    // Each exchange leaves four entries: begin, bytes out, bytes in, then end or time-out. The
    // numbering starts at 1 and runs on across the two lines.
    const Kind kinds[] = {Kind::Begin, Kind::Out, Kind::In, Kind::End, Kind::Begin, Kind::Out, Kind::In, Kind::TimeOut};
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(e[i].kind, kinds[i]);
      QCOMPARE(e[i].seq, qint64(i + 1));
      QCOMPARE(e[i].line, i < 4 ? Line::Transmitter : Line::Meter);
      QCOMPARE(e[i].wallMs, r.wall);
    }
    // A begin mark carries the number of lines awaited; the closing mark carries the number that
    // arrived, 2 for the clean exchange and 1 for the one that timed out.
    QCOMPARE(e[0].lines, 2);
    QCOMPARE(e[1].bytes, bytesOf("!VE 30\r"));
    QCOMPARE(e[1].monoNs, t0);
    // Characters 4 ms apart make one chunk, from its first to its last byte.
    QCOMPARE(e[2].bytes, bytesOf("!VE 30\r10000\r"));
    QCOMPARE(e[2].monoNs, t0 + 5 * kMs);
    // The reply has 13 characters, thus 12 gaps of 4 ms after the first: 5 + 48 = 53 ms after the
    // command. An entry keeps both ends of its chunk.
    QCOMPARE(e[2].lastNs, t0 + 5 * kMs + 12 * 4 * kMs);
    QCOMPARE(e[3].lines, 2);
    QCOMPARE(e[7].lines, 1);
    // The wait is a little over two seconds. A mark logged after the handler would lie more than
    // 5000 ms past t1 and fail the upper bound.
    QVERIFY(e[7].monoNs - t1 > 2000 * kMs && e[7].monoNs - t1 < 2100 * kMs);

    const std::vector<Transaction> ts = transactions(e);
    QCOMPARE(int(ts.size()), 2);
    QCOMPARE(ts[0].command(), QStringLiteral("!VE 30"));
    // The lines are cut at the carriage returns and include the echo, which the caller of the
    // exchange did not get back.
    QCOMPARE(ts[0].replyLines(), (QStringList{"!VE 30", "10000"}));
    QCOMPARE(ts[0].durationNs(), 5 * kMs + 12 * 4 * kMs);
    QVERIFY(ts[0].finished && !ts[0].timedOut);
    QCOMPARE(ts[1].command(), QStringLiteral("T"));
    // The line feed sent ahead of the text is not part of the reply line.
    QCOMPARE(ts[1].replyLines(), QStringList{"FLOW RATE : +  1.5"});
    QVERIFY(ts[1].timedOut);
    QCOMPARE(ts[1].linesAwaited, 2);
    QCOMPARE(ts[1].linesDone, 1);
  }

  // A read-back takes its echo and its value line in exchanges of their own
  // (the second sends nothing): one transaction, as every other exchange;
  // the next command is a transaction of its own; a value that never comes
  // is the read-back's time-out. The log read whole and entry by entry agree.
  void readBackIsOneExchange() {
    Rig r;
    int writes = 0;
    // Echo and value are delivered together at the one write. The first exchange takes the echo,
    // and the value stays in the port until the exchange with the empty command takes it.
    r.rawTransmitter.onWrite = [&](ScriptedPort& p, const QString& text) {
      ++writes;
      if (text.startsWith(QLatin1String("!VE 43"))) p.deliver(QStringLiteral("!VE 43\r5000\r"), 1, 1);
      if (text.startsWith(QLatin1String("!M"))) p.deliver(QStringLiteral("!M\rM 1\r"), 1, 1);
      if (text.startsWith(QLatin1String("!VE 48"))) p.deliver(QStringLiteral("!VE 48\r"), 1, 1);
    };
    r.ctx.showNotResponding = [](const QString&) {};
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 43\r"), 1), QStringLiteral("!VE 43"));
    QCOMPARE(r.call(r.transmitter, QString(), 1), QStringLiteral("5000"));
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!M\r"), 2), QStringLiteral("M 1"));
    // Just the echo is scripted for this command, so the empty exchange after it finds nothing to
    // read and times out.
    QCOMPARE(r.call(r.transmitter, QStringLiteral("!VE 48\r"), 1), QStringLiteral("!VE 48"));
    QCOMPARE(r.call(r.transmitter, QString(), 1), comms::kBadCommsReading);
    // Five exchanges but three writes: an empty command puts nothing on the line, and that is how
    // its bytes are known to belong to the command before.
    QCOMPARE(writes, 3);

    const std::vector<Transaction> ts = transactions(r.log.entries());
    QCOMPARE(int(ts.size()), 3);
    QCOMPARE(ts[0].command(), QStringLiteral("!VE 43"));
    QCOMPARE(ts[0].replyLines(), (QStringList{"!VE 43", "5000"}));
    // The two exchanges awaited one line each, and the transaction adds them up.
    QCOMPARE(ts[0].linesAwaited, 2);
    QCOMPARE(ts[0].linesDone, 2);
    QVERIFY(ts[0].finished && !ts[0].timedOut);
    // Begin, out, in and end from the first exchange; begin, in and end from the second, which has
    // no bytes out.
    QCOMPARE(int(ts[0].entries.size()), 7);  // both exchanges' marks and bytes
    QCOMPARE(ts[1].command(), QStringLiteral("!M"));
    QCOMPARE(ts[1].replyLines(), (QStringList{"!M", "M 1"}));
    QCOMPARE(ts[2].command(), QStringLiteral("!VE 48"));
    QCOMPARE(ts[2].replyLines(), QStringList{"!VE 48"});
    // Finished means that the exchange was closed by a mark, so a time-out counts as finished too.
    QVERIFY(ts[2].finished && ts[2].timedOut);
    QCOMPARE(ts[2].linesAwaited, 2);
    QCOMPARE(ts[2].linesDone, 1);

    // Fed one entry at a time, the grouper cannot look ahead: after the echo's end mark the
    // read-back seems complete with one line, and it has to be taken up again when the silent
    // exchange follows.
    TransactionGrouper live;
    for (const Entry& e : r.log.entries()) live.add(e);
    QCOMPARE(int(live.all().size()), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(live.all()[size_t(i)].replyLines(), ts[size_t(i)].replyLines());
      QCOMPARE(live.all()[size_t(i)].linesDone, ts[size_t(i)].linesDone);
    }
  }

  void failedWriteIsNotLogged() {
    Rig r;
    // The rig opens its ports, so this one is closed first to make the write fail. The tap is
    // called directly, without the marks of GetCommsReading, so the log must stay wholly empty.
    r.rawTransmitter.setPortOpen(false);
    QVERIFY(!r.transmitter.setOutput(QStringLiteral("!VE 30\r")));
    QVERIFY(r.log.entries().empty());
  }

  // When bytes join the chunk before them.
  void groupsBytesIntoChunks_data() {
    QTest::addColumn<QString>("script");  // per step: line(T/M) kind(o/i/b) gap in ms
    QTest::addColumn<int>("chunks");
    QTest::newRow("same line and direction, close") << "Ti0 Ti4 Ti19" << 1;
    // The limit itself already separates: 19 ms still joins in the row above, 20 ms starts a new
    // chunk.
    QTest::newRow("a gap of the chunk limit") << "Ti0 Ti20" << 2;
    QTest::newRow("direction changes") << "To0 Ti0 To0" << 3;
    QTest::newRow("the other line between") << "Ti0 Mi0 Ti0" << 3;
    // The mark is an entry of its own and counts among the three.
    QTest::newRow("a mark between") << "Ti0 Tb0 Ti0" << 3;
    // The last byte comes 45 ms after the first, yet each is 15 ms from the one before it, so the
    // chunk goes on growing.
    QTest::newRow("the gap counts from the last byte") << "Ti0 Ti15 Ti15 Ti15" << 1;
  }
  void groupsBytesIntoChunks() {
    QFETCH(QString, script);
    QFETCH(int, chunks);
    FakeClock clock;
    TrafficLog log(clock);
    for (const QString& step : script.split(' ')) {
      // The gap is applied before the step's byte: in "Ti19" the first character is the line, the
      // second the kind, and the rest the milliseconds since the previous step.
      clock.advanceMs(step.mid(2).toInt());
      const Line line = step[0] == 'T' ? Line::Transmitter : Line::Meter;
      if (step[1] == 'b')
        log.mark(line, Kind::Begin, 1);
      else
        log.data(line, step[1] == 'o' ? Kind::Out : Kind::In, "x", 1);
    }
    QCOMPARE(int(log.entries().size()), chunks);
  }

  // The ring: the oldest entries go, what went is counted, the sequence
  // numbers go on, and since() finds its place across the gap.
  void keepsWithinItsBound() {
    FakeClock clock;
    // An entry costs its bytes plus a fixed kEntryCost, so this holds exactly three entries of ten
    // bytes.
    const qint64 capacity = 3 * (kEntryCost + 10);
    TrafficLog log(clock, capacity);
    for (int i = 0; i < 5; ++i) {
      // 100 ms is beyond the chunk limit. Without it the five writes would join into one entry and
      // nothing would be dropped.
      clock.advanceMs(100);
      log.data(Line::Meter, Kind::In, "0123456789", 10);
    }
    QCOMPARE(int(log.entries().size()), 3);
    QVERIFY(log.heldCost() <= capacity);
    // Entries 1 and 2 went, with ten bytes each; 3 to 5 remain under their old numbers.
    QCOMPARE(log.droppedBytes(), qint64(20));
    QCOMPARE(log.droppedEntries(), qint64(2));
    QCOMPARE(log.entries().front().seq, qint64(3));
    QCOMPARE(log.lastSeq(), qint64(5));
    QCOMPARE(int(log.since(0).size()), 3);  // what was dropped is not invented
    // The argument is the last number already seen and is itself left out: 3 yields entries 4 and
    // 5, and 5 yields none.
    QCOMPARE(int(log.since(3).size()), 2);
    QCOMPARE(int(log.since(5).size()), 0);
    // One entry over the whole bound is still kept: the newest stays.
    clock.advanceMs(100);
    // With kEntryCost on top, this entry alone exceeds the capacity. The three before it are
    // dropped, and the bound gives way for the newest.
    const QByteArray big(int(capacity), 'x');
    log.data(Line::Meter, Kind::In, big.constData(), big.size());
    QCOMPARE(int(log.entries().size()), 1);
    QCOMPARE(log.entries().front().bytes.size(), big.size());
  }

  // Bytes without marks (or a log cut by its bound) still read as
  // transactions: a request after a reply begins the next one.
  void readsUnmarkedTrafficAsTransactions() {
    FakeClock clock;
    TrafficLog log(clock);
    const auto add = [&](Line line, Kind kind, const char* s) {
      clock.advanceMs(50);
      log.data(line, kind, s, qint64(strlen(s)));
    };
    add(Line::Meter, Kind::In, "\r");  // the tail of a reply whose request was dropped
    add(Line::Meter, Kind::Out, "T\r");
    // The two lines overlap here on purpose. Each is followed separately, so the meter's reply
    // still belongs to its "T" although "!M" was sent in between.
    add(Line::Transmitter, Kind::Out, "!M\r");
    add(Line::Meter, Kind::In, "FLOW RATE : +300.0\r\n");
    add(Line::Transmitter, Kind::In, "!M\rXBITS READING: 05000\r");
    add(Line::Meter, Kind::Out, "T\r");
    const std::vector<Transaction> ts = transactions(log.entries());
    QCOMPARE(int(ts.size()), 4);
    // A reply without a request is not thrown away or added to the next command; it forms a
    // transaction with received bytes alone.
    QCOMPARE(ts[0].line, Line::Meter);
    QCOMPARE(ts[0].received, bytesOf("\r"));
    QCOMPARE(ts[1].command(), QStringLiteral("T"));
    QCOMPARE(ts[1].replyLines(), QStringList{"FLOW RATE : +300.0"});
    QCOMPARE(ts[2].replyLines(), (QStringList{"!M", "XBITS READING: 05000"}));
    // Without a begin mark the number of lines awaited is unknown, given as -1, and without an end
    // mark the transaction stays open.
    QVERIFY(!ts[3].finished && ts[3].linesAwaited == -1);
  }

  void showsBytesAsTextAndHex() {
    // The length is given because the NUL in the middle would otherwise end the text at three
    // bytes.
    const QByteArray b("A\r\n\x00\x7f\xe9 ", 7);
    // Control bytes appear by name or by code, 0xe9 as its Latin-1 character, and the trailing
    // blank stays.
    QCOMPARE(visible(b), QString::fromUtf8("A<CR><LF><00><7f>\u00e9 "));
    QCOMPARE(hex(b), QStringLiteral("41 0d 0a 00 7f e9 20"));
  }

  // Every kind and every byte value survives the file.
  void fileRoundTrips() {
    FakeClock clock;
    TrafficLog log(clock, kDefaultCapacity, [] { return qint64(1'798'000'000'123); });
    QByteArray all;
    for (int c = 0; c < 256; ++c) all.append(char(c));
    log.mark(Line::Transmitter, Kind::Begin, 2);
    log.data(Line::Transmitter, Kind::Out, "!VE 30\r", 7);
    clock.advanceMs(30);
    log.data(Line::Transmitter, Kind::In, all.constData(), all.size());
    log.mark(Line::Transmitter, Kind::End, 2);
    // A count of zero has to come back as zero, distinct from a missing "lines", which the reader
    // refuses for a mark.
    log.mark(Line::Meter, Kind::TimeOut, 0);
    const std::vector<Entry> in = log.since(0);
    const FileHeader h{QStringLiteral("0b7e6c0e-0000-4000-8000-000000000001"), QStringLiteral("1.2"), 7};

    const QByteArray text = toFileText(h, in);
    // One header line and five entries, each ended by a line feed.
    QCOMPARE(text.count('\n'), 6);
    QVERIFY(text.contains("\"text\":\"!VE 30\\r\""));
    FileHeader h2;
    std::vector<Entry> out;
    QString error;
    QVERIFY2(fromFileText(text, &h2, &out, &error), qPrintable(error));
    QCOMPARE(h2.session, h.session);
    QCOMPARE(h2.program, h.program);
    QCOMPARE(h2.droppedBytes, qint64(7));
    QCOMPARE(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      QCOMPARE(out[i].seq, in[i].seq);
      QCOMPARE(out[i].kind, in[i].kind);
      QCOMPARE(out[i].line, in[i].line);
      QCOMPARE(out[i].monoNs, in[i].monoNs);
      QCOMPARE(out[i].wallMs, in[i].wallMs);
      QCOMPARE(out[i].bytes, in[i].bytes);
      QCOMPARE(out[i].lines, in[i].lines);
    }
  }

  void rejectsBadFilesNamingTheLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QByteArray head = R"({"format":"vkr7k4-traffic","version":1,"session":"s","program":"1.2"})"
                            "\n";
    // A valid entry. The rows below spoil one field of it at a time, so the error can come from
    // that field alone.
    const QByteArray ok =
        R"({"seq":1,"t_ns":5,"wall":"2026-12-31T09:30:00.123Z","port":"7K4","kind":"out","hex":"0d"})";
    QTest::newRow("empty") << QByteArray() << "empty: no header line";
    QTest::newRow("another format") << QByteArray(R"({"format":"csv"})") << "line 1: not a traffic file";
    QTest::newRow("newer version") << QByteArray(R"({"format":"vkr7k4-traffic","version":2})")
                                   << "line 1: version 2 is not known here";
    QTest::newRow("not JSON") << head + "garbage\n"
                              << "line 2: not a JSON object.*";
    // An odd number of digits and a character that is no hex digit are both refused.
    // QByteArray::fromHex skips invalid characters, so decoding alone would not report them.
    QTest::newRow("odd hex") << head + QByteArray(ok).replace("\"0d\"", "\"0d0\"") << "line 2: \"hex\" is not.*";
    QTest::newRow("hex with junk") << head + QByteArray(ok).replace("\"0d\"", "\"0g\"") << "line 2: \"hex\" is not.*";
    QTest::newRow("unknown port") << head + QByteArray(ok).replace("7K4", "COM3") << "line 2: \"port\" is neither.*";
    QTest::newRow("unknown kind") << head + QByteArray(ok).replace("\"out\"", "\"sideways\"")
                                  << "line 2: unknown \"kind\"";
    // Turning the kind into a mark makes "lines" required, which an entry of bytes does without.
    QTest::newRow("mark without lines") << head + QByteArray(ok).replace("\"out\"", "\"end\"")
                                        << "line 2: no \"lines\" count";
    QTest::newRow("fractional time") << head + QByteArray(ok).replace("\"t_ns\":5", "\"t_ns\":5.5")
                                     << "line 2: no whole \"t_ns\"";
    QTest::newRow("bad wall time") << head + QByteArray(ok).replace("09:30", "9h30") << "line 2: no \"wall\" time";
    QTest::newRow("seq going back") << head + ok + "\n\n" + ok << "line 4: \"seq\" 1 is not after 1";
  }
  void rejectsBadFilesNamingTheLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    FileHeader h;
    std::vector<Entry> entries;
    QString why;
    QVERIFY(!fromFileText(text, &h, &entries, &why));
    // The pattern must match the whole message. Rows ending in ".*" leave the rest of the wording
    // open, and a new row has to escape characters special to regular expressions.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(error)).match(why).hasMatch(), qPrintable(why));
  }
};

QTEST_GUILESS_MAIN(TestTraffic)
#include "tst_traffic.moc"
