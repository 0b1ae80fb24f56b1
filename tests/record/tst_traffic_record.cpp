// The byte log kept with its session in the record, and exported from it as
// the file that vkr-sim replays.

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "link/TrafficFile.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "record/report/TrafficExport.h"
#include "record/store/TrafficRecord.h"
#include "support/FakeClock.h"
#include "support/JournalScript.h"
#include "support/SqlPeek.h"

using namespace comms::traffic;

namespace {

const QString kUid = QStringLiteral("6f1d3c2a-7b1e-4c55-9a0e-0123456789ab");

struct Fixture {
  QTemporaryDir dir;
  record::store::RecordStore store;
  FakeClock clock;
  TrafficLog log{clock, kDefaultCapacity, [] { return qint64(1'798'000'000'000); }};
  qint64 sessionId = 0;

  bool open() {
    if (!store.open(dir.filePath(QStringLiteral("record.sqlite"))).usable()) return false;
    record::store::SessionInfo info;
    info.uid = kUid;
    info.start = QDateTime::fromMSecsSinceEpoch(1'798'000'000'000, Qt::UTC);
    info.version = QStringLiteral("1.2");
    if (!store.sessions().begin(info)) return false;
    const auto list = store.sessions().list();
    sessionId = list.empty() ? 0 : list.front().id;
    return sessionId > 0;
  }
  void exchange(Line line, const QByteArray& out, const QByteArray& in, bool timeOut = false) {
    log.mark(line, Kind::Begin, 2);
    log.data(line, Kind::Out, out.constData(), out.size());
    clock.advanceMs(30);
    log.data(line, Kind::In, in.constData(), in.size());
    clock.advanceMs(timeOut ? 2000 : 1);
    log.mark(line, timeOut ? Kind::TimeOut : Kind::End, timeOut ? 1 : 2);
    clock.advanceMs(100);
  }
  int rows() {
    const SqlPeek peek(store.path());
    QSqlQuery q(peek.db());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM traffic"));
    return q.next() ? q.value(0).toInt() : -1;
  }
};

void compareEntries(const std::vector<Entry>& got, const std::vector<Entry>& want) {
  QCOMPARE(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    QCOMPARE(got[i].seq, want[i].seq);
    QCOMPARE(got[i].kind, want[i].kind);
    QCOMPARE(got[i].line, want[i].line);
    QCOMPARE(got[i].monoNs, want[i].monoNs);
    QCOMPARE(got[i].wallMs, want[i].wallMs);
    QCOMPARE(got[i].bytes, want[i].bytes);
    QCOMPARE(got[i].lines, want[i].lines);
  }
}

}  // namespace

class TestTrafficRecord : public QObject {
  Q_OBJECT

 private slots:
  // Each flush writes what came since the last one, once; what the store
  // refused is written at the next flush that succeeds.
  void flushesWhatIsNewAndRetriesWhatFailed() {
    Fixture f;
    QVERIFY(f.open());
    f.exchange(Line::Meter, "T\r", "FLOW RATE : +300.0\r\n");  // before the session: not its own
    record::store::TrafficRecorder rec(f.log, f.store.traffic());
    rec.beginSession(kUid);
    f.exchange(Line::Transmitter, "!VE 30\r", QByteArray("!VE 30\r10000\r\x00\xff", 15));
    QVERIFY(rec.flush());
    QCOMPARE(f.rows(), 4);
    QVERIFY(rec.flush());
    QCOMPARE(f.rows(), 4);

    f.exchange(Line::Meter, "T\r", "\n", true);
    // The store cannot take it now (its table is away), later it can.
    const SqlPeek peek(f.store.path());
    QSqlQuery q(peek.db());
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE traffic RENAME TO traffic_away")));
    QString why;
    QVERIFY(!rec.flush(&why));
    QVERIFY(why.startsWith(QStringLiteral("the traffic was not recorded")));
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE traffic_away RENAME TO traffic")));
    QCOMPARE(f.rows(), 4);  // nothing of the failed batch stayed
    QVERIFY2(rec.flush(&why), qPrintable(why));
    QCOMPARE(f.rows(), 8);

    QString error;
    const auto back = record::store::loadTraffic(f.store.traffic(), kUid, &error);
    QVERIFY2(back, qPrintable(error));
    compareEntries(*back, f.log.since(4));
  }

