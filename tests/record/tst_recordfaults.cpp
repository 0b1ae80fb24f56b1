// A store that cannot be kept: a damaged file, a full disk, a read-only
// folder. The operator is told once, the calibration goes on, the session is
// marked incomplete, and nothing that was on disk is lost or overwritten.

#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/store/DiskSync.h"
#include "record/store/RecordChain.h"
#include "record/store/Recorder.h"
#include "support/JournalScript.h"
#include "support/SqlPeek.h"

using namespace record::store;

namespace {

QByteArray digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A finished session of one accepted run at `path`.
void recordOneSession(const QString& path) {
  Recorder rec;
  rec.beginSession(path, SessionInfo{});
  journalscript::matchRun(rec, journalscript::setupRow0(3), {200, 200, 200}, core::journal::MatchResult::Accepted);
  rec.endSession();
}

struct Told {
  QStringList texts;
  QStringList titles;
  Recorder::Notifier notifier() {
    return [this](const QString& t, const QString& title) {
      texts << t;
      titles << title;
    };
  }
};

// The scenario of the read-only folder, run by a user for whom the folder's
// mode counts (root writes anywhere). Prints what it saw.
int readOnlyChild(const QString& path) {
  Recorder rec;
  Told told;
  rec.setNotifier(told.notifier());
  const bool recording = rec.beginSession(path, SessionInfo{});
  journalscript::matchRun(rec, journalscript::setupRow0(4), {200, 201, 199, 200}, core::journal::MatchResult::Accepted);
  QCoreApplication::processEvents();
  const auto& run = *rec.session().operations.at(0).match;
  std::printf("RECORDING %d\nTOLD %d\nREADINGS %d\nINCOMPLETE %d\nTEXT %s\n", int(recording), int(told.texts.size()),
              int(run.readings.size()), int(rec.session().info.incomplete),
              qPrintable(told.texts.value(0).replace(u'\n', u' ')));
  return 0;
}

// Takes `readings` readings of a match and a command, then dies by SIGKILL
// before the event loop ever ran: the rows are in the file of pending rows
// only, none in the database yet.
int killedChild(const QString& path, int readings) {
  Recorder rec;
  if (!rec.beginSession(path, SessionInfo{})) return 3;
  rec.operationStarted(core::journal::Operation::PointMatch);
  rec.matchStarted(journalscript::setupRow0(readings));
  for (int i = 1; i <= readings; ++i) {
    core::journal::Reading r;
    r.index = i;
    r.time = QDateTime::currentDateTimeUtc();
    r.meterField = QStringLiteral("  200.0%1").arg(i);
    r.flow = 200 + i / 100.0;
    r.xBits = 10000 + i;
    r.transmitterReply = QStringLiteral("M 0000 0000 0 %1").arg(10000 + i);
    rec.readingTaken(r);
  }
  rec.commandSent({QStringLiteral("!SE 43 10001"), true, QStringLiteral("OK"), 43, QStringLiteral("10001")});
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
  return 5;
}

// Ends a match of `readings` readings and dies by SIGKILL as the operation
// returns, before the event loop ran again.
int killedAfterTheEndChild(const QString& path, int readings) {
  Recorder rec;
  if (!rec.beginSession(path, SessionInfo{})) return 3;
  journalscript::matchRun(rec, journalscript::setupRow0(readings), std::vector<double>(size_t(readings), 200.0),
                          core::journal::MatchResult::Accepted);
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
  return 5;
}

// Runs killedChild on `path`; true when it died by the signal.
bool runKilledChild(const QString& path, int readings, const QString& mode = QStringLiteral("--killed-child")) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {mode, path, QString::number(readings)});
  return child.waitForFinished(30000) && child.exitStatus() == QProcess::CrashExit;
}

// Where the rows of a file of pending rows end: each is its size (4 bytes,
// little-endian), 8 more bytes and the row; the blocks after them are
// allocated ahead and hold zeros.
qint64 endOfRows(const QByteArray& bytes) {
  qint64 at = 16;
  while (at + 12 <= bytes.size()) {
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at);
    if (size == 0 || at + 12 + size > bytes.size()) break;
    at += 12 + size;
  }
  return at;
}

