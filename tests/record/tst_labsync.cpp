// The local record sent to a real PostgreSQL server that the test starts:
// every row once, every revision of it kept, typed text stored as typed,
// with a role that may only insert and select; a server that is down or
// refuses the login told once, the rows kept waiting and sent when it can
// be had again, while recording goes on.

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "record/lab/LabChain.h"
#include "record/lab/LabLink.h"
#include "record/lab/LabSessions.h"
#include "record/lab/LabRecord.h"
#include "record/lab/LabSchema.h"
#include "record/lab/LabSync.h"
#include "record/store/Recorder.h"
#include "record/store/Schema.h"
#include "support/JournalScript.h"
#include "support/PgServer.h"

using namespace record::store;
using namespace record::lab;

namespace {

SessionInfo rigInfo(const QString& host) {
  SessionInfo i;
  i.host = host;
  i.osUser = QStringLiteral("jo");
  i.version = QStringLiteral("1.2");
  i.com7K4 = 1;
  i.com9M2 = 2;
  i.path7K4 = QStringLiteral("/dev/ttyS0");
  i.path9M2 = QStringLiteral("/dev/ttyS1");
  return i;
}

LabTarget targetOf(const QString& uri) {
  const auto parsed = parseLabUri(uri);
  return parsed.target.value_or(LabTarget{});
}

// The line to the server through a relay the test holds: it forwards both
// ways until stalled, then takes nothing more from either side (a line cut,
// a server stopped: what was sent stays unanswered, though the computer
// here still acknowledges it); resumed, it forwards new connections again.
class Relay : public QObject {
 public:
  explicit Relay(quint16 serverPort) : serverPort_(serverPort) {
    listener_.listen(QHostAddress::LocalHost);
    connect(&listener_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = listener_.nextPendingConnection()) {
        auto* server = new QTcpSocket(client);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        const auto pass = [this](QTcpSocket* from, QTcpSocket* to) {
          if (!stalled_ && to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
        };
        connect(client, &QTcpSocket::readyRead, this, [=] { pass(client, server); });
        connect(server, &QTcpSocket::connected, this, [=] { pass(client, server); });
        connect(server, &QTcpSocket::readyRead, this, [=] { pass(server, client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
      }
    });
  }
  quint16 port() const { return listener_.serverPort(); }
  void stall() { stalled_ = true; }
  void resume() {
    stalled_ = false;
    // What was held on the stalled connections is dropped with them.
    for (QTcpSocket* s : listener_.findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) s->abort();
  }

 private:
  QTcpServer listener_;
  quint16 serverPort_;
  bool stalled_ = false;
};

// count(*) of a table in the local file, through a connection of its own.
int localCount(const QString& path, const QString& table, const QString& where = QString()) {
  int n = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(path);
    QSqlQuery q(db);
    if (db.open() && q.exec(QStringLiteral("SELECT count(*) FROM %1 %2").arg(table, where)) && q.next())
      n = q.value(0).toInt();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("peek"));
  return n;
}

bool localExec(const QString& path, const QString& sql) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("poke"));
    db.setDatabaseName(path);
    QSqlQuery q(db);
    ok = db.open() && q.exec(sql);
  }
  QSqlDatabase::removeDatabase(QStringLiteral("poke"));
  return ok;
}

// The server's rows of a table (the view: latest revisions) against the
// local file's: "" when each table holds as many rows on both.
QString sameRows(PgServer& server, const QString& path) {
  QStringList problems;
  for (const QString& t : schema::tables()) {
    const int local = localCount(path, t);
    const int remote = server.value(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt();
    if (local != remote) problems << QStringLiteral("%1: %2 here, %3 on the server").arg(t).arg(local).arg(remote);
  }
  return problems.join(QStringLiteral("; "));
}

bool writePassFile(const QString& path, const QByteArray& lines) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
         f.write(lines) == lines.size();
}

// The server's check of the rigs' chains, as --verify-record runs it.
std::vector<chain::ChainReport> serverChains(PgServer& server) {
  std::vector<chain::ChainReport> out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("chain"));
    targetOf(server.uri()).applyTo(db);
    if (db.open()) out = record::lab::verifyChains(db);
  }
  QSqlDatabase::removeDatabase(QStringLiteral("chain"));
  return out;
}

