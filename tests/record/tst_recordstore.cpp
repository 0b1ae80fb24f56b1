// The calibration record on a real SQLite file: a match run kept reading by
// reading, read back whole; the history of a serial; unsteady runs.

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "record/store/Codes.h"
#include "record/store/Recorder.h"
#include "record/store/Statistics.h"
#include "support/JournalScript.h"
#include "support/SqlPeek.h"

using comms::tx::LinearTable;

using namespace record::store;

namespace {

SessionInfo rig() {
  SessionInfo i;
  i.host = QStringLiteral("bench-3");
  i.osUser = QStringLiteral("jo");
  i.version = QStringLiteral("1.2");
  i.com7K4 = 1;
  i.com9M2 = 2;
  i.path7K4 = QStringLiteral("/dev/ttyS0");
  i.path9M2 = QStringLiteral("/dev/ttyUSB0");
  return i;
}

// How many readings another connection sees in the file: what survives if
// the program died now.
int readingsOnDisk(const QString& path) {
  int n = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT COUNT(*) FROM readings")) && q.next()) n = q.value(0).toInt();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("peek"));
  return n;
}

}  // namespace

class TestRecordStore : public QObject {
  Q_OBJECT
 private slots:
  void matchRunKeptReadingByReading() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/record.sqlite"));
    Recorder rec;
    QStringList told;
    rec.setNotifier([&](const QString& t, const QString&) { told << t; });
    QVERIFY(rec.beginSession(path, rig()));
    const std::vector<double> flows{199.5, 200.25, 201.0, 200.0, 199.75};
    std::vector<int> seen;
    journalscript::matchRun(rec, journalscript::setupRow0(5), flows, core::journal::MatchResult::Accepted,
                            [&](int) { seen.push_back(readingsOnDisk(path)); });
    QCOMPARE(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    rec.endSession();
    QCoreApplication::processEvents();
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));

    RecordStore store;
    QCOMPARE(store.open(path).result, OpenStatus::Result::Opened);
    const auto list = store.sessions().list();
    QCOMPARE(list.size(), std::size_t(1));
    const auto s = store.sessions().load(list[0].id);
    QVERIFY(s);
    QCOMPARE(s->info.host, QStringLiteral("bench-3"));
    QCOMPARE(s->info.path9M2, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(s->info.end);
    QVERIFY(!s->info.interrupted && !s->info.incomplete);
    QCOMPARE(s->operations.size(), std::size_t(1));
    const OperationRecord& op = s->operations[0];
    QCOMPARE(op.kind, core::journal::Operation::PointMatch);
    QCOMPARE(op.outcome, std::optional(core::journal::Outcome::Completed));
    QCOMPARE(op.commands.size(), std::size_t(2));
    QCOMPARE(op.commands[1].command, QStringLiteral("!SE 48 5000"));
    QVERIFY(op.match);
    const MatchRun& run = *op.match;
    QCOMPARE(run.setup.tolerance, QStringLiteral("1.0%"));
    QCOMPARE(run.setup.upperLimit, 210.0);
    QCOMPARE(run.readings.size(), flows.size());
    for (std::size_t i = 0; i < flows.size(); ++i) {
      QCOMPARE(run.readings[i].index, int(i) + 1);
      QCOMPARE(run.readings[i].flow, flows[i]);
      QCOMPARE(run.readings[i].xBits, 10000.0 + i);
    }
    // Field text kept with its blanks, time to the millisecond.
    QCOMPARE(run.readings[0].meterField, QStringLiteral("  199.50"));
    QCOMPARE(run.readings[1].time.toString(Qt::ISODateWithMs), QStringLiteral("2026-12-31T09:00:00.275Z"));
    QCOMPARE(run.end->result, core::journal::MatchResult::Accepted);
    QCOMPARE(run.end->averageFlow, QStringLiteral("200.1"));
    QVERIFY(run.stats);
    QCOMPARE(run.stats->count, 5);
    QCOMPARE(run.stats->min, 199.5);
    QCOMPARE(run.stats->max, 201.0);
    QVERIFY(qAbs(*run.stats->stdDev - 0.5755) < 1e-4);
    QVERIFY(!run.unsteady);
    QCOMPARE(list[0].acceptedPoints, 1);
  }

  // The first full read is the as-found state; the latest read of each
  // register the as-left; a partial read keeps the table read before it.
  void asFoundAndAsLeft() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rig()));
    journalscript::readSettings(rec, journalscript::snapshot({100, 200}), true);
    journalscript::readSettings(rec, journalscript::snapshot({111, 222}), true);
    auto partial = journalscript::snapshot({});
    partial.set(comms::tx::kRegDisplayHigh, QStringLiteral("2000"));
    journalscript::readSettings(rec, partial, false);
    const SessionRecord memory = rec.session();
    rec.endSession();
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto s = store.sessions().load(store.sessions().list()[0].id);
    QVERIFY(s);
    for (const SessionRecord* r : {&memory, &*s}) {
      QCOMPARE(r->asFound->value(LinearTable::registerAt(int(0))), std::optional<QString>(QStringLiteral("100")));
      QCOMPARE(r->asFound->value(comms::tx::kRegDisplayHigh), std::optional<QString>(QStringLiteral("1000")));
      QCOMPARE(r->asLeft->value(LinearTable::registerAt(int(1))), std::optional<QString>(QStringLiteral("222")));
      QCOMPARE(r->asLeft->value(comms::tx::kRegDisplayHigh), std::optional<QString>(QStringLiteral("2000")));
      QVERIFY(!r->asLeft->value(LinearTable::registerAt(int(2))));
    }
    QCOMPARE(s->operations.size(), std::size_t(3));
    QCOMPARE(s->operations[0].reads.size(), std::size_t(2));
    QVERIFY(s->operations[0].fullRead);
    QVERIFY(!s->operations[2].fullRead);
  }

  // Sessions of a serial, newest first; identity typed after the runs
  // belongs to the session; a meter past its due date is marked.
  void historyOfASerial() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QDateTime t = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);
    const std::pair<const char*, bool> sessions[] = {{"S-1", true}, {"S-2", true}, {"S-1", false}, {"S-1", true}};
    for (const auto& [serial, accept] : sessions) {
      Recorder rec;
      rec.setClock([&] { return t; });
      QVERIFY(rec.beginSession(path, rig()));
      journalscript::matchRun(rec, journalscript::setupRow0(2), {200, 200},
                              accept ? core::journal::MatchResult::Accepted : core::journal::MatchResult::RejectedOutsideWindow);
      Identity id;
      id.serial = QString::fromLatin1(serial);
      id.meterDue = QDate(2026, 2, 28);
      rec.setIdentity(id);
      QVERIFY(rec.session().info.identity.meterOverdue);
      t = t.addDays(1);
    }
    RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto h = store.sessions().history(QStringLiteral("S-1"));
    QCOMPARE(h.size(), std::size_t(3));
    QVERIFY(h[0].start > h[1].start && h[1].start > h[2].start);
    QCOMPARE(h[0].acceptedPoints, 1);
    QCOMPARE(h[1].acceptedPoints, 0);
    QCOMPARE(store.sessions().list().size(), std::size_t(4));
    QVERIFY(store.sessions().history(QStringLiteral("S-1' OR '1'='1")).empty());
    const auto s = store.sessions().load(h[0].id);
    QVERIFY(s->info.identity.meterOverdue);
    QCOMPARE(s->info.identity.meterDue, std::optional(QDate(2026, 2, 28)));
  }

  // What applied to the session beside its identity, and the signatures
  // on it: kept in the file, read back whole, also those given to an
  // earlier session after it ended; an unknown session takes none.
  void contextAndApprovals() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QString earlierUid;
    {
      Recorder rec;
      QVERIFY(rec.beginSession(path, rig()));
      earlierUid = rec.session().info.uid;
      rec.endSession();
    }
    Recorder rec;
    QVERIFY(rec.beginSession(path, rig()));
    Conditions c{QStringLiteral("Acme Water"), QStringLiteral("dented housing"), 21.5, 101.3, std::nullopt};
    LabSettings lab{QStringLiteral("Flow Lab"), QStringLiteral("1 Weir Road"),    QStringLiteral("FP-7"),
                    QStringLiteral("C"),        metrology::DecisionRule::Guarded, true,
                    QStringLiteral("GB")};
    ReferenceData ref{QStringLiteral("R-1"), QDate(2026, 1, 1), 0.5, 0.01, 2, std::nullopt};
    rec.setConditions(c);
    rec.setLab(lab);
    rec.setReference(ref);
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-07-01T10:00:00Z"), Qt::ISODate);
    const Approval reviewed{Approval::Role::Reviewed, QStringLiteral("Bob"), QStringLiteral("bob"), at,
                            defaultMeaning(Approval::Role::Reviewed), {}};
    const Approval approved{Approval::Role::Approved, QStringLiteral("Cy"), QStringLiteral("cy"), at.addSecs(60),
                            QStringLiteral("Released"), QStringLiteral("cy_lab")};
    QString why;
    QVERIFY2(rec.addApproval(rec.session().info.uid, reviewed, &why), qPrintable(why));
    QVERIFY2(rec.addApproval(rec.session().info.uid, approved, &why), qPrintable(why));
    QVERIFY2(rec.addApproval(earlierUid, approved, &why), qPrintable(why));
    QVERIFY(!rec.addApproval(QStringLiteral("no-such-session"), approved, &why));
    QVERIFY2(why.contains(QStringLiteral("no session")), qPrintable(why));
    QCOMPARE(rec.session().approvals.size(), std::size_t(2));

    const auto back = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QVERIFY(back);
    QCOMPARE(back->info.conditions, c);
    QCOMPARE(back->info.lab, lab);
    QCOMPARE(back->info.reference, ref);
    QCOMPARE(back->approvals.size(), std::size_t(2));
    for (std::size_t i = 0; i < 2; ++i) {
      const Approval& want = i == 0 ? reviewed : approved;
      QCOMPARE(back->approvals[i].role, want.role);
      QCOMPARE(back->approvals[i].person, want.person);
      QCOMPARE(back->approvals[i].osUser, want.osUser);
      QCOMPARE(back->approvals[i].authenticatedAs, want.authenticatedAs);
      QCOMPARE(back->approvals[i].at, want.at);
      QCOMPARE(back->approvals[i].meaning, want.meaning);
    }
    const auto earlier = rec.finishedStore().sessions().loadUid(earlierUid);
    QCOMPARE(earlier->approvals.size(), std::size_t(1));
    QCOMPARE(earlier->info.lab, LabSettings{});
  }

  // Unsteady: accepted while s/sqrt(N) exceeds a quarter of the window's
  // half-width (2.5 ltr/min for 190..210).
  void unsteady_data() {
    QTest::addColumn<std::vector<double>>("flows");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("unsteady");
    // s/sqrt(2) = |a - b| / 2 for two readings.
    QTest::newRow("settled") << std::vector<double>{200, 201} << int(core::journal::MatchResult::Accepted) << false;
    QTest::newRow("at the limit") << std::vector<double>{197.5, 202.5} << int(core::journal::MatchResult::Accepted) << false;
    QTest::newRow("beyond") << std::vector<double>{197.4, 202.6} << int(core::journal::MatchResult::Accepted) << true;
    QTest::newRow("rejected") << std::vector<double>{190, 220} << int(core::journal::MatchResult::RejectedOutsideWindow)
                              << false;
    QTest::newRow("one reading") << std::vector<double>{209} << int(core::journal::MatchResult::Accepted) << false;
  }
  void unsteady() {
    QFETCH(std::vector<double>, flows);
    QFETCH(int, result);
    QFETCH(bool, unsteady);
    const auto setup = journalscript::setupRow0(int(flows.size()));
    QCOMPARE(isUnsteady(setup, flowStatistics(flows), core::journal::MatchResult(result)), unsteady);
    // The same for the negative side, where the limits are negated.
    auto negative = setup;
    negative.lowerLimit = -190;
    negative.upperLimit = -210;
    std::vector<double> negated;
    for (double f : flows) negated.push_back(-f);
    QCOMPARE(isUnsteady(negative, flowStatistics(negated), core::journal::MatchResult(result)), unsteady);
  }

  // Every register of a snapshot holding a value of its own: each comes
  // back in its own place, and each column named after its register holds
  // that register's value (two registers swapped in the columns, the bind
  // order or the reading fail it).
  // The pair's skew over the readings that noted both replies; readings
  // kept without their times are passed over.
  void replySkew_data() {
    QTest::addColumn<QList<double>>("meter");        // -1: not noted
    QTest::addColumn<QList<double>>("transmitter");  // -1: not noted
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("largest");
    QTest::newRow("none noted") << QList<double>{-1, -1} << QList<double>{-1, -1} << 0 << 0.0 << 0.0;
    QTest::newRow("one after the other") << QList<double>{22, 23, 21} << QList<double>{125, 122, 124} << 3 << 101.6666666666667
                                         << 103.0;
    QTest::newRow("at once, either first") << QList<double>{30, 31} << QList<double>{29, 33.5} << 2 << 0.75 << 2.5;
    QTest::newRow("some kept without times") << QList<double>{-1, 20, 20} << QList<double>{90, -1, 21} << 1 << 1.0
                                             << 1.0;
  }

  void replySkew() {
    QFETCH(QList<double>, meter);
    QFETCH(QList<double>, transmitter);
    QFETCH(int, count);
    QFETCH(double, mean);
    QFETCH(double, largest);
    std::vector<RecordedReading> readings;
    for (int i = 0; i < meter.size(); ++i) {
      RecordedReading r;
      if (meter[i] >= 0) r.meterReplyMs = meter[i];
      if (transmitter[i] >= 0) r.transmitterReplyMs = transmitter[i];
      readings.push_back(r);
    }
    const auto skew = record::store::replySkew(readings);
    QCOMPARE(skew.has_value(), count > 0);
    if (!skew) return;
    QCOMPARE(skew->count, count);
    QVERIFY(qAbs(skew->meanMs - mean) < 1e-9);
    QCOMPARE(skew->largestMs, largest);
  }

  // A row's time is written as Qt writes ISO 8601 UTC with milliseconds,
  // whatever the zone it was taken in, and read back to the millisecond.
  void timesAsQtWritesThem_data() {
    QTest::addColumn<QDateTime>("t");
    const QDate day(2026, 12, 31);
    QTest::newRow("UTC") << QDateTime(day, QTime(9, 30, 0, 123), Qt::UTC);
    QTest::newRow("first millisecond of a year") << QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("last of a day") << QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("local time") << QDateTime(day, QTime(12, 5, 7, 8), Qt::LocalTime);
    QTest::newRow("an hour east") << QDateTime(day, QTime(0, 30, 0, 5), Qt::OffsetFromUTC, 3600);
    QTest::newRow("year 999") << QDateTime(QDate(999, 3, 4), QTime(1, 2, 3, 4), Qt::UTC);
  }
  void timesAsQtWritesThem() {
    QFETCH(QDateTime, t);
    QCOMPARE(codes::time(t), t.toUTC().toString(Qt::ISODateWithMs));
    QCOMPARE(codes::timeFrom(codes::time(t)), t.toUTC());
  }

  void everyRegisterRoundTrips_data() {
    QTest::addColumn<int>("role");
    QTest::newRow("after a read") << int(OperationRows::SnapshotRole::After);
    QTest::newRow("held before writing") << int(OperationRows::SnapshotRole::Before);
    QTest::newRow("written") << int(OperationRows::SnapshotRole::Written);
  }
  void everyRegisterRoundTrips() {
    QFETCH(int, role);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rig()));
    const QString uid = rec.session().info.uid;
    // Register nn holds "nn0nn": distinct, and named by its own number.
    auto valueOf = [](int reg) { return QStringLiteral("%1").arg(reg * 1000 + reg); };
    core::journal::TransmitterSnapshot s;
    const QList<int> regs = {3,  4,  5,  6,  7,  8,  10, 30, 32, 40, 43, 44, 45, 46, 47,
                             48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62};
    for (int reg : regs) s.set(reg, valueOf(reg));
    QVERIFY(rec.finishedStore().operations().begin(uid, 100, core::journal::Operation::ReadSettings,
                                                   QDateTime::currentDateTimeUtc()));
    QVERIFY2(rec.finishedStore().operations().addSnapshot(uid, 101, 100, OperationRows::SnapshotRole(role), s, true),
             qPrintable(rec.finishedStore().lastError()));
    const SqlPeek peek(rec.finishedStore().path());
    QSqlQuery q(peek.db());
    QVERIFY(q.exec(QStringLiteral("SELECT * FROM snapshots WHERE seq = 101")) && q.next());
    for (int reg : regs) {
      const QString column = QStringLiteral("r%1").arg(reg, 2, 10, QLatin1Char('0'));
      QCOMPARE(q.value(column).toString(), valueOf(reg));
    }
    const auto loaded = rec.finishedStore().sessions().loadUid(uid);
    QVERIFY(loaded);
    const OperationRecord& op = loaded->operations.back();
    const auto& back = role == int(OperationRows::SnapshotRole::After)    ? op.after
                       : role == int(OperationRows::SnapshotRole::Before) ? op.before
                                                                          : op.written;
    QVERIFY(back);
    for (int reg : regs) QCOMPARE(back->value(reg), std::optional(valueOf(reg)));
    QCOMPARE(*back, s);
  }

  // Rows that are not readings wait in the file of pending rows for their
  // operation's end, but never more than a commit's worth: a long operation
  // without a reading goes into the database as it goes, and whole at its
  // end, once the event loop ran.
  void aLongOperationIsCommittedAsItGoes() {
    QTemporaryDir dir;
    Recorder rec;
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), rig()));
    const SqlPeek peek(rec.finishedStore().path());
    QSqlQuery q(peek.db());
    const auto commands = [&] {
      return q.exec(QStringLiteral("SELECT COUNT(*) FROM commands")) && q.next() ? q.value(0).toInt() : -1;
    };
    rec.operationStarted(core::journal::Operation::ResetTable);
    for (int i = 0; i < 300; ++i) {
      rec.commandSent({QStringLiteral("!SE 43 %1").arg(i), true, QStringLiteral("OK"), 43, QString::number(i)});
      QCoreApplication::processEvents();  // the wait for the reply
    }
    const int inBefore = commands();
    QVERIFY2(inBefore >= 128 && inBefore < 300, qPrintable(QString::number(inBefore)));
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    QCoreApplication::processEvents();
    QCOMPARE(commands(), 300);
  }
  // Each reading, once committed, asks for the record's log to be synced to
  // the disk, and that sync is done before the next reading is stored; the
  // operation's end asks once more. The disk's call is counted here, by the
  // file it syncs.
  void eachReadingAsksForTheDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    std::mutex m;
    QStringList synced;
    Recorder rec(nullptr, [&](int fd) {
      const QString file = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
      const std::lock_guard lock(m);
      synced << file;
      return 0;
    });
    QVERIFY(rec.beginSession(path, rig()));
    const QString log = QFileInfo(path + QStringLiteral("-wal")).canonicalFilePath();
    const auto syncs = [&] {
      const std::lock_guard lock(m);
      return int(synced.count(log));
    };
    QCOMPARE(syncs(), 0);
    std::vector<int> seen;
    journalscript::matchRun(rec, journalscript::setupRow0(5), {199.5, 200.25, 201.0, 200.0, 199.75},
                            core::journal::MatchResult::Accepted, [&](int i) {
                              seen.push_back(readingsOnDisk(path));
                              QTRY_COMPARE(syncs(), i);
                            });
    QCOMPARE(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    QCoreApplication::processEvents();  // the operation's end
    QTRY_COMPARE(syncs(), 6);
    const std::lock_guard lock(m);
    QCOMPARE(synced.size(), 6);  // nothing else asked for the disk's call
  }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
