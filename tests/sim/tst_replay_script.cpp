// What a recording asks of each instrument when it is played back, and how
// the requests that arrive are held against it.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "sim/core/ReplayScript.h"

using namespace sim;
using comms::traffic::Entry;
using comms::traffic::Kind;
using comms::traffic::Line;

namespace {

// Entries stamp nanoseconds; the rows below are written in milliseconds, so 40 becomes 40'000'000.
constexpr qint64 kMs = 1'000'000;
constexpr Line T = Line::Transmitter;
constexpr Line M = Line::Meter;

// Both time stamps get the same instant, so an entry built here has no duration of its own.
Entry data(qint64 seq, Line line, Kind kind, qint64 ms, const QByteArray& bytes) {
  Entry e;
  e.seq = seq;
  e.line = line;
  e.kind = kind;
  e.monoNs = e.lastNs = ms * kMs;
  e.bytes = bytes;
  return e;
}
Entry mark(qint64 seq, Line line, Kind kind, qint64 ms, int lines) {
  Entry e = data(seq, line, kind, ms, {});
  e.lines = lines;
  return e;
}

// "request@seq: +offset bytes, +offset bytes" a step, with the bytes as they
// are (CR as \r).
QStringList described(const std::vector<ReplayStep>& steps) {
  QStringList out;
  for (const ReplayStep& s : steps) {
    QStringList reply;
    // Dividing by kMs brings each offset back to the milliseconds the rows use. A step without a
    // reply ends after the colon and blank, as in "T@1: ".
    for (const ReplayChunk& c : s.reply)
      reply << QStringLiteral("+%1 %2").arg(c.offsetNs / kMs).arg(QString::fromLatin1(c.bytes));
    out << QStringLiteral("%1@%2: %3").arg(QString::fromLatin1(s.request)).arg(s.seq).arg(reply.join(u','));
  }
  return out;
}

}  // namespace

// A column of test data needs a type known to Qt's meta-type system. The macro specialises a
// template of Qt's, so it stands outside the unnamed namespace and before the first use of the
// type.
Q_DECLARE_METATYPE(std::vector<comms::traffic::Entry>)

class TstReplayScript : public QObject {
  Q_OBJECT

 private slots:
  void buildsEachLinesSteps_data() {
    QTest::addColumn<std::vector<Entry>>("entries");
    QTest::addColumn<QStringList>("transmitter");
    QTest::addColumn<QStringList>("meter");

    // Offsets count from the request: sent at 10 ms, answered at 40 and 70 ms, gives +30 and +60.
    QTest::newRow("a reply in two chunks, marks ignored")
        << std::vector<Entry>{mark(1, T, Kind::Begin, 10, 2), data(2, T, Kind::Out, 10, "!VE 30\r"),
                              data(3, T, Kind::In, 40, "!VE 30\r"), data(4, T, Kind::In, 70, "10000\r"),
                              mark(5, T, Kind::End, 70, 2)}
        << QStringList{"!VE 30\r@2: +30 !VE 30\r,+60 10000\r"} << QStringList{};
    // The step takes the number and the time of its first piece: the reply at 50 ms is +50, not
    // +25 from the second piece.
    QTest::newRow("a request written in pieces is one")
        << std::vector<Entry>{data(1, T, Kind::Out, 0, "!S"), data(2, T, Kind::Out, 25, "U\r"),
                              data(3, T, Kind::In, 50, "!SU\r")}
        << QStringList{"!SU\r@1: +50 !SU\r"} << QStringList{};
    // An unanswered request keeps its step, with an empty reply, so a replay can be silent there
    // too. The second T is a step of its own, and its reply at 2110 ms counts from 2100 ms.
    QTest::newRow("silence, then the next request")
        << std::vector<Entry>{data(1, M, Kind::Out, 0, "T"), mark(2, M, Kind::TimeOut, 2000, 0),
                              data(3, M, Kind::Out, 2100, "T"), data(4, M, Kind::In, 2110, "FLOW\r")}
        << QStringList{} << QStringList{"T@1: ", "T@3: +10 FLOW\r"};
    // A byte the host took only at its next request counts as that one's.
    QTest::newRow("a late byte belongs to the next request")
        << std::vector<Entry>{data(1, M, Kind::Out, 0, "T"), data(2, M, Kind::In, 5, "FLOW\r"),
                              data(3, M, Kind::Out, 200, "T"), data(4, M, Kind::In, 200, "\n")}
        << QStringList{} << QStringList{"T@1: +5 FLOW\r", "T@3: +0 \n"};
    // Bytes that came before the line's first request go into a step with an empty request and
    // number 0. The transmitter's answer at 20 ms must not land in the meter's open step, so "T@3:
    // " stays empty.
    QTest::newRow("bytes before any request, each line its own")
        << std::vector<Entry>{data(1, M, Kind::In, 0, "\n"), data(2, T, Kind::Out, 10, "!Z\r"),
                              data(3, M, Kind::Out, 12, "T"), data(4, T, Kind::In, 20, "!Z\r")}
        << QStringList{"!Z\r@2: +10 !Z\r"} << QStringList{"@0: +0 \n", "T@3: "};
  }
  void buildsEachLinesSteps() {
    QFETCH(std::vector<Entry>, entries);
    QFETCH(QStringList, transmitter);
    QFETCH(QStringList, meter);
    const ReplayScript s = buildReplayScript(entries);
    QCOMPARE(described(s.transmitter), transmitter);
    QCOMPARE(described(s.meter), meter);
  }

