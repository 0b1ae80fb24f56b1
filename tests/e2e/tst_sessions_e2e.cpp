// The program itself, several at once on one data folder (a lab PC with
// two rigs), and ended by the signals of a logout or a shutdown: each
// session is kept as its own, ended or interrupted as it truly was.

#include <signal.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

struct SessionRow {
  QString uid;
  bool ended = false;
  bool interrupted = false;
};

}  // namespace

class TestSessions : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<QProcess>> programs_;

  QString record() const { return dir_.filePath(QStringLiteral("data/vkr7k4-flowmatch/record.sqlite")); }

  // The window on ports that do not open: it starts, records its session
  // and waits at the message about the ports.
  QProcess& start() {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VKR7K4_COM1"), dir_.filePath(QStringLiteral("no-such-port-1")));
    env.insert(QStringLiteral("VKR7K4_COM2"), dir_.filePath(QStringLiteral("no-such-port-2")));
    env.remove(QStringLiteral("VKR7K4_RECORD_DB"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(VKR_PROGRAM), {});
    programs_.push_back(std::move(p));
    return *programs_.back();
  }

  std::vector<SessionRow> sessions() {
    std::vector<SessionRow> out;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
      db.setDatabaseName(record());
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
      QSqlQuery q(db);
      if (QFileInfo::exists(record()) && db.open() &&
          q.exec(QStringLiteral("SELECT uid, ended_utc IS NOT NULL, interrupted FROM sessions ORDER BY id")))
        while (q.next()) out.push_back({q.value(0).toString(), q.value(1).toBool(), q.value(2).toBool()});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return out;
  }

  static void finish(QProcess& p, int signal) {
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
  }

 private slots:
  void cleanup() {
    for (auto& p : programs_) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(5000);
    }
    programs_.clear();
    QFile::remove(record());
  }

  // The second window does not take the first, still running, for
  // interrupted; a window that was killed is taken for so by the next.
  void twoWindowsRecordSideBySide() {
    QProcess& first = start();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), std::size_t(1), 20000);
    QProcess& second = start();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), std::size_t(2), 20000);
    QTest::qWait(300);  // the second start's look at the others is done with its row
    std::vector<SessionRow> rows = sessions();
    QVERIFY2(!rows[0].interrupted, "the first, running, session was marked interrupted");

    first.kill();
    QVERIFY(first.waitForFinished(10000));
    QProcess& third = start();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), std::size_t(3), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(sessions()[0].interrupted, 5000);
    rows = sessions();
    QVERIFY(!rows[1].interrupted && !rows[2].interrupted);

    finish(second, SIGTERM);
    finish(third, SIGTERM);
    rows = sessions();
    QVERIFY(rows[1].ended && rows[2].ended);
    QVERIFY(!rows[1].interrupted && !rows[2].interrupted);
  }

  // SIGTERM, SIGINT and SIGHUP end the session as closing the window does;
  // the next start finds it ended, not interrupted.
  void aSignalEndsTheSession_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void aSignalEndsTheSession() {
    QFETCH(int, signal);
    QProcess& program = start();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), std::size_t(1), 20000);
    finish(program, signal);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QProcess& next = start();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), std::size_t(2), 20000);
    const std::vector<SessionRow> rows = sessions();
    QVERIFY(rows[0].ended);
    QVERIFY(!rows[0].interrupted);
    finish(next, SIGTERM);
  }
};

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions_e2e.moc"