  // In the middle of an exchange what has settled is written, and the
  // newest entry, which may still grow, is left for later: each entry goes
  // in once, whole.
  void writesWhatSettledDuringAnExchange() {
    Fixture f;
    QVERIFY(f.open());
    record::store::TrafficRecorder rec(f.log, f.store.traffic());
    rec.beginSession(kUid, 0);
    f.log.mark(Line::Transmitter, Kind::Begin, 2);
    f.log.data(Line::Transmitter, Kind::Out, "!M\r", 3);
    f.clock.advanceMs(30);
    f.log.data(Line::Transmitter, Kind::In, "!M", 2);
    QVERIFY(rec.flushSettled());
    QCOMPARE(f.rows(), 2);
    f.log.data(Line::Transmitter, Kind::In, "\rM 1\r", 5);  // joins the newest entry
    QVERIFY(rec.flushSettled());
    QCOMPARE(f.rows(), 2);
    f.log.mark(Line::Transmitter, Kind::End, 2);
    QVERIFY(rec.flush());
    QString error;
    const auto back = record::store::loadTraffic(f.store.traffic(), kUid, &error);
    QVERIFY2(back, qPrintable(error));
    compareEntries(*back, f.log.since(0));
    QCOMPARE(back->at(2).bytes, QByteArray("!M\rM 1\r"));
  }

  // The recorder's session owns the traffic from its start: it is written
  // when an operation ends, and what is left when the keeper goes.
  void keepsTheTrafficWithTheRecordersSession() {
    Fixture f;
    record::store::Recorder recorder;
    QVERIFY(recorder.beginSession(f.dir.filePath(QStringLiteral("kept.sqlite")), {}));
    const QString uid = recorder.session().info.uid;
    QString error;
    {
      record::store::SessionTraffic kept(f.log, recorder);
      recorder.operationStarted(core::journal::Operation::Zero);
      f.exchange(Line::Transmitter, "!Z\r", "!Z\r");
      QCOMPARE(record::store::loadTraffic(recorder.finishedStore().traffic(), uid, &error)->size(), std::size_t(0));
      recorder.operationEnded(core::journal::Outcome::Completed, QString());
      QCOMPARE(record::store::loadTraffic(recorder.finishedStore().traffic(), uid, &error)->size(), std::size_t(4));
      f.exchange(Line::Meter, "T", "", true);
    }
    const auto back = record::store::loadTraffic(recorder.finishedStore().traffic(), uid, &error);
    QVERIFY2(back, qPrintable(error));
    compareEntries(*back, f.log.since(0));
  }