// One match of `readings` readings on the recorder, accepted.
void match(Recorder& rec, int readings) {
  std::vector<double> flows;
  for (int i = 0; i < readings; ++i) flows.push_back(199.5 + 0.25 * i);
  journalscript::matchRun(rec, journalscript::setupRow0(readings), flows, core::journal::MatchResult::Accepted);
  // The record takes the operation's end in from the event loop.
  QCoreApplication::processEvents();
}

}  // namespace

class TestLabSync : public QObject {
  Q_OBJECT
  std::unique_ptr<PgServer> server_;

 private slots:
  // One server for all; each test has a lab database of its own.
  void initTestCase() {
    server_ = std::make_unique<PgServer>();
    PG_SERVER_REQUIRED(*server_);
  }
  void init() { QCOMPARE(server_->nextTest(false), QString()); }
  void cleanupTestCase() { server_.reset(); }

  // A rig's role cannot make the schema: told so, nothing lost. Once the
  // owner made it, every row goes, a row sent twice is stored once, a
  // changed row is kept in both revisions, and typed text arrives as typed.
  void everyRowOnceEveryRevisionKept() {
    PgServer& server = *server_;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-\u00e4"))));
    Identity who;
    who.tag = QStringLiteral("FT-101'; DROP TABLE sessions_rev; --");
    who.serial = QStringLiteral("S\u00e9r \"7\"; \u6d41\u91cf");
    who.technician = QStringLiteral("O'Brien");
    rec.setIdentity(who);
    match(rec, 5);

    LabLink rig(path, targetOf(server.uri()));
    QVERIFY(!rig.sendWaiting());
    QCOMPARE(rig.problem().kind, LabProblem::Kind::SchemaMissing);
    QVERIFY2(rig.problem().text.contains(QLatin1String("owner")), qPrintable(rig.problem().text));
    const int waiting = rig.waiting();
    QVERIFY(waiting > 5);

    const QString made = server.makeSchema();
    QVERIFY2(made.isEmpty(), qPrintable(made));
    int sent = 0;
    QVERIFY2(rig.sendWaiting(&sent), qPrintable(rig.problem().text));
    QCOMPARE(sent, waiting);
    QCOMPARE(rig.waiting(), 0);
    QCOMPARE(sameRows(server, path), QString());
    QCOMPARE(server.value(QStringLiteral("SELECT tag FROM sessions")).toString(), who.tag);
    QCOMPARE(server.value(QStringLiteral("SELECT serial FROM sessions")).toString(), who.serial);
    QCOMPARE(server.value(QStringLiteral("SELECT host FROM sessions")).toString(), QStringLiteral("rig-\u00e4"));
    QCOMPARE(server.value(QStringLiteral("SELECT string_agg(flow::text, ' ' ORDER BY seq) FROM readings")).toString(),
             QStringLiteral("199.5 199.75 200 200.25 200.5"));

    // The local marks lost (a crash between the server's commit and the
    // local one): everything goes again and is stored once.
    const int revisions = server.value(QStringLiteral("SELECT count(*) FROM readings_rev")).toInt();
    for (const QString& t : schema::tables())
      QVERIFY(localExec(path, QStringLiteral("UPDATE %1 SET sent_revision = 0").arg(t)));
    QVERIFY(rig.sendWaiting(&sent));
    QCOMPARE(sent, waiting);
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings_rev")).toInt(), revisions);
    QCOMPARE(sameRows(server, path), QString());

    // A change after sending: the server shows the new text and keeps the old.
    who.tag = QStringLiteral("FT-102");
    rec.setIdentity(who);
    QCOMPARE(rig.waiting(), 1);
    QVERIFY(rig.sendWaiting(&sent));
    QCOMPARE(sent, 1);
    QCOMPARE(server.value(QStringLiteral("SELECT tag FROM sessions")).toString(), QStringLiteral("FT-102"));
    QCOMPARE(server.value(QStringLiteral("SELECT string_agg(tag, '|' ORDER BY revision) FROM sessions_rev")).toString(),
             QStringLiteral("FT-101'; DROP TABLE sessions_rev; --|FT-102"));

    // The rig's role can add, never change or take away.
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("asrig"));
      targetOf(server.uri()).applyTo(db);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(!q.exec(QStringLiteral("UPDATE readings_rev SET flow = 0")));
      QVERIFY(!q.exec(QStringLiteral("DELETE FROM sessions_rev")));
      QVERIFY(!q.exec(QStringLiteral("DROP VIEW sessions")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("asrig"));
  }

