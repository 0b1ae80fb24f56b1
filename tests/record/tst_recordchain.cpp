// The record's chain: a record of two sessions written by the recorder, then
// changed behind its back with a connection of the test's own (as sqlite3
// would); each change is found and named, and nothing else is reported. An
// old record is "not chained before" its upgrade, never tampered.

#include <QFile>
#include <QSqlField>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/RecordChain.h"
#include "record/store/Recorder.h"
#include "support/JournalScript.h"
#include "support/SqlPeek.h"

using namespace record::store;
using Kind = chain::Finding::Kind;

namespace {

// A day after the chain began.
QDateTime firstStart() { return QDateTime::currentDateTimeUtc().addDays(1); }

// Two ended sessions, the second's clock beginning `secondAfter` seconds
// after the first's began (the first runs for a few seconds).
QString twoSessions(const QTemporaryDir& dir, qint64 secondAfter) {
  const QString path = dir.filePath(QStringLiteral("record.sqlite"));
  const QDateTime first = firstStart();
  for (const QDateTime& start : {first, first.addSecs(secondAfter)}) {
    Recorder rec;
    QDateTime now = start;
    rec.setClock([&now] { return now = now.addSecs(1); });
    if (!rec.beginSession(path, SessionInfo{})) return QString();
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    rec.finishedStore();  // the operation's end, and its links
    rec.endSession();
  }
  return path;
}

chain::ChainReport verified(const QString& path) {
  RecordStore store;
  if (!store.open(path, RecordStore::Access::ReadOnly).usable()) return {};
  return store.chain().verify();
}

QString kinds(const chain::ChainReport& r) {
  QStringList out;
  for (const chain::Finding& f : r.findings) {
    switch (f.kind) {
      case Kind::Changed: out << QStringLiteral("changed"); break;
      case Kind::Inserted: out << QStringLiteral("inserted"); break;
      case Kind::Deleted: out << QStringLiteral("deleted"); break;
      case Kind::LinkChanged: out << QStringLiteral("link changed"); break;
      case Kind::LinksMissing: out << QStringLiteral("links missing"); break;
      case Kind::ClockBack: out << QStringLiteral("clock back"); break;
    }
  }
  return out.join(QLatin1Char(','));
}

}  // namespace

class TestRecordChain : public QObject {
  Q_OBJECT
 private slots:
  void tamperTable_data() {
    QTest::addColumn<QStringList>("edit");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("named");  // in the first finding's text
    QTest::newRow("whole") << QStringList{} << QString() << QString();
    QTest::newRow("a value edited") << QStringList{QStringLiteral(
                                           "UPDATE readings SET flow = 210 WHERE reading_index = 2 AND session_uid = "
                                           "(SELECT uid FROM sessions ORDER BY id LIMIT 1)")}
                                    << QStringLiteral("changed") << QStringLiteral("readings ");
    QTest::newRow("a value edited, its bookkeeping too")
        << QStringList{QStringLiteral("UPDATE match_runs SET mean_flow = 205, revision = revision + 1, "
                                      "chain_revision = 0")}
        << QStringLiteral("changed,changed") << QStringLiteral("match_runs ");
    QTest::newRow("a row deleted") << QStringList{QStringLiteral(
                                          "DELETE FROM readings WHERE reading_index = 3 AND session_uid = "
                                          "(SELECT uid FROM sessions ORDER BY id DESC LIMIT 1)")}
                                   << QStringLiteral("deleted") << QStringLiteral("readings ");
    QTest::newRow("a row inserted")
        << QStringList{QStringLiteral(
               "INSERT INTO readings (session_uid, seq, run_seq, reading_index, time_utc, meter_field, flow, y_bits, "
               "x_bits, transmitter_reply) SELECT session_uid, seq + 1000, run_seq, 4, time_utc, meter_field, flow, "
               "y_bits, x_bits, transmitter_reply FROM readings WHERE reading_index = 3 LIMIT 1")}
        << QStringLiteral("inserted") << QStringLiteral("readings ");
    QTest::newRow("a link edited") << QStringList{QStringLiteral(
                                          "UPDATE record_chain SET sealed_utc = '2099-01-01T00:00:00.000Z' WHERE pos = (SELECT max(pos) FROM "
                                          "record_chain)")}
                                   << QStringLiteral("link changed") << QStringLiteral("link ");
    QTest::newRow("a row and its link deleted")
        << QStringList{QStringLiteral("DELETE FROM record_chain WHERE table_name = 'readings' AND pos = (SELECT max(pos) "
                                      "FROM record_chain WHERE table_name = 'readings')"),
                       QStringLiteral("DELETE FROM readings WHERE rowid = (SELECT max(rowid) FROM readings)")}
        << QStringLiteral("links missing") << QStringLiteral("were deleted");
  }
  void tamperTable() {
    QFETCH(QStringList, edit);
    QFETCH(QString, found);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = twoSessions(dir, 3600);
    QVERIFY(!path.isEmpty());
    {
      const SqlPeek peek(path);
      QSqlQuery q(peek.db());
      for (const QString& sql : edit) QVERIFY2(q.exec(sql) && q.numRowsAffected() > 0, qPrintable(sql));
    }
    const chain::ChainReport r = verified(path);
    QVERIFY2(r.chained && r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.beforeChain, 0);
    QCOMPARE(kinds(r), found);
    const QStringList lines = chain::describe(r, QStringLiteral("R"));
    if (found.isEmpty()) {
      QCOMPARE(lines.size(), 1);
      QVERIFY2(lines[0].startsWith(QLatin1String("R: the chain of ")) && lines[0].contains(QLatin1String("is whole")),
               qPrintable(lines[0]));
    } else {
      QVERIFY2(r.findings.front().text.contains(named), qPrintable(r.findings.front().text));
      QVERIFY2(lines[0].startsWith(QLatin1String("R: first change: ")), qPrintable(lines[0]));
    }
  }