  // Within an operation the traffic that settled in a wait goes in with the
  // operation's next rows; a refusal of the traffic keeps it for a later
  // commit and costs the readings nothing. At the end every entry is in,
  // once, in order.
  void writesTheTrafficWithTheOperationsRows() {
    Fixture f;
    record::store::Recorder recorder;
    QVERIFY(recorder.beginSession(f.dir.filePath(QStringLiteral("kept.sqlite")), {}));
    const QString uid = recorder.session().info.uid;
    record::store::SessionTraffic kept(f.log, recorder);
    const SqlPeek peek(recorder.finishedStore().path());
    QSqlQuery q(peek.db());
    const auto count = [&](const char* table) {
      q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
      return q.next() ? q.value(0).toInt() : -1;
    };
    recorder.operationStarted(core::journal::Operation::PointMatch);
    recorder.matchStarted(journalscript::setupRow0(3));
    core::journal::Reading r;
    r.time = QDateTime::fromMSecsSinceEpoch(1'798'000'000'000, Qt::UTC);
    r.meterField = QStringLiteral("  200.0");
    r.flow = 200;
    r.xBits = 10000;
    r.transmitterReply = QStringLiteral("M 0000 0000 0 10000");
    const auto reading = [&](int index) {
      f.exchange(Line::Transmitter, "!M\r", "!M\rM 1\r");
      r.index = index;
      recorder.readingTaken(r);
      QCoreApplication::processEvents();  // the wait for the next reply
    };
    reading(1);
    QCOMPARE(count("readings"), 1);
    QCOMPARE(count("traffic"), 0);  // on its way, with the next rows
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE traffic RENAME TO traffic_away")));
    reading(2);
    QCOMPARE(count("readings"), 2);
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE traffic_away RENAME TO traffic")));
    QCOMPARE(count("traffic"), 0);
    reading(3);
    QCOMPARE(count("readings"), 3);
    QCOMPARE(count("traffic"), 7);  // the two exchanges before, the newest entry still open
    recorder.matchEnded({core::journal::MatchResult::Accepted, QStringLiteral("200.0"), QStringLiteral("0"), QStringLiteral("10000")});
    recorder.operationEnded(core::journal::Outcome::Completed, QString());
    QVERIFY(!recorder.session().info.incomplete);
    QString error;
    const auto back = record::store::loadTraffic(recorder.finishedStore().traffic(), uid, &error);
    QVERIFY2(back, qPrintable(error));
    compareEntries(*back, f.log.since(0));
  }

  // The bound keeps a session's first entries whole and counts the bytes
  // of those it leaves out; flushes after it write nothing.
  void boundsASessionsTraffic_data() {
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("leftOut");
    const qint64 one = 4 * kEntryCost + 3 + 3;  // "!Z\r" out and in, two marks
    QTest::newRow("all fit") << 3 * one << 12 << qint64(0);
    QTest::newRow("exactly two") << 2 * one << 8 << qint64(6);
    QTest::newRow("one entry short of two") << 2 * one - 1 << 7 << qint64(6);
    // The second request does not fit, its end mark would: it is left out too.
    QTest::newRow("no hole") << one + kEntryCost + kEntryCost + 2 << 5 << qint64(12);
    QTest::newRow("nothing fits") << kEntryCost - 1 << 0 << qint64(18);
  }
  void boundsASessionsTraffic() {
    QFETCH(qint64, bound);
    QFETCH(int, rows);
    QFETCH(qint64, leftOut);
    Fixture f;
    QVERIFY(f.open());
    record::store::TrafficRecorder rec(f.log, f.store.traffic(), bound);
    rec.beginSession(kUid);
    for (int i = 0; i < 3; ++i) {
      f.exchange(Line::Transmitter, "!Z\r", "!Z\r");
      QVERIFY(rec.flush());
    }
    QCOMPARE(f.rows(), rows);
    QCOMPARE(rec.leftOutBytes(), leftOut);
  }

  void exportsASessionForReplay() {
    Fixture f;
    QVERIFY(f.open());
    record::store::TrafficRecorder rec(f.log, f.store.traffic());
    rec.beginSession(kUid);
    f.exchange(Line::Transmitter, "!M\r", "!M\rXBITS READING: 05000\r");
    f.exchange(Line::Meter, "T\r", "", true);
    QVERIFY(rec.flush());

    const QString file = f.dir.filePath(QStringLiteral("session.jsonl"));
    QString error;
    QVERIFY2(record::report::exportTraffic(f.store, f.sessionId, file, &error), qPrintable(error));
    FileHeader header;
    std::vector<Entry> entries;
    QVERIFY2(readFile(file, &header, &entries, &error), qPrintable(error));
    QCOMPARE(header.session, kUid);
    QCOMPARE(header.program, QStringLiteral("1.2"));
    compareEntries(entries, f.log.since(0));
  }