  // The rigs' chains on the server: whole as sent, and a revision changed
  // there, or one added there, is found and named.
  void chainKeptAndCheckedOnTheServer() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    for (const QString& host : {QStringLiteral("rig-a"), QStringLiteral("rig-b")}) {
      const QString path = dir.filePath(host + QStringLiteral(".sqlite"));
      {
        Recorder rec;
        QVERIFY(rec.beginSession(path, rigInfo(host)));
        match(rec, 2);
        rec.endSession();
      }
      LabLink rig(path, targetOf(server.uri()));
      QVERIFY2(rig.sendWaiting(), qPrintable(rig.problem().text));
    }
    const auto verified = [&] { return serverChains(server); };
    const auto findings = [](const std::vector<chain::ChainReport>& reports) {
      QStringList out;
      for (const auto& r : reports)
        for (const auto& f : r.findings) out << f.text;
      return out;
    };
    std::vector<chain::ChainReport> whole = verified();
    QCOMPARE(whole.size(), std::size_t(2));
    QVERIFY2(whole[0].error.isEmpty(), qPrintable(whole[0].error));
    QVERIFY2(findings(whole).isEmpty(), qPrintable(findings(whole).join('\n')));
    QVERIFY(whole[0].links > 5 && whole[1].links > 5);

    QCOMPARE(server.exec(QStringLiteral("UPDATE readings_rev SET flow = 555 WHERE reading_index = 2 AND session_uid = "
                                        "(SELECT min(uid) FROM sessions_rev)")),
             QString());
    QStringList found = findings(verified());
    QCOMPARE(found.size(), 1);
    QVERIFY2(found[0].startsWith(QLatin1String("readings ")) && found[0].contains(QLatin1String("was changed")),
             qPrintable(found[0]));
    QCOMPARE(server.exec(QStringLiteral("INSERT INTO approvals_rev (session_uid, seq, role, person, os_user, at_utc, "
                                        "meaning, revision) SELECT uid, 1, 'approved', 'X', 'x', started_utc, 'm', 1 "
                                        "FROM sessions_rev LIMIT 1")),
             QString());
    found = findings(verified());
    QCOMPARE(found.size(), 2);
    const QString inserted = found[0].startsWith(QLatin1String("approvals ")) ? found[0] : found[1];
    QVERIFY2(inserted.startsWith(QLatin1String("approvals ")) && inserted.contains(QLatin1String("inserted")),
             qPrintable(found.join('\n')));
  }

  // The sessions of one reference meter on the server, copied into a
  // store of this computer's kind: exactly those of the meter, since the
  // date, each with its rows, read by the record's own reads.
  void meterSessionsCopied() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    QStringList made;
    int n = 0;
    for (const QString& meter : {QStringLiteral("9M2-1"), QStringLiteral("9M2-2"), QStringLiteral("9M2-1")}) {
      const QString path = dir.filePath(QStringLiteral("rig-%1.sqlite").arg(++n));
      {
        Recorder rec;
        QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-%1").arg(n))));
        Identity who;
        who.serial = QStringLiteral("SN-%1").arg(n);
        who.meterSerial = meter;
        rec.setIdentity(who);
        match(rec, 3);
        made << rec.session().info.uid;
        rec.endSession();
      }
      LabLink rig(path, targetOf(server.uri()));
      QVERIFY2(rig.sendWaiting(), qPrintable(rig.problem().text));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("copy"));
    targetOf(server.uri()).applyTo(db);
    QVERIFY(db.open());
    QStringList uids;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    QCOMPARE(record::lab::copyMeterSessions(db, QStringLiteral("9M2-1"), QStringLiteral("2000-01-01T00:00:00.000Z"),
                                            copy, &uids),
             std::nullopt);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    QCOMPARE(uids.size(), 2);
    QVERIFY(uids.contains(made[0]) && uids.contains(made[2]));
    RecordStore store;
    QVERIFY(store.open(copy, RecordStore::Access::ReadOnly).usable());
    const std::optional<SessionRecord> first = store.sessions().loadUid(made[0]);
    QVERIFY(first);
    QCOMPARE(first->info.identity.serial, QStringLiteral("SN-1"));
    QCOMPARE(first->operations.size(), std::size_t(1));
    QCOMPARE(first->operations[0].match->readings.size(), std::size_t(3));
    QVERIFY(!store.sessions().loadUid(made[1]));
  }

  // Two rigs' sessions of one transmitter: the history on either has both.
  void historyHoldsEveryRig() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    Identity who;
    who.serial = QStringLiteral("SN-42");
    QStringList uids;
    for (const QString& host : {QStringLiteral("rig-a"), QStringLiteral("rig-b")}) {
      const QString path = dir.filePath(host + QStringLiteral(".sqlite"));
      Recorder rec;
      QVERIFY(rec.beginSession(path, rigInfo(host)));
      rec.setIdentity(who);
      match(rec, 2);
      match(rec, 2);  // the same point again: still one point accepted
      uids << rec.session().info.uid;
      rec.endSession();
      LabLink link(path, targetOf(server.uri()));
      QVERIFY2(link.sendWaiting(), qPrintable(link.problem().text));
    }
    LabLink link(dir.filePath(QStringLiteral("rig-a.sqlite")), targetOf(server.uri()));
    const auto history = link.history(QStringLiteral("SN-42"));
    QVERIFY(history);
    QCOMPARE(history->size(), std::size_t(2));
    QStringList hosts;
    for (const SessionSummary& s : *history) {
      hosts << s.host;
      QVERIFY(uids.contains(s.uid));
      QCOMPARE(s.acceptedPoints, 1);
      QVERIFY(s.end);
    }
    hosts.sort();
    QCOMPARE(hosts, (QStringList{QStringLiteral("rig-a"), QStringLiteral("rig-b")}));
    QVERIFY(history->at(0).id != history->at(1).id);
  }

  // Two rigs that issued the same certificate number: the first keeps it on
  // the server, the second is told and keeps its row waiting; nothing else
  // of it is held back.
  // The lab's messages wait with the record's own while an operation runs,
  // also one that begins before the held ones are shown, and then come in
  // the order they were told.
  void messagesWaitWhileAnOperationRuns() {
    QTemporaryDir dir;
    Recorder rec;
    QStringList told;
    rec.setNotifier([&](const QString& t, const QString&) { told << QStringLiteral("record: ") + t; });
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), rigInfo(QStringLiteral("rig-a"))));
    rec.operationStarted(core::journal::Operation::ReadSettings);
    rec.tellWhenIdle(QStringLiteral("first"));
    LabRecord lab(rec, QStringLiteral("postgresql://calib:s3cret@labserver/flowlab"),
                  [&](const QString& t, const QString&) { told << QStringLiteral("lab: ") + t; });
    QTest::qWait(50);
    QCOMPARE(told, QStringList());
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    rec.operationStarted(core::journal::Operation::Zero);  // before the event loop shows them
    QTest::qWait(50);
    QCOMPARE(told, QStringList());
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    QTRY_COMPARE(told.size(), 2);
    QCOMPARE(told[0], QStringLiteral("record: first"));
    QVERIFY2(told[1].startsWith(QLatin1String("lab: ")), qPrintable(told[1]));
    QVERIFY(!told[1].contains(QLatin1String("s3cret")));
  }

  void certificateNumberHeldByAnotherRig() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    QStringList uids;
    std::vector<std::unique_ptr<LabLink>> links;
    for (const QString& host : {QStringLiteral("rig-a"), QStringLiteral("rig-b")}) {
      const QString path = dir.filePath(host + QStringLiteral(".sqlite"));
      Recorder rec;
      QVERIFY(rec.beginSession(path, rigInfo(host)));
      match(rec, 2);
      uids << rec.session().info.uid;
      rec.endSession();
      // With its DCC, which the lab database keeps with the number.
      QVERIFY(localExec(path, QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc, dcc) "
                                             "VALUES ('C-0001', '%1', '2026-12-31T09:00:00.000Z', '<dcc of %2/>')")
                                  .arg(uids.last(), host)));
      links.push_back(std::make_unique<LabLink>(path, targetOf(server.uri())));
    }
    QVERIFY2(links[0]->sendWaiting(), qPrintable(links[0]->problem().text));
    QVERIFY(!links[1]->sendWaiting());
    QCOMPARE(links[1]->problem().kind, LabProblem::Kind::Refused);
    QVERIFY2(links[1]->problem().text.contains(QLatin1String("C-0001")), qPrintable(links[1]->problem().text));
    QCOMPARE(links[1]->waiting(), 1);
    QCOMPARE(server.value(QStringLiteral("SELECT session_uid FROM certificates WHERE number = 'C-0001'")).toString(),
             uids[0]);
    QCOMPARE(server.value(QStringLiteral("SELECT dcc FROM certificates WHERE number = 'C-0001'")).toString(),
             QStringLiteral("<dcc of rig-a/>"));
    QCOMPARE(
        server.value(QStringLiteral("SELECT count(*) FROM readings WHERE session_uid = '%1'").arg(uids[1])).toInt(), 2);
  }

  // Bytes the server's text cannot hold (a NUL in an instrument's reply,
  // in a meter serial from the settings) arrive marked, and a row the
  // server still refuses is set aside with its reason: every other row,
  // the next session's too, goes on, and "cannot be reached" is not said.
  void aRefusedRowIsSetAsideTheRestGoes() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    // A rule of the lab's own that one reading breaks.
    QCOMPARE(server.exec(QStringLiteral("ALTER TABLE readings_rev ADD CONSTRAINT plausible_flow CHECK (flow < 1000)"),
                         server.lab()),
             QString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
    Identity who;
    who.serial = QStringLiteral("SN-7");
    who.meterSerial = QStringLiteral("M9") + QChar(0) + QStringLiteral("2");
    rec.setIdentity(who);
    rec.operationStarted(core::journal::Operation::Preset);
    rec.commandSent({QStringLiteral("!VE 30"), true, QStringLiteral("!VE 30\r") + QChar(0) + QStringLiteral("12\r"), 0, QString()});
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    journalscript::matchRun(rec, journalscript::setupRow0(3), {200.0, 5000.0, 200.5}, core::journal::MatchResult::Accepted);
    rec.endSession();

    LabSync sync(path, targetOf(server.uri()), LabSync::Options{50, 200});
    QSignalSpy told(&sync, &LabSync::problem);
    sync.syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(sync.status().state, LabStatus::State::UpToDate, 10000);
    QCOMPARE(sync.status().waiting, 0);
    QCOMPARE(sync.status().setAside, 1);
    QVERIFY2(sync.status().setAsideReason.contains(QLatin1String("plausible_flow")),
             qPrintable(sync.status().setAsideReason));
    QTRY_COMPARE(told.count(), 1);
    const QString said = told.at(0).at(0).toString();
    QVERIFY2(said.contains(QLatin1String("plausible_flow")) && !said.contains(QLatin1String("cannot be reached")),
             qPrintable(said));
    const QChar nul(0x2400);
    QCOMPARE(server.value(QStringLiteral("SELECT meter_serial FROM sessions"), server.lab()).toString(),
             QStringLiteral("M9") + nul + QStringLiteral("2"));
    QCOMPARE(server.value(QStringLiteral("SELECT reply FROM commands"), server.lab()).toString(),
             QStringLiteral("!VE 30\r") + nul + QStringLiteral("12\r"));
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings"), server.lab()).toInt(), 2);
    QCOMPARE(localCount(path, QStringLiteral("readings")), 3);
    // The record keeps the row and the server's reason.
    QCOMPARE(localCount(path, QStringLiteral("lab_refused"), QStringLiteral("WHERE table_name = 'readings' AND "
                                                                          "reason LIKE '%plausible_flow%'")),
             1);

    // The next session goes whole, and the refused row is not tried again.
    Recorder next;
    QVERIFY(next.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
    match(next, 4);
    next.endSession();
    const int answered = sync.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().answers >= answered && sync.status().state == LabStatus::State::UpToDate,
                             10000);
    QCOMPARE(sync.status().waiting, 0);
    QCOMPARE(sync.status().setAside, 1);
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings"), server.lab()).toInt(), 6);
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM sessions"), server.lab()).toInt(), 2);
    QCOMPARE(told.count(), 1);
  }

  // A server that cannot be had: told once however often it is tried; the
  // local record keeps every row and recording goes on; once the fault is
  // gone the waiting rows go by themselves.
  void faultToldOnceRowsWait_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("mends");
    QTest::newRow("wrong password") << "password"
                                    << "refused the login" << true;
    QTest::newRow("unknown database") << "database"
                                      << "does not exist" << false;
    QTest::newRow("server down") << "down"
                                 << "cannot be reached" << true;
  }
  void faultToldOnceRowsWait() {
    QFETCH(QString, fault);
    QFETCH(QString, says);
    QFETCH(bool, mends);
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    // The password file the program reads; mended in place (libpq reads it
    // at every login).
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    QFile right(server.passFile());
    QVERIFY(right.open(QIODevice::ReadOnly));
    const QByteArray rightPasswords = right.readAll();
    QVERIFY(writePassFile(passFile, fault == QLatin1String("password")
                                        ? QStringLiteral("*:*:*:%1:not-the-password\n").arg(PgServer::kRig).toUtf8()
                                        : rightPasswords));
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    if (fault == QLatin1String("down")) QVERIFY(server.stop());
    const QString uri =
        fault == QLatin1String("database") ? server.uri(PgServer::kRig, QStringLiteral("nosuchlab")) : server.uri();

    Recorder rec;
    QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
    LabSync sync(path, targetOf(uri), LabSync::Options{50, 200});
    QSignalSpy told(&sync, &LabSync::problem);
    QSignalSpy status(&sync, &LabSync::statusChanged);
    sync.syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
    QVERIFY2(told.at(0).at(0).toString().contains(says), qPrintable(told.at(0).at(0).toString()));
    QVERIFY(!told.at(0).at(0).toString().contains(QLatin1String("not-the-password")));
    // Recording goes on meanwhile, and asks to send at each operation's end.
    for (int i = 0; i < 3; ++i) {
      match(rec, 3);
      sync.syncNow();
    }
    int rows = 0;
    for (const QString& t : schema::tables()) rows += localCount(path, t);
    QCOMPARE(localCount(path, QStringLiteral("readings")), 9);
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 8, 10000);  // retried and counted several times
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().state == LabStatus::State::Waiting && sync.status().waiting == rows, 5000);
    QCOMPARE(told.count(), 1);
    if (!mends) return;

    if (fault == QLatin1String("down")) QVERIFY(server.start());
    QVERIFY(writePassFile(passFile, rightPasswords));
    QTRY_COMPARE_WITH_TIMEOUT(sync.status().state, LabStatus::State::UpToDate, 10000);
    QCOMPARE(sync.status().waiting, 0);
    QCOMPARE(sameRows(server, path), QString());
    QCOMPARE(told.count(), 1);
  }

  // The server named by an entry of libpq's service file, the password in
  // the password file: the URI holds no more than the entry's name.
  void serviceFile() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    const QString services = dir.filePath(QStringLiteral("pg_service.conf"));
    QVERIFY(writePassFile(services, QStringLiteral("[flowlab]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                                        .arg(server.socketDir())
                                        .arg(server.port())
                                        .arg(server.lab(), PgServer::kRig)
                                        .toUtf8()));
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      Recorder rec;
      QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
      match(rec, 2);
    }
    LabLink link(path, targetOf(QStringLiteral("postgresql:///?service=flowlab")));
    const bool sent = link.sendWaiting();
    qunsetenv("PGSERVICEFILE");
    QVERIFY2(sent, qPrintable(link.problem().text));
    QCOMPARE(sameRows(server, path), QString());
  }

  // The first start with a lab database set, on a record with two sessions
  // from before it: asked once, with how many, the operator keeps them
  // back (they stay here, only the sessions from then on go) or sends them;
  // the setting answers without asking. Nothing is asked again. The
  // server's check of the chain is whole either way: what was kept back is
  // counted as withheld by the rig (a certificate issued later for a session
  // kept back too), and a withheld mark made on the server itself is named
  // as inserted.
  void earlierSessionsGoOnlyAsTheOperatorSays_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("onServer");
    QTest::newRow("asked, kept back") << "" << false << true << 2;
    QTest::newRow("asked, sent") << "ask" << true << true << 4;
    QTest::newRow("set to no") << "no" << true << false << 2;
    QTest::newRow("set to yes") << " Yes" << false << false << 4;
  }
  void earlierSessionsGoOnlyAsTheOperatorSays() {
    QFETCH(QString, setting);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, onServer);
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    for (int i = 0; i < 2; ++i) {
      Recorder rec;
      QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
      match(rec, 2);
      rec.endSession();
    }
    QStringList questions;
    const EarlierPolicy policy{earlierChoice(setting), [&](int sessions, const QString& target) {
                                 questions << QStringLiteral("%1 to %2").arg(sessions).arg(target);
                                 return answer;
                               }};
    for (int start = 0; start < 2; ++start) {
      Recorder rec;
      QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
      LabRecord lab(rec, server.uri(), {}, LabSync::Options{50, 200}, policy);
      QVERIFY2(lab.active(), qPrintable(lab.status().refused));
      match(rec, 2);
      rec.endSession();
      QTRY_VERIFY_WITH_TIMEOUT(lab.sync()->status().state == LabStatus::State::UpToDate &&
                                   lab.sync()->status().waiting == 0,
                               60000);
    }
    QCOMPARE(questions, asked ? QStringList{QStringLiteral("2 to ") + targetOf(server.uri()).display()}
                              : QStringList{});
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM sessions")).toInt(), onServer);
    QCOMPARE(localCount(path, QStringLiteral("sessions")), 4);  // nothing recorded is lost

    const auto verified = [&] { return serverChains(server); };
    std::vector<chain::ChainReport> reports = verified();
    QCOMPARE(reports.size(), std::size_t(1));
    const QStringList said = chain::describe(reports[0], QStringLiteral("lab"));
    QVERIFY2(reports[0].error.isEmpty() && reports[0].findings.empty(), qPrintable(said.join(u'\n')));
    const bool keptBack = onServer == 2;
    QCOMPARE(reports[0].withheldSessions, qint64(keptBack ? 2 : 0));
    QVERIFY2(keptBack == (reports[0].withheld > 4), qPrintable(said.join(u'\n')));
    QVERIFY2(said.filter(QStringLiteral("sessions withheld by the rig")).size() == (keptBack ? 1 : 0),
             qPrintable(said.join(u'\n')));
    QVERIFY2(said.filter(QStringLiteral("links is whole")).size() == 1, qPrintable(said.join(u'\n')));

    // A certificate issued later for a session kept back stays here too;
    // its link goes, and counts as withheld.
    if (keptBack) {
      {
        RecordStore store;
        QVERIFY(store.open(path).usable());
        const QString uid = store.sessions().list().back().uid;  // the oldest: kept back
        CertificateRows& certificates = store.certificates();
        QVERIFY(certificates.beginTransaction());
        QVERIFY(certificates.add(QStringLiteral("C-KEPT-1"), uid, QDateTime::currentDateTimeUtc()));
        QVERIFY2(certificates.commitTransaction(), qPrintable(certificates.lastError()));
      }
      QCOMPARE(localCount(path, QStringLiteral("withheld"), QStringLiteral("WHERE table_name = 'certificates'")), 1);
      LabLink rig(path, targetOf(server.uri()));
      QVERIFY2(rig.sendWaiting(), qPrintable(rig.problem().text));
      QCOMPARE(rig.waiting(), 0);
      QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM certificates")).toInt(), 0);
      const qint64 before = reports[0].withheld;
      reports = verified();
      QVERIFY2(reports.size() == 1 && reports[0].findings.empty(),
               qPrintable(chain::describe(reports.at(0), QStringLiteral("lab")).join(u'\n')));
      QCOMPARE(reports[0].withheld, before + 1);
      QCOMPARE(reports[0].withheldSessions, qint64(2));
    }

    // A mark that a session sent was withheld, made on the server: found.
    QCOMPARE(server.exec(QStringLiteral("INSERT INTO withheld_rev (table_name, row_key, session_uid, withheld_utc, "
                                        "revision) SELECT 'sessions', uid, uid, started_utc, 1 FROM sessions_rev "
                                        "LIMIT 1")),
             QString());
    reports = verified();
    QStringList found;
    for (const chain::Finding& f : reports.at(0).findings) found << f.text;
    QVERIFY2(found.size() == 1 && found[0].startsWith(QLatin1String("withheld sessions/")) &&
                 found[0].contains(QLatin1String("was inserted")),
             qPrintable(found.join(u'\n')));
  }

  // The program closed right after the session's end: that end still
  // reaches a server that answers, without a send being asked for.
  void sessionEndSentAtClose() {
    PgServer& server = *server_;
    QTemporaryDir dir;
    Recorder rec;
    QVERIFY(server.makeSchema().isEmpty());
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), rigInfo(QStringLiteral("rig-a"))));
    {
      LabRecord lab(rec, server.uri(), {});
      match(rec, 2);
      QTRY_VERIFY_WITH_TIMEOUT(lab.sync()->status().state == LabStatus::State::UpToDate &&
                                   lab.sync()->status().waiting == 0,
                               10000);
      QVERIFY(server.value(QStringLiteral("SELECT ended_utc FROM sessions")).isNull());
      rec.endSession();
    }
    QVERIFY(!server.value(QStringLiteral("SELECT ended_utc FROM sessions")).isNull());
  }

  // The line to the server stops carrying anything in the middle of a
  // session: the send under way is cut off once it has had no answer for
  // the time allowed, the server is told as not reached (once), the count
  // is what waits here, and once the line is back every row is on the
  // server once.
  void lineLostIsToldAndCounted() {
    // A server of its own, on TCP as well: the relay stands on that line.
    PgServer server(PgServerOptions{.tcp = true, .bare = false});
    QVERIFY2(server.ok(), qPrintable(server.skipReason + server.error));
    {
      QFile hba(server.dataDir() + QStringLiteral("/pg_hba.conf"));
      QVERIFY(hba.open(QIODevice::Append));
      hba.write("host all all 127.0.0.1/32 scram-sha-256\n");
    }
    QVERIFY(server.stop() && server.start());
    QVERIFY(server.makeSchema().isEmpty());
    const QByteArray passFile = qgetenv("PGPASSFILE");
    const auto restore = qScopeGuard([passFile] { qputenv("PGPASSFILE", passFile); });
    qputenv("PGPASSFILE", QFile::encodeName(server.passFile()));
    Relay relay(quint16(server.port()));
    QVERIFY(relay.port() > 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
    LabTarget target = targetOf(server.uri());
    target.host = QStringLiteral("127.0.0.1");
    target.port = relay.port();
    target.connectTimeoutSeconds = 2;
    LabSync::Options options{50, 200};
    options.answerLimitMs = 1500;
    LabSync sync(path, target, options);
    QSignalSpy told(&sync, &LabSync::problem);
    match(rec, 3);
    sync.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().state == LabStatus::State::UpToDate && sync.status().waiting == 0, 20000);

    relay.stall();
    match(rec, 4);
    sync.syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 60000);
    QVERIFY2(told.at(0).at(0).toString().contains(QStringLiteral("cannot be reached")),
             qPrintable(told.at(0).at(0).toString()));
    int unsent = 0;
    for (const QString& t : schema::tables()) unsent += localCount(path, t, QStringLiteral("WHERE sent_revision < revision"));
    QVERIFY(unsent > 0);
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().state == LabStatus::State::Waiting && sync.status().waiting == unsent, 20000);

    relay.resume();
    sync.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().state == LabStatus::State::UpToDate && sync.status().waiting == 0, 60000);
    QCOMPARE(sameRows(server, path), QString());
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings_rev")).toInt(), 7);
    QCOMPARE(told.count(), 1);
  }

  // The server stopped in the middle of a session and started again:
  // recording never waits, and every row is on the server once at the end.
  void serverRestartedMidSession() {
    PgServer& server = *server_;
    QVERIFY(server.makeSchema().isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QVERIFY(rec.beginSession(path, rigInfo(QStringLiteral("rig-a"))));
    LabSync sync(path, targetOf(server.uri()), LabSync::Options{50, 200});
    QSignalSpy told(&sync, &LabSync::problem);
    connect(&rec, &Recorder::changed, &sync, &LabSync::syncNow);
    sync.syncNow();
    match(rec, 4);
    QTRY_COMPARE_WITH_TIMEOUT(sync.status().waiting, 0, 10000);

    // Stopped while a run is under way: the run's readings are taken and
    // stored as ever.
    int readings = 0;
    journalscript::matchRun(rec, journalscript::setupRow0(6), {200, 200, 200, 200, 200, 200},
                            core::journal::MatchResult::Accepted, [&](int i) {
                              ++readings;
                              if (i == 3) QVERIFY(server.stop());
                            });
    QCOMPARE(readings, 6);
    match(rec, 2);
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 10000);
    QCOMPARE(localCount(path, QStringLiteral("readings")), 12);
    QVERIFY(sync.status().waiting > 0);

    QVERIFY(server.start());
    rec.endSession();  // the session's end is one more revision to send
    sync.syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(sync.status().state == LabStatus::State::UpToDate && sync.status().waiting == 0, 10000);
    QCOMPARE(sameRows(server, path), QString());
    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings_rev")).toInt(), 12);
    QVERIFY(!server.value(QStringLiteral("SELECT ended_utc FROM sessions")).isNull());
    QCOMPARE(told.count(), 1);
  }
};

QTEST_GUILESS_MAIN(TestLabSync)
#include "tst_labsync.moc"