  // The clock set back between two sessions is named, and is no change.
  void clockSetBack() {
    QTemporaryDir dir;
    const QString path = twoSessions(dir, -7200);
    const chain::ChainReport r = verified(path);
    QCOMPARE(kinds(r), QStringLiteral("clock back"));
    QVERIFY2(r.findings[0].text.startsWith(QLatin1String("the clock went back 2 h 0 min between link ")),
             qPrintable(r.findings[0].text));
    const QStringList lines = chain::describe(r, QStringLiteral("R"));
    QVERIFY2(lines.last().contains(QLatin1String("is whole")), qPrintable(lines.join('\n')));
  }

  // A session still running: its rows since the last link wait for their
  // link, and are no change.
  void runningSession() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    Recorder rec;
    QStringList told;
    rec.setNotifier([&](const QString& t, const QString&) { told << t; });
    const bool began = rec.beginSession(path, SessionInfo{});
    QCoreApplication::processEvents();
    QVERIFY2(began && told.isEmpty(), qPrintable(told.join('\n')));
    journalscript::matchRun(rec, journalscript::setupRow0(2), {199, 201}, core::journal::MatchResult::Accepted);
    rec.finishedStore();
    Identity id;
    id.serial = QStringLiteral("7K4-1");
    rec.setIdentity(id);  // the session's row changes after its last link
    const chain::ChainReport r = verified(path);
    QCOMPARE(kinds(r), QString());
    QCOMPARE(r.awaiting, 1);
    rec.endSession();
    const chain::ChainReport ended = verified(path);
    QCOMPARE(kinds(ended), QString());
    QCOMPARE(ended.awaiting, 0);
  }

  // A record made before the chain: every row is linked at the upgrade, as
  // it stood, and said so; a change after that is found. Read only, an old
  // record is walked in an upgraded copy, and left as it is.
  void recordFromBeforeTheChain() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    QFile::copy(QStringLiteral(VKR_RECORD_FIXTURES "/record-v1.sqlite"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
      const chain::ChainReport copy = verified(path);
      QCOMPARE(kinds(copy), QString());
      QVERIFY(copy.beforeChain > 0);
      QVERIFY2(chain::describe(copy, QStringLiteral("R"))[0].startsWith(QLatin1String("R: not chained before 20")),
               qPrintable(chain::describe(copy, QStringLiteral("R"))[0]));
    }
    {
      RecordStore store;
      QVERIFY(store.open(path, RecordStore::Access::Existing).usable());
    }
    const chain::ChainReport r = verified(path);
    QCOMPARE(kinds(r), QString());
    QVERIFY(r.beforeChain > 0);
    {
      const SqlPeek peek(path);
      QSqlQuery q(peek.db());
      QVERIFY(q.exec(QStringLiteral("UPDATE sessions SET serial = 'X' WHERE id = 1")));
    }
    QCOMPARE(kinds(verified(path)), QStringLiteral("changed"));
  }

  // A chained record from before the series' columns of a verification:
  // the columns, NULL, are no part of its rows' canonical form, so the walk
  // finds nothing changed after the upgrade, and a change after it is found.
  void verificationFromBeforeTheSeries() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      Recorder rec;
      QVERIFY(rec.beginSession(path, SessionInfo{}));
      rec.operationStarted(core::journal::Operation::Verify);
      core::journal::VerificationSetup v;
      v.point = journalscript::setupRow0(2);
      v.permissibleError = QStringLiteral("1.0 %");
      v.mpe = 1.0;
      rec.verificationStarted(v);
      for (int i = 1; i <= 2; ++i)
        rec.readingTaken({i, QDateTime::currentDateTimeUtc(), QStringLiteral("  200.00"), 200, 5000, 5000,
                          QStringLiteral("XBITS READING:  5000"), {}, {}});
      rec.verificationEnded(core::journal::VerificationEnd::Completed);
      rec.operationEnded(core::journal::Outcome::Completed, QString());
      rec.endSession();
    }
    {
      // The record as version 13 made it, chained then.
      const SqlPeek peek(path);
      QSqlDatabase db = peek.db();
      QSqlQuery q(db);
      for (const char* c : {"series", "series_pass", "approach", "series_step", "series_steps"})
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE verification_runs DROP COLUMN %1").arg(QLatin1String(c))));
      QVERIFY(q.exec(QStringLiteral("DROP TABLE withheld")));
      QVERIFY(q.exec(QStringLiteral("UPDATE schema_info SET version = 13")));
      QVERIFY(q.exec(QStringLiteral("DELETE FROM record_chain")));
      QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%chain_revision%'")));
      QStringList tables;
      while (q.next()) tables << q.value(0).toString();
      for (const QString& t : tables) QVERIFY(q.exec(QStringLiteral("UPDATE %1 SET chain_revision = 0").arg(t)));
      QString why;
      QVERIFY(db.transaction());
      QVERIFY2(chain::begin(db, QDateTime::currentDateTimeUtc(), &why), qPrintable(why));
      QVERIFY(db.commit());
    }
    QCOMPARE(kinds(verified(path)), QString());  // read only: an upgraded copy
    {
      RecordStore store;
      QVERIFY(store.open(path, RecordStore::Access::Existing).usable());
      QCOMPARE(store.schemaVersion(), 15);
    }
    QCOMPARE(kinds(verified(path)), QString());
    {
      const SqlPeek peek(path);
      QSqlQuery q(peek.db());
      QVERIFY(q.exec(QStringLiteral("SELECT revision FROM verification_runs")) && q.next());
      QCOMPARE(q.value(0).toInt(), 2);  // written and ended: the upgrade changed no row
      QVERIFY(q.exec(QStringLiteral("UPDATE verification_runs SET mpe = 5")));
    }
    QCOMPARE(kinds(verified(path)), QStringLiteral("changed"));
  }

  // The canonical form is stated in RecordChain.h; this is its letter.
  void canonicalForm() {
    QSqlRecord row;
    const auto field = [&row](const QString& name, const QVariant& v) {
      QSqlField f(name, v.metaType());
      f.setValue(v);
      row.append(f);
    };
    field(QStringLiteral("seq"), QVariant(qint64(7)));
    field(QStringLiteral("flow"), QVariant(0.1));
    field(QStringLiteral("sent_revision"), QVariant(3));
    field(QStringLiteral("reply"), QVariant(QStringLiteral("a\"b\\c\r\n") + QChar(0)));
    field(QStringLiteral("held"), QVariant(QMetaType(QMetaType::QString)));
    QCOMPARE(chain::canonicalForm(QStringLiteral("commands"), row),
             QByteArray("flow=0.10000000000000001\nheld=null\nreply=\"a\\\"b\\\\c\\r\\n\xe2\x90\x80\"\nseq=7\n"));

    // A column added after the chain began (a certificate's DCC) is left
    // out while it holds what it was added with: a link made before it
    // stays true; once it holds a DCC, the DCC counts.
    QSqlRecord certificate;
    QSqlField number(QStringLiteral("number"), QMetaType(QMetaType::QString));
    number.setValue(QStringLiteral("SN9-20261231-RIG-1"));
    certificate.append(number);
    const QByteArray before = chain::canonicalForm(QStringLiteral("certificates"), certificate);
    QSqlField dcc(QStringLiteral("dcc"), QMetaType(QMetaType::QString));
    dcc.setValue(QString(""));
    certificate.append(dcc);
    QCOMPARE(chain::canonicalForm(QStringLiteral("certificates"), certificate), before);
    QSqlRecord session;
    QSqlField country(QStringLiteral("lab_country"), QMetaType(QMetaType::QString));
    country.setValue(QString(""));
    session.append(country);
    QCOMPARE(chain::canonicalForm(QStringLiteral("sessions"), session), QByteArray());
    certificate.setValue(QStringLiteral("dcc"), QStringLiteral("<dcc/>"));
    QCOMPARE(chain::canonicalForm(QStringLiteral("certificates"), certificate),
             QByteArray("dcc=\"<dcc/>\"\nnumber=\"SN9-20261231-RIG-1\"\n"));
    // So is who an approval was authenticated as, while it is NULL.
    QSqlRecord approval;
    QSqlField person(QStringLiteral("person"), QMetaType(QMetaType::QString));
    person.setValue(QStringLiteral("Cy"));
    approval.append(person);
    const QByteArray unauthenticated = chain::canonicalForm(QStringLiteral("approvals"), approval);
    QSqlField as(QStringLiteral("authenticated_as"), QMetaType(QMetaType::QString));
    approval.append(as);
    QCOMPARE(chain::canonicalForm(QStringLiteral("approvals"), approval), unauthenticated);
    approval.setValue(QStringLiteral("authenticated_as"), QStringLiteral("cy_lab"));
    QCOMPARE(chain::canonicalForm(QStringLiteral("approvals"), approval),
             QByteArray("authenticated_as=\"cy_lab\"\nperson=\"Cy\"\n"));
  }
};

QTEST_GUILESS_MAIN(TestRecordChain)
#include "tst_recordchain.moc"