  void refusesWhatItCannotExport_data() {
    QTest::addColumn<QString>("damage");  // SQL run on the store first
    QTest::addColumn<qint64>("idOffset");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such session") << "" << qint64(1) << "there is no session \\d+ in the record .*";
    QTest::newRow("no traffic") << "DELETE FROM traffic" << qint64(0) << "session \\d+ has no traffic recorded";
    QTest::newRow("damaged hex") << "UPDATE traffic SET data = 'zz' WHERE seq = 2" << qint64(0)
                                 << "the traffic row 2 of the session is damaged";
    QTest::newRow("unknown direction") << "UPDATE traffic SET direction = 'sideways' WHERE seq = 1" << qint64(0)
                                       << "the traffic row 1 of the session is damaged";
  }
  void refusesWhatItCannotExport() {
    QFETCH(QString, damage);
    QFETCH(qint64, idOffset);
    QFETCH(QString, error);
    Fixture f;
    QVERIFY(f.open());
    record::store::TrafficRecorder rec(f.log, f.store.traffic());
    rec.beginSession(kUid);
    f.exchange(Line::Transmitter, "!Z\r", "!Z\r");
    QVERIFY(rec.flush());
    if (!damage.isEmpty()) {
      const SqlPeek peek(f.store.path());
      QSqlQuery q(peek.db());
      QVERIFY(q.exec(damage));
    }
    const QString file = f.dir.filePath(QStringLiteral("out.jsonl"));
    QString why;
    QVERIFY(!record::report::exportTraffic(f.store, f.sessionId + idOffset, file, &why));
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(error)).match(why).hasMatch(), qPrintable(why));
    QVERIFY(!QFile::exists(file));
  }

  // vkr7k4-flowmatch --export-traffic ID --output FILE on the record of
  // this (private) user: the file, or a message and exit status 1 (2 for a
  // command line it does not take).
  void exportsFromTheCommandLine_data() {
    QTest::addColumn<QStringList>("args");  // %1: the session's id, %2: the output
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("written") << QStringList{"--export-traffic", "%1", "--output", "%2"} << 0 << QString();
    QTest::newRow("no number") << QStringList{"--export-traffic", "seven", "--output", "%2"} << 1
                               << "vkr7k4-flowmatch: \"seven\" is not a record ID";
    QTest::newRow("no such session") << QStringList{"--export-traffic", "99", "--output", "%2"} << 1
                                     << "vkr7k4-flowmatch: there is no recorded session with ID 99";
    QTest::newRow("no output") << QStringList{"--export-traffic", "%1"} << 2
                               << "vkr7k4-flowmatch: say where to write with --output FILE";
  }
  void exportsFromTheCommandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Where the program keeps its record: this process's private data folder
    // (its own Qt locations are in test mode and differ).
    const QString home = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/vkr7k4-flowmatch");
    QVERIFY(QDir().mkpath(home));
    Fixture f;
    QVERIFY(f.store.open(home + QStringLiteral("/record.sqlite")).usable());
    record::store::SessionInfo info;
    info.uid = kUid;
    info.start = QDateTime::currentDateTimeUtc();
    info.version = QStringLiteral("1.2");
    QVERIFY(f.store.sessions().begin(info));
    record::store::TrafficRecorder rec(f.log, f.store.traffic());
    rec.beginSession(kUid);
    f.exchange(Line::Transmitter, "!Z\r", "!Z\r");
    QVERIFY(rec.flush());
    const qint64 id = f.store.sessions().list().front().id;
    f.store.close();

    const QString out = f.dir.filePath(QStringLiteral("out.jsonl"));
    args.replaceInStrings(QStringLiteral("%1"), QString::number(id));
    args.replaceInStrings(QStringLiteral("%2"), out);
    QProcess program;
    program.start(QStringLiteral(VKR_PROGRAM), args);
    QVERIFY(program.waitForFinished(20000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitCode() == status, qPrintable(said));
    QVERIFY2(said.startsWith(message), qPrintable(said));
    QCOMPARE(QFile::exists(out), status == 0);
    QFile::remove(home + QStringLiteral("/record.sqlite"));
    if (status != 0) return;
    FileHeader header;
    std::vector<Entry> entries;
    QString error;
    QVERIFY2(readFile(out, &header, &entries, &error), qPrintable(error));
    compareEntries(entries, f.log.since(0));
  }
};

QTEST_GUILESS_MAIN(TestTrafficRecord)
#include "tst_traffic_record.moc"