  // Requests matched byte by byte; the first that departs is named with its
  // number, its log entry, the byte's place, and both bytes.
  void holdsRequestsAgainstTheRecording_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("complete");  // requests completed before the end or the departure
    QTest::addColumn<QString>("departure");
    QTest::newRow("as recorded") << QByteArray("!M\r!SU\r") << 2 << QString();
    // Input that stops inside a request is no departure; that request just doesn't count as
    // complete.
    QTest::newRow("a request in the middle of its bytes") << QByteArray("!M\r!S") << 1 << QString();
    // "!M\r" completes request 1, then '!' and 'S' match request 2 and its third byte differs. The
    // log entry is the sequence number of that request, 5, not its place among the requests.
    QTest::newRow("a wrong byte") << QByteArray("!M\r!SC") << 1
                                  << "7K4 request 2 (log entry 5, \"!SU<CR>\") departs from the recording at byte 3: "
                                     "expected 'U' (0x55), got 'C' (0x43)";
    QTest::newRow("a control byte shown as such")
        << QByteArray("!\x01", 2) << 0
        << "7K4 request 1 (log entry 2, \"!M<CR>\") departs from the recording at byte 2: "
           "expected 'M' (0x4d), got '<01>' (0x01)";
    // Past the last step there is no recorded byte to compare with, so the message gives the
    // number of requests instead of a log entry and a byte's place.
    QTest::newRow("more than recorded")
        << QByteArray("!M\r!SU\r!") << 2
        << "7K4 request 3 departs from the recording: it has only 2 requests, got '!' (0x21)";
  }
  void holdsRequestsAgainstTheRecording() {
    QFETCH(QByteArray, received);
    QFETCH(int, complete);
    QFETCH(QString, departure);
    // The marks take numbers 1 and 4, so the two requests are log entries 2 and 5, the numbers the
    // expected messages name.
    const std::vector<Entry> entries = {mark(1, T, Kind::Begin, 0, 2),
                                        data(2, T, Kind::Out, 0, "!M\r"),
                                        data(3, T, Kind::In, 30, "!M\rXBITS READING: 05000\r"),
                                        mark(4, T, Kind::End, 60, 2),
                                        data(5, T, Kind::Out, 100, "!SU\r"),
                                        data(6, T, Kind::In, 130, "!SU\r")};
    const ReplayScript script = buildReplayScript(entries);
    // The cursor is handed the address of the steps, so the script is a local declared before it
    // and outlives it.
    ReplayCursor cursor(Instr::Transmitter, &script.transmitter);
    QString got;
    int completed = 0;
    // Bytes go in one at a time, so a departure is reported at the very byte that causes it.
    for (char c : received) {
      const ReplayCursor::Result r = cursor.take(c);
      if (r == ReplayCursor::Result::Departs) {
        // The text is fetched at the departure and the loop ends there: bytes after the wrong one
        // are not judged.
        got = cursor.departure();
        break;
      }
      if (r == ReplayCursor::Result::RequestComplete) {
        ++completed;
        // The count is already raised here, so the step just finished is at completed - 1: index 0
        // after the first request.
        QCOMPARE(cursor.completed().request, script.transmitter[std::size_t(completed - 1)].request);
      }
    }
    QCOMPARE(completed, complete);
    QCOMPARE(got, departure);
    // The end depends on the completed requests alone: a surplus byte after both still leaves the
    // cursor at its end, while "!M\r!S" does not reach it.
    QCOMPARE(cursor.atEnd(), complete == 2);
  }

  // vkr-sim --replay with a file it cannot play: it says why and exits 1,
  // with no device offered.
  void refusesAFileItCannotPlay_data() {
    QTest::addColumn<QByteArray>("content");  // none: no such file
    QTest::addColumn<QString>("message");
    QTest::newRow("no such file") << QByteArray() << "cannot read";
    QTest::newRow("not a traffic file") << QByteArray("{\"format\":\"csv\"}\n") << "line 1: not a traffic file";
    QTest::newRow("header only")
        << QByteArray(
               "{\"format\":\"vkr7k4-traffic\",\"version\":1,\"session\":\"s\",\"program\":\"1.2\","
               "\"dropped_bytes\":0}\n")
        << "holds no traffic";
    const QByteArray header =
        "{\"format\":\"vkr7k4-traffic\",\"version\":1,\"session\":\"s\",\"program\":\"1.2\",\"dropped_bytes\":0}\n"
        "{\"seq\":1,\"t_ns\":1,\"wall\":\"2026-12-31T09:30:00.123Z\",\"port\":\"7K4\",\"kind\":\"out\",\"hex\":\"21\"}\n";
    // 3 << 20 is 3145728 blanks, three times the bound of 1048576 bytes.
    QTest::newRow("a line beyond the bound") << header + QByteArray(3 << 20, ' ') + "\n"
                                             << "line 3: longer than 1048576 bytes";
    // Read as it comes, an endless input ends at the bound, not in memory.
    QTest::newRow("endless input") << QByteArray("/dev/zero") << "line 1: longer than 1048576 bytes";
  }
  void refusesAFileItCannotPlay() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("session.jsonl"));
    // This row's content is a path, not text to write. Making it null afterwards keeps the block
    // below from writing to the device.
    if (content == "/dev/zero") {
      file = QString::fromLatin1(content);
      content = QByteArray();
    }
    // Null, not merely empty, means that no file is made. The QFile ends with this block, which
    // flushes and closes it before the simulator reads the path.
    if (!content.isNull()) {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    QProcess sim;
    sim.start(qEnvironmentVariable("VKR_SIM"), {QStringLiteral("--replay"), file, QStringLiteral("--env")});
    // The simulator must end by itself; for the endless input this wait is what shows that reading
    // stops.
    QVERIFY(sim.waitForFinished(10000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(said.startsWith(QStringLiteral("vkr-sim: replay: ")) && said.contains(message), qPrintable(said));
    // With --env a running simulator announces its ports on standard output, so empty output shows
    // that none was offered.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
  }
};

QTEST_GUILESS_MAIN(TstReplayScript)
#include "tst_replay_script.moc"
