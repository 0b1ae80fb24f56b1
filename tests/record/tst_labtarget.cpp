// The lab database's URI: what reaches the QPSQL connection, what is
// refused and that a refusal never repeats a password.

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QtTest>

#include "record/lab/LabTarget.h"

using record::lab::parseLabUri;

class TestLabTarget : public QObject {
  Q_OBJECT
 private slots:
  void accepted_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("display");
    QTest::newRow("plain") << "postgresql://calib@labserver/flowlab"
                           << "labserver" << -1 << "flowlab"
                           << "calib"
                           << "postgresql://calib@labserver/flowlab";
    QTest::newRow("port, short scheme") << "postgres://calib@db.lab.example:6543/flowlab"
                                        << "db.lab.example" << 6543 << "flowlab"
                                        << "calib"
                                        << "postgresql://calib@db.lab.example:6543/flowlab";
    QTest::newRow("socket folder") << "postgresql://calib@/flowlab?host=/run/pg&port=5433"
                                   << "/run/pg" << 5433 << "flowlab"
                                   << "calib"
                                   << "postgresql://calib@/flowlab?host=/run/pg&port=5433";
    QTest::newRow("socket in the authority") << "postgresql://calib@%2Fvar%2Frun%2Fpostgresql/flowlab"
                                             << "/var/run/postgresql" << -1 << "flowlab"
                                             << "calib"
                                             << "postgresql://calib@/flowlab?host=/var/run/postgresql";
    QTest::newRow("IPv6") << "postgresql://calib@[::1]:5432/flowlab"
                          << "::1" << 5432 << "flowlab"
                          << "calib"
                          << "postgresql://calib@[::1]:5432/flowlab";
    QTest::newRow("no user, no database") << "postgresql://labserver"
                                          << "labserver" << -1 << ""
                                          << ""
                                          << "postgresql://labserver/";
    // Quotes and non-ASCII reach the driver as typed; it quotes them itself.
    QTest::newRow("encoded quote and umlaut") << "postgresql://o%27br%C3%BCn@labserver/fl%C3%B6w%20lab"
                                              << "labserver" << -1 << "fl\u00f6w lab"
                                              << "o'br\u00fcn"
                                              << "postgresql://o'br\u00fcn@labserver/fl\u00f6w lab";
    QTest::newRow("parameters over the path") << "postgresql://x@labserver/a?dbname=flowlab&user=calib&sslmode=require"
                                              << "labserver" << -1 << "flowlab"
                                              << "calib"
                                              << "postgresql://calib@labserver/flowlab";
    // Everything else from libpq's service file.
    QTest::newRow("service") << "postgresql:///?service=flow_lab-2.b"
                             << "" << -1 << ""
                             << ""
                             << "postgresql:///?service=flow_lab-2.b";
  }
  void accepted() {
    QFETCH(QString, uri);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, display);
    const auto got = parseLabUri(uri);
    QVERIFY2(got.target, qPrintable(got.error));
    QCOMPARE(got.target->host, host);
    QCOMPARE(got.target->port, port);
    QCOMPARE(got.target->database, database);
    QCOMPARE(got.target->user, user);
    QCOMPARE(got.target->display(), display);
  }

  void refused_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("says");
    QTest::newRow("empty") << ""
                           << "is not a PostgreSQL URI";
    QTest::newRow("other scheme") << "mysql://calib@dbhost9/flowlab"
                                  << "is not a PostgreSQL URI";
    QTest::newRow("bare file name") << "/home/me/record.db"
                                    << "is not a PostgreSQL URI";
    QTest::newRow("password in the user part") << "postgresql://calib:S3cr%27t@dbhost9/flowlab"
                                               << "password";
    QTest::newRow("empty password") << "postgresql://calib:@dbhost9/flowlab"
                                    << "password";
    QTest::newRow("password parameter") << "postgresql://calib@dbhost9/flowlab?password=S3cr%27t"
                                        << "password";
    QTest::newRow("port not a number") << "postgresql://calib@dbhost9:54x/flowlab"
                                       << "port";
    QTest::newRow("port out of range") << "postgresql://calib@dbhost9:65536/flowlab"
                                       << "port";
    QTest::newRow("empty port") << "postgresql://calib@dbhost9:/flowlab"
                                << "port";
    QTest::newRow("port parameter") << "postgresql://calib@dbhost9/flowlab?port=0"
                                    << "port";
    QTest::newRow("unclosed IPv6") << "postgresql://calib@[::1/flowlab"
                                   << "']'";
    // Free-form libpq options could redirect the connection or run
    // commands at login (options=-c ...): only known keys pass.
    QTest::newRow("options parameter") << "postgresql://calib@dbhost9/flowlab?options=-c%20role%3Dx"
                                       << "\"options\"";
    QTest::newRow("bad sslmode") << "postgresql://calib@dbhost9/flowlab?sslmode=require%20host%3Devil"
                                 << "sslmode";
    QTest::newRow("bad timeout") << "postgresql://calib@dbhost9/flowlab?connect_timeout=5;x"
                                 << "connect_timeout";
    QTest::newRow("service carrying more") << "postgresql://calib@dbhost9/flowlab?service=lab%20host%3Devil"
                                           << "service name";
    QTest::newRow("empty service") << "postgresql://calib@dbhost9/flowlab?service="
                                   << "service name";
  }
  void refused() {
    QFETCH(QString, uri);
    QFETCH(QString, says);
    const auto got = parseLabUri(uri);
    QVERIFY(!got.target);
    QVERIFY2(got.error.contains(says), qPrintable(got.error));
    QVERIFY(got.error.startsWith(QLatin1String("The lab database setting")));
    // Never repeats what was typed: a password must not reach a message or a log.
    QVERIFY2(!got.error.contains(QLatin1String("S3cr")) && !got.error.contains(QLatin1String("dbhost9")),
             qPrintable(got.error));
  }

  // The variable wins over the setting; blanks are no choice.
  void chosen() {
    QProcessEnvironment env;
    QCOMPARE(record::lab::chosenLabUri(env, QStringLiteral(" postgresql://a@b/c ")),
             QStringLiteral("postgresql://a@b/c"));
    env.insert(QStringLiteral("VKR7K4_RECORD_DB"), QStringLiteral("  "));
    QCOMPARE(record::lab::chosenLabUri(env, QStringLiteral("postgresql://a@b/c")),
             QStringLiteral("postgresql://a@b/c"));
    env.insert(QStringLiteral("VKR7K4_RECORD_DB"), QStringLiteral("postgresql://x@y/z"));
    QCOMPARE(record::lab::chosenLabUri(env, QStringLiteral("postgresql://a@b/c")),
             QStringLiteral("postgresql://x@y/z"));
    QCOMPARE(record::lab::chosenLabUri(QProcessEnvironment(), QString()), QString());
  }

  // What the connection is given: the parts, and options only of known
  // values (the driver pastes options into libpq's connection string).
  void appliedToTheConnection() {
    const auto got =
        parseLabUri(QStringLiteral("postgresql://calib@/flowlab?host=/run/pg&port=5433&sslmode=disable&service=lab"));
    QVERIFY(got.target);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("t"));
      got.target->applyTo(db);
      QCOMPARE(db.hostName(), QStringLiteral("/run/pg"));
      QCOMPARE(db.port(), 5433);
      QCOMPARE(db.databaseName(), QStringLiteral("flowlab"));
      QCOMPARE(db.userName(), QStringLiteral("calib"));
      QCOMPARE(db.password(), QString());
      QVERIFY2(db.connectOptions().contains(QLatin1String("sslmode=disable")), qPrintable(db.connectOptions()));
      QVERIFY(db.connectOptions().contains(QLatin1String("connect_timeout=10")));
      QVERIFY(db.connectOptions().contains(QLatin1String("service=lab")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("t"));
  }
};

QTEST_GUILESS_MAIN(TestLabTarget)
#include "tst_labtarget.moc"