QStringList pendingFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("record.sqlite.pending-*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class TestRecordFaults : public QObject {
  Q_OBJECT
 private slots:
  void damagedFileKeptAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << "text";
    QTest::newRow("a page overwritten") << "page";
    QTest::newRow("cut short") << "truncate";
  }
  void damagedFileKeptAside() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    if (damage == QLatin1String("text")) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("calibration notes, not a database\n");
    } else {
      recordOneSession(path);
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.size() > 8 * 4096);
      if (damage == QLatin1String("page")) {
        f.seek(3 * 4096);
        f.write(QByteArray(4096, '\x5a'));
      } else {
        f.resize(5 * 4096 + 100);
      }
    }
    const QByteArray before = digest(path);

    Recorder rec;
    Told told;
    rec.setNotifier(told.notifier());
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    journalscript::matchRun(rec, journalscript::setupRow0(2), {200, 200}, core::journal::MatchResult::Accepted);
    QTRY_COMPARE(told.texts.size(), 1);
    QCOMPARE(told.titles[0], kRecordMessageTitle);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("record.sqlite.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(told.texts[0].contains(aside[0]), qPrintable(told.texts[0]));
    QCOMPARE(digest(dir.filePath(aside[0])), before);
    // The new store keeps this session whole.
    const auto s = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QVERIFY(s);
    QVERIFY(!s->info.incomplete);
    QCOMPARE(s->operations.at(0).match->readings.size(), std::size_t(2));
  }

  // The database's file fills during a run, then space comes back: a
  // commit that failed keeps its rows (in the queue and the file of
  // pending rows) for the next, so none is lost; the operator is told
  // once, and the session says it is incomplete.
  void fullDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    Told told;
    rec.setNotifier(told.notifier());
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    // max_page_count is the connection's own: the store's connection.
    QSqlQuery q(SqlPeek::storeConnection());
    auto pragma = [&](const QString& sql) {
      QVERIFY2(q.exec(sql), qPrintable(sql));
      q.next();
    };
    pragma(QStringLiteral("PRAGMA page_count"));
    const int pages = q.value(0).toInt();
    pragma(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    std::vector<double> flows(400, 200.0);
    int firstLost = 0;
    journalscript::matchRun(rec, journalscript::setupRow0(400), flows, core::journal::MatchResult::Accepted, [&](int i) {
      if (!firstLost && rec.session().info.incomplete) firstLost = i;
      if (i == 300) pragma(QStringLiteral("PRAGMA max_page_count = 1000000"));
    });
    QVERIFY2(firstLost > 1 && firstLost < 300, qPrintable(QString::number(firstLost)));
    QTRY_COMPARE(told.texts.size(), 1);
    QVERIFY(told.texts[0].contains(QStringLiteral("incomplete")));
    QCOMPARE(rec.session().operations[0].match->readings.size(), flows.size());
    rec.endSession();

    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto s = store.sessions().load(store.sessions().list().at(0).id);
    QVERIFY(s->info.incomplete);
    QVERIFY(s->info.end);
    const auto& kept = s->operations.at(0).match->readings;
    QCOMPARE(kept.size(), flows.size());
    for (std::size_t i = 0; i < kept.size(); ++i) QCOMPARE(kept[i].index, int(i + 1));
  }

  // The disk refuses to sync the record's log after the second reading:
  // the operator is told once, with the system's words, the run goes on and
  // the session is marked incomplete. The platform's own call reports what
  // it cannot sync as well (a device that takes no sync).
  void aSyncTheDiskRefuses() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    std::atomic<int> calls = 0;
    Recorder rec(nullptr, [&](int) {
      if (++calls != 2) return 0;
      errno = EIO;
      return -1;
    });
    Told told;
    rec.setNotifier(told.notifier());
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    const std::vector<double> flows(5, 200.0);
    journalscript::matchRun(rec, journalscript::setupRow0(5), flows, core::journal::MatchResult::Accepted);
    QTRY_COMPARE(told.texts.size(), 1);
    QVERIFY2(told.texts[0].contains(QStringLiteral("sync of ")) &&
                 told.texts[0].contains(QString::fromLocal8Bit(std::strerror(EIO))),
             qPrintable(told.texts[0]));
    QCOMPARE(rec.session().operations[0].match->readings.size(), flows.size());
    QVERIFY(rec.session().info.incomplete);

    DiskSync platform;
    QVERIFY(platform.start(QStringLiteral("/dev/null")));
    QVERIFY(!platform.wait());
    QVERIFY2(platform.error().startsWith(QStringLiteral("sync of /dev/null failed: ")), qPrintable(platform.error()));
  }

  // Killed with rows still on their way into the database: the next open
  // puts them in, in order, once; a tail the kill tore, or that was
  // damaged, is left out with everything after it, never guessed.
  void killedBeforeTheRowsWentIn_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("back");  // where the tail goes: bytes before the rows' end
    QTest::addColumn<int>("kept");
    QTest::newRow("whole") << QByteArray() << 0 << 7;
    QTest::newRow("a torn row after") << QByteArray("\x40\0\0\0\x12\x34", 6) << 0 << 7;
    QTest::newRow("garbage after") << QByteArray(300, '\x5a') << 0 << 7;
    // The command's row is the last: damaged, it and nothing else is left out.
    QTest::newRow("the last row damaged") << QByteArray("\x5a", 1) << 3 << 7;
  }
  void killedBeforeTheRowsWentIn() {
    QFETCH(QByteArray, tail);
    QFETCH(int, back);
    QFETCH(int, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(runKilledChild(path, 7));
    const QStringList left = pendingFiles(dir.path());
    QCOMPARE(left.size(), 1);
    if (!tail.isEmpty()) {
      QFile f(dir.filePath(left[0]));
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.seek(endOfRows(f.readAll()) - back));
      QCOMPARE(f.write(tail), tail.size());
    }
    const bool commandKept = back == 0;

    Recorder next;
    QVERIFY(next.beginSession(path, SessionInfo{}));
    QVERIFY(pendingFiles(dir.path()).isEmpty());
    const auto list = next.finishedStore().sessions().list();
    QCOMPARE(list.size(), std::size_t(2));
    QVERIFY(list[1].interrupted);
    const auto killed = next.finishedStore().sessions().load(list[1].id);
    QVERIFY(killed);
    QCOMPARE(killed->operations.size(), std::size_t(1));
    const OperationRecord& op = killed->operations[0];
    QCOMPARE(op.kind, core::journal::Operation::PointMatch);
    QVERIFY(!op.end && op.match && !op.match->end);
    QCOMPARE(op.match->readings.size(), std::size_t(kept));
    for (int i = 0; i < kept; ++i) {
      QCOMPARE(op.match->readings[i].index, i + 1);
      QCOMPARE(op.match->readings[i].meterField, QStringLiteral("  200.0%1").arg(i + 1));
      QCOMPARE(op.match->readings[i].xBits, 10001.0 + i);
    }
    QCOMPARE(op.commands.size(), std::size_t(commandKept ? 1 : 0));
    if (commandKept) QCOMPARE(op.commands[0].command, QStringLiteral("!SE 43 10001"));
    next.endSession();
    // Opened again: nothing is put in twice.
    RecordStore again;
    QVERIFY(again.open(path).usable());
    QCOMPARE(again.sessions().load(list[1].id)->operations[0].match->readings.size(), std::size_t(kept));
  }

  // A session whose end reached the database while its last rows still
  // waited in the file of pending rows (as after a full disk): the next
  // start puts them in and links them into the record's chain, which is
  // then whole, nothing named as inserted.
  void replayedRowsOfAnEndedSessionAreChained() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(runKilledChild(path, 7));
    QCOMPARE(pendingFiles(dir.path()).size(), 1);
    {
      // A verb's open replays nothing.
      RecordStore store;
      QVERIFY(store.open(path, RecordStore::Access::Existing).usable());
      const QString uid = store.sessions().list().at(0).uid;
      QVERIFY2(store.sessions().end(uid, QDateTime::currentDateTimeUtc()), qPrintable(store.lastError()));
    }
    QCOMPARE(pendingFiles(dir.path()).size(), 1);

    Recorder next;
    QVERIFY(next.beginSession(path, SessionInfo{}));
    QVERIFY(pendingFiles(dir.path()).isEmpty());
    const auto ended = next.finishedStore().sessions().load(next.finishedStore().sessions().list().at(1).id);
    QVERIFY(ended && ended->info.end && !ended->info.interrupted);
    QCOMPARE(ended->operations.at(0).match->readings.size(), std::size_t(7));
    const record::store::chain::ChainReport report = next.finishedStore().chain().verify();
    QVERIFY(report.chained && report.error.isEmpty());
    QVERIFY2(report.findings.empty(), qPrintable(record::store::chain::describe(report, path).join(u'\n')));
  }

  // Killed the moment an operation returned: its end, the result of its
  // run and its last reading are in the record, as the operator saw them.
  void killedAsTheOperationEnded() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QVERIFY(runKilledChild(path, 5, QStringLiteral("--killed-after-end")));
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto killed = store.sessions().load(store.sessions().list().at(0).id);
    QVERIFY(killed);
    const OperationRecord& op = killed->operations.at(0);
    QVERIFY(op.end);
    QCOMPARE(op.outcome, core::journal::Outcome::Completed);
    QVERIFY(op.match && op.match->end);
    QCOMPARE(op.match->end->result, core::journal::MatchResult::Accepted);
    QCOMPARE(op.match->readings.size(), std::size_t(5));
    QCOMPARE(op.match->readings.back().index, 5);
  }

  // Another program opening the same record while a run's rows are on their
  // way in leaves them to their owner: they go in once, by it.
  void aLiveOwnersRowsAreItsOwn() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    rec.operationStarted(core::journal::Operation::PointMatch);
    rec.matchStarted(journalscript::setupRow0(3));
    core::journal::Reading r;
    r.time = QDateTime::currentDateTimeUtc();
    for (r.index = 1; r.index <= 3; ++r.index) rec.readingTaken(r);
    QCOMPARE(pendingFiles(dir.path()).size(), 1);
    {
      RecordStore other;
      QVERIFY(other.open(path).usable());
      QCOMPARE(pendingFiles(dir.path()).size(), 1);
    }
    rec.operationEnded(core::journal::Outcome::Aborted, QString());
    rec.endSession();
    QVERIFY(pendingFiles(dir.path()).isEmpty());
    RecordStore store;
    QVERIFY(store.open(path).usable());
    QCOMPARE(store.sessions().load(store.sessions().list().at(0).id)->operations.at(0).match->readings.size(),
             std::size_t(3));
  }

  // A file left half made (its maker killed before it had its name) goes at
  // the next start; one that a live maker may still hold stays.
  void halfMadeFilesOfTheDead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("locked");  // by a maker still at work
    QTest::addColumn<int>("ageS");
    QTest::addColumn<bool>("removed");
    const QByteArray header("VKRPEND1\x03\0\0\0\x01\0\0\0", 16);
    QTest::newRow("killed after its header") << header << false << 0 << true;
    QTest::newRow("its maker at work") << header << true << 0 << false;
    QTest::newRow("empty, just made") << QByteArray() << false << 0 << false;
    QTest::newRow("empty, a minute old") << QByteArray() << false << 120 << true;
    QTest::newRow("empty, locked, old") << QByteArray() << true << 120 << false;
  }
  void halfMadeFilesOfTheDead() {
    QFETCH(QByteArray, content);
    QFETCH(bool, locked);
    QFETCH(int, ageS);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      RecordStore first;  // the record was there when the file was made
      QVERIFY(first.open(path).usable());
    }
    const QString making = dir.filePath(QStringLiteral("record.sqlite.making-0123456789abcdef0123456789abcdef"));
    QFile f(making);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
    QVERIFY(f.flush());
    if (ageS > 0)
      QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageS), QFileDevice::FileModificationTime));
    if (locked) QCOMPARE(::flock(f.handle(), LOCK_EX | LOCK_NB), 0);
    {
      RecordStore store;
      QVERIFY(store.open(path).usable());
    }
    QCOMPARE(!QFileInfo::exists(making), removed);
  }

  void readOnlyFolder_data() {
    QTest::addColumn<bool>("withStore");
    QTest::newRow("no store yet") << false;
    QTest::newRow("a store there") << true;
  }
  void readOnlyFolder() {
    QFETCH(bool, withStore);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/record.sqlite");
    if (withStore) recordOneSession(path);
    const QByteArray before = digest(path);
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);

    // The build folder may lie where nobody cannot go (a checkout under
    // /root, say): the child runs from a copy in the open folder.
    QString program = QCoreApplication::applicationFilePath();
    if (geteuid() == 0) {
      const QString copy = dir.filePath(QStringLiteral("child"));
      QVERIFY(QFile::copy(program, copy));
      QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
      program = copy;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments({QStringLiteral("--read-only-child"), path});
    if (geteuid() == 0)
      child.setChildProcessModifier([] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
      });
    child.start();
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("RECORDING 0\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("TOLD 1\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("READINGS 4\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("INCOMPLETE 1\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("not recorded")), qPrintable(out));
    QCOMPARE(digest(path), before);
    if (withStore) {
      RecordStore store;
      QVERIFY(store.open(path).usable());
      QCOMPARE(store.sessions().list().size(), std::size_t(1));
    }
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && QByteArray(argv[1]) == "--killed-child") {
    QCoreApplication app(argc, argv);
    return killedChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
  }
  if (argc == 4 && QByteArray(argv[1]) == "--killed-after-end") {
    QCoreApplication app(argc, argv);
    return killedAfterTheEndChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
  }
  if (argc == 3 && QByteArray(argv[1]) == "--read-only-child") {
    QCoreApplication app(argc, argv);
    return readOnlyChild(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  TestRecordFaults t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_recordfaults.moc"
