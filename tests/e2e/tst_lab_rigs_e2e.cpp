// Three rigs of one lab, three processes, recording at once to one real
// PostgreSQL server that the test starts: every run of every rig is there,
// once, under its own session; no rig's rows are mixed into another's; and
// each rig's local record holds what the server holds of it.

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Schema.h"
#include "support/PgServer.h"

namespace {

struct Rig {
  QString host;
  double flow;  // each rig's own, so a row in the wrong session shows
  QString path;
  QString uid;
  std::unique_ptr<QProcess> process;
};

int localCount(const QString& path, const QString& table) {
  int n = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(path);
    QSqlQuery q(db);
    if (db.open() && q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) && q.next()) n = q.value(0).toInt();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("peek"));
  return n;
}

QString uidFrom(const QByteArray& out) {
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith("UID ")) return QString::fromUtf8(line.mid(4)).trimmed();
  return QString();
}

}  // namespace

class TestLabRigs : public QObject {
  Q_OBJECT
 private slots:
  void threeRigsAtOnce() {
    PgServer server;
    PG_SERVER_REQUIRED(server);
    QTemporaryDir dir;
    constexpr int kRuns = 4;
    constexpr int kReadings = 6;

    // The first start, as the database's owner, makes the schema.
    QProcess owner;
    owner.setProcessEnvironment(server.environment(PgServer::kOwner));
    owner.setProcessChannelMode(QProcess::MergedChannels);
    owner.start(QStringLiteral(VKR_LAB_RIG_CHILD),
                {dir.filePath(QStringLiteral("owner.sqlite")), QStringLiteral("office"), QStringLiteral("0"),
                 QStringLiteral("1"), QStringLiteral("0")});
    QVERIFY(owner.waitForFinished(60000));
    QVERIFY2(owner.exitCode() == 0, owner.readAll().constData());

    std::vector<Rig> rigs;
    for (int i = 0; i < 3; ++i)
      rigs.push_back({QStringLiteral("rig-%1").arg(i + 1), 195.0 + 5 * i,
                      dir.filePath(QStringLiteral("rig-%1.sqlite").arg(i + 1)), QString(),
                      std::make_unique<QProcess>()});
    for (Rig& r : rigs) {
      r.process->setProcessEnvironment(server.environment(PgServer::kRig));
      r.process->setProcessChannelMode(QProcess::MergedChannels);  // a sanitizer's report with the rest
      r.process->start(QStringLiteral(VKR_LAB_RIG_CHILD),
                       {r.path, r.host, QString::number(kRuns), QString::number(kReadings), QString::number(r.flow)});
    }
    for (Rig& r : rigs) {
      QVERIFY(r.process->waitForFinished(90000));
      const QByteArray out = r.process->readAll();
      QVERIFY2(r.process->exitStatus() == QProcess::NormalExit && r.process->exitCode() == 0, out.constData());
      r.uid = uidFrom(out);
      QVERIFY(!r.uid.isEmpty());
    }

    QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM sessions WHERE host LIKE 'rig-%'")).toInt(), 3);
    QCOMPARE(server.value(QStringLiteral("SELECT count(DISTINCT id) FROM sessions")).toInt(), 4);
    for (const Rig& r : rigs) {
      const QString of = QStringLiteral(" WHERE session_uid = '%1'").arg(r.uid);  // a UUID the child made
      QCOMPARE(server.value(QStringLiteral("SELECT host FROM sessions WHERE uid = '%1'").arg(r.uid)).toString(),
               r.host);
      QCOMPARE(server.value(QStringLiteral("SELECT tag FROM sessions WHERE uid = '%1'").arg(r.uid)).toString(),
               r.host + QStringLiteral("'s tag; \u00e9"));
      QCOMPARE(server
                   .value(QStringLiteral("SELECT count(*) FROM match_runs") + of +
                          QStringLiteral(" AND result = 'accepted'"))
                   .toInt(),
               kRuns);
      QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings") + of).toInt(), kRuns * kReadings);
      // Readings are never revised: one revision each, none twice.
      QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM readings_rev") + of).toInt(), kRuns * kReadings);
      QCOMPARE(server
                   .value(QStringLiteral("SELECT count(*) FROM readings") + of +
                          QStringLiteral(" AND (flow < %1 OR flow > %2)").arg(r.flow).arg(r.flow + 0.1))
                   .toInt(),
               0);
      QVERIFY(!server.value(QStringLiteral("SELECT ended_utc FROM sessions WHERE uid = '%1'").arg(r.uid)).isNull());
      for (const QString& t : record::store::schema::sessionRowTables()) {
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM %1").arg(t) + of).toInt(), localCount(r.path, t));
      }
    }
  }
};

QTEST_GUILESS_MAIN(TestLabRigs)
#include "tst_lab_rigs_e2e.moc"
