// The lab administrator's guide's database steps, run as written against a
// server of the test's own: its superuser on a private Unix socket stands
// for Debian's `postgres` (a `sudo` and a `runuser` on the PATH map `sudo -u
// postgres` and `runuser -u postgres` to it), its pg_hba.conf holds Debian's
// stock lines for logins from this machine, and the rigs reach it over TLS
// on 127.0.0.1 under the name "localhost", on a port that is not 5432. The
// steps make the roles, the passwords, the password files, the self-signed
// certificate and the TLS-only login; the owner's --lab-setup makes the
// tables and says that its own connection is encrypted, a rig sends its
// session over TLS, and the guide's check says the connection is encrypted.
// A login without TLS (which Debian's lines alone would let in), to another
// name or against another root is refused.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <unistd.h>

#include "support/PgServer.h"

namespace {

// The names the guide's steps take from its "names" block, as this test
// sets them: the server as the rigs reach it, its port, the rigs' network.
struct Names {
  QString lab = QStringLiteral("localhost");
  int port = 0;
  QString rigs = QStringLiteral("127.0.0.1/32");
  QString shell() const {
    return QStringLiteral("LAB=%1\nPORT=%2\nRIGS=%3\n").arg(lab).arg(port).arg(rigs);
  }
};

// The fenced block after the line "<!-- lab-setup: NAME -->"; "" if none.
QString readmeBlock(const QString& readme, const QString& name) {
  const QRegularExpression re(QStringLiteral("<!-- lab-setup: %1 -->\\n```[a-z]*\\n(.*?)```").arg(name),
                              QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = re.match(readme);
  return m.hasMatch() ? m.captured(1) : QString();
}

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.setPermissions(permissions);
}

struct Run {
  int exitCode = -1;
  QString out;
  QString err;
  QString both() const { return out + err; }
};

// A clean environment for the steps: none of this process's libpq settings.
QProcessEnvironment stepsEnvironment(const QString& home, const QString& shims) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : env.keys())
    if (key.startsWith(QLatin1String("PG")) || key == QLatin1String("VKR7K4_RECORD_DB")) env.remove(key);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("PATH"), shims + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
  return env;
}

// asNobody: as the unprivileged user, when the test runs as root.
Run runBash(const QString& script, const QString& folder, const QProcessEnvironment& env, bool asNobody = false) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (asNobody && geteuid() == 0)
    p.setChildProcessModifier([] {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    });
  p.setWorkingDirectory(folder);
  p.start(QStringLiteral("bash"), {QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), script});
  Run r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    r.err = QStringLiteral("timed out");
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

}  // namespace

class TestLabSetup : public QObject {
  Q_OBJECT
  std::unique_ptr<PgServer> server_;
  QTemporaryDir dir_;
  Names names_;
  QString readme_;
  QString shims_;      // the sudo and the program the steps call
  QString adminHome_;  // the server administrator's home
  QString admin_;      // the folder the administrator works in
  QString rigHome_;
  QString rig_;

  QString step(const QString& name) {
    const QString b = readmeBlock(readme_, name);
    if (b.isEmpty()) qWarning("lab guide: no block marked lab-setup: %s", qPrintable(name));
    return b;
  }

 private slots:
  void initTestCase() {
    server_ = std::make_unique<PgServer>(PgServerOptions{true, true});
    PG_SERVER_REQUIRED(*server_);
    QVERIFY(dir_.isValid());
    QFile readme(QStringLiteral(VKR_LAB_GUIDE));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    readme_ = QString::fromUtf8(readme.readAll());
    names_.port = server_->port();

    // The guide's names are the ones this test sets, no more, no fewer.
    QStringList defined;
    for (const QString& line : step(QStringLiteral("names")).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      defined << line.section(QLatin1Char('='), 0, 0);
    QCOMPARE(defined, (QStringList{QStringLiteral("LAB"), QStringLiteral("PORT"), QStringLiteral("RIGS")}));

    // Folders the server's user may enter (the steps run some commands as it).
    const std::pair<QString*, const char*> folders[] = {
        {&shims_, "bin"}, {&adminHome_, "admin-home"}, {&admin_, "admin"}, {&rigHome_, "rig-home"}, {&rig_, "rig"}};
    for (const auto& [folder, name] : folders) {
      *folder = dir_.filePath(QString::fromLatin1(name));
      QVERIFY(QDir().mkpath(*folder));
    }
    QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ExeGroup | QFile::ExeOther));
    for (const QString& f : {shims_, admin_})
      QVERIFY(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                           QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // `sudo -u postgres CMD`: CMD as the test server's superuser (as its
    // user, when the test runs as root), whose first database is
    // "postgres", as Debian's superuser's is; any other sudo: CMD as it is.
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    QVERIFY2(!runuser.isEmpty() || server_->serverUser().isEmpty(), "no runuser to run the server's user's commands");
    const QString runAs = server_->serverUser().isEmpty()
                              ? QString()
                              : QStringLiteral("  [ \"$(id -u)\" = 0 ] && exec '%1' -u '%2' -- \"$@\"\n")
                                    .arg(runuser, server_->serverUser());
    // `sudo [--preserve-env=...] -u postgres CMD` and `runuser -u postgres --
    // CMD`. The port is the one the steps give psql (PGPORT), the socket's
    // folder stands for Debian's default one.
    const QString asPostgres = QStringLiteral("if [ \"$user\" = postgres ]; then\n"
                                              "  export PGHOST='%1' PGUSER='%2' PGDATABASE=postgres\n"
                                              "%3"
                                              "fi\n"
                                              "exec \"$@\"\n")
                                   .arg(server_->socketDir(), PgServer::superuser(), runAs);
    QVERIFY(writeFile(shims_ + QStringLiteral("/sudo"),
                      (QStringLiteral("#!/bin/sh\n"
                                      "user=root\n"
                                      "case \"$1\" in --preserve-env=*) shift ;; esac\n"
                                      "if [ \"$1\" = -u ]; then user=$2; shift 2; fi\n") +
                       asPostgres)
                          .toUtf8(),
                      executable));
    QVERIFY(writeFile(shims_ + QStringLiteral("/runuser"),
                      (QStringLiteral("#!/bin/sh\n"
                                      "[ \"$(id -u)\" = 0 ] || { echo 'runuser: may not be used by non-root users' >&2; "
                                      "exit 1; }\n"
                                      "[ \"$1\" = -u ] || exit 64\n"
                                      "user=$2; shift 2\n"
                                      "[ \"$1\" = -- ] && shift\n") +
                       asPostgres)
                          .toUtf8(),
                      executable));
    // The program the steps call (its process gets private folders, so the
    // password file is named).
    QVERIFY(writeFile(shims_ + QStringLiteral("/vkr7k4-flowmatch"),
                      QStringLiteral("#!/bin/sh\nPGPASSFILE=\"$HOME/.pgpass\" exec '%1' \"$@\"\n")
                          .arg(QStringLiteral(VKR_PROGRAM))
                          .toUtf8(),
                      executable));

    // Debian's own lines for logins from this machine, as a fresh install
    // holds them: a password over TCP, with or without TLS.
    QFile hba(server_->dataDir() + QStringLiteral("/pg_hba.conf"));
    QVERIFY(hba.open(QIODevice::Append));
    hba.write("host all all 127.0.0.1/32 scram-sha-256\nhost all all ::1/128 scram-sha-256\n");
    hba.close();
    QVERIFY(server_->value(QStringLiteral("SELECT pg_reload_conf()"), QStringLiteral("postgres")).toBool());

    // Steps 4 and 5, on the server.
    const Run server = runBash(names_.shell() + step(QStringLiteral("shell")) + step(QStringLiteral("server")) +
                                   step(QStringLiteral("tls")),
                               admin_, stepsEnvironment(adminHome_, shims_));
    QVERIFY2(server.exitCode == 0, qPrintable(server.both() + server_->logTail()));
    for (const QString& made : {admin_ + QStringLiteral("/calib.pgpass"), admin_ + QStringLiteral("/flowlab-root.crt"),
                                adminHome_ + QStringLiteral("/.pgpass")})
      QVERIFY2(QFile::exists(made), qPrintable(made));
    // The password files are the user's alone.
    QCOMPARE(QFile::permissions(admin_ + QStringLiteral("/calib.pgpass")) & 0x0077, QFile::Permissions());
    QCOMPARE(QFile::permissions(adminHome_ + QStringLiteral("/.pgpass")) & 0x0077, QFile::Permissions());
    // The passwords are never shown.
    QVERIFY2(!server.out.contains(QRegularExpression(QStringLiteral("[0-9a-f]{48}"))), qPrintable(server.out));
  }

  void cleanupTestCase() { server_.reset(); }

  // The shell's helpers run psql as the server's superuser on the port the
  // steps name, as root without sudo and as anyone else with it.
  void asPostgresWithAndWithoutSudo_data() {
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("as this user") << false;
    if (geteuid() == 0) QTest::newRow("as another user, with sudo") << true;
  }
  void asPostgresWithAndWithoutSudo() {
    QFETCH(bool, asNobody);
    const Run r = runBash(names_.shell() + step(QStringLiteral("shell")) +
                              QStringLiteral("as_postgres psql -Atc 'SELECT current_user, current_setting($$port$$)'"),
                          shims_, stepsEnvironment(adminHome_, shims_), asNobody);
    QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
    QCOMPARE(r.out.trimmed(), QStringLiteral("%1|%2").arg(PgServer::superuser()).arg(names_.port));
  }

  // Steps 6 to 8: the owner makes the tables over TLS and no session with
  // them, a rig set up as written sends its session over TLS, and the check
  // says the connection is encrypted.
  void rigSendsItsRecordOverTls() {
    const Run owner = runBash(names_.shell() + step(QStringLiteral("owner")), admin_,
                              stepsEnvironment(adminHome_, shims_));
    QVERIFY2(owner.exitCode == 0, qPrintable(owner.both() + server_->logTail()));
    QVERIFY2(owner.out.contains(QStringLiteral("@localhost:%1/flowlab: the tables are made, at version").arg(names_.port)),
             qPrintable(owner.both()));
    QVERIFY2(QRegularExpression(QStringLiteral("^the connection is encrypted \\(TLSv1\\.[23], as the server's "
                                               "pg_stat_ssl sees it\\)$"),
                                QRegularExpression::MultilineOption)
                 .match(owner.out)
                 .hasMatch(),
             qPrintable(owner.both()));
    QCOMPARE(server_->value(QStringLiteral("SELECT count(*) FROM sessions"), PgServer::kDatabase).toInt(), 0);
    // Again: nothing to do, nothing made.
    const Run again = runBash(names_.shell() + step(QStringLiteral("owner")), admin_,
                              stepsEnvironment(adminHome_, shims_));
    QVERIFY2(again.exitCode == 0 && again.out.contains(QStringLiteral("already; nothing to do")),
             qPrintable(again.both()));

    // What the administrator hands to the rig.
    for (const QString& f : {QStringLiteral("calib.pgpass"), QStringLiteral("flowlab-root.crt")})
      QVERIFY(QFile::copy(admin_ + QLatin1Char('/') + f, rig_ + QLatin1Char('/') + f));
    const Run rig = runBash(names_.shell() + step(QStringLiteral("rig")), rig_, stepsEnvironment(rigHome_, shims_));
    QVERIFY2(rig.exitCode == 0, qPrintable(rig.both()));

    // The rig's setting, with this lab's names for the guide's.
    const QRegularExpressionMatch setting =
        QRegularExpression(QStringLiteral("^Database=(.*)$"), QRegularExpression::MultilineOption)
            .match(step(QStringLiteral("setting")));
    QVERIFY(setting.hasMatch());
    const QString names = step(QStringLiteral("names"));
    const auto readmeValue = [&](const QString& key) {
      return QRegularExpression(QStringLiteral("^%1=(\\S+)").arg(key), QRegularExpression::MultilineOption)
          .match(names)
          .captured(1);
    };
    QString uri = setting.captured(1).trimmed();
    uri.replace(QLatin1Char('@') + readmeValue(QStringLiteral("LAB")) + QLatin1Char(':') +
                    readmeValue(QStringLiteral("PORT")),
                QStringLiteral("@%1:%2").arg(names_.lab).arg(names_.port));
    QVERIFY2(uri.contains(QStringLiteral("@%1:%2/").arg(names_.lab).arg(names_.port)), qPrintable(uri));
    QVERIFY(uri.contains(QLatin1String("sslmode=verify-full")));

    // The rig records a session; libpq finds the password and the root
    // certificate where the guide put them.
    QProcess child;
    QProcessEnvironment env = stepsEnvironment(rigHome_, shims_);
    env.insert(QStringLiteral("VKR7K4_RECORD_DB"), uri);
    env.insert(QStringLiteral("PGPASSFILE"), rigHome_ + QStringLiteral("/.pgpass"));
    env.insert(QStringLiteral("PGSSLROOTCERT"), rigHome_ + QStringLiteral("/.postgresql/root.crt"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(VKR_LAB_RIG_CHILD),
                {dir_.filePath(QStringLiteral("rig.sqlite")), QStringLiteral("rig-1"), QStringLiteral("2"),
                 QStringLiteral("3"), QStringLiteral("200")});
    QVERIFY(child.waitForFinished(90000));
    const QByteArray said = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
    QCOMPARE(server_->value(QStringLiteral("SELECT count(*) FROM readings r JOIN sessions s ON s.uid = r.session_uid "
                                           "WHERE s.host = 'rig-1'"),
                            PgServer::kDatabase)
                 .toInt(),
             6);

    const Run check = runBash(names_.shell() + step(QStringLiteral("check")), rig_, stepsEnvironment(rigHome_, shims_));
    QVERIFY2(check.exitCode == 0, qPrintable(check.both()));
    QVERIFY2(QRegularExpression(QStringLiteral("^t\\|TLSv1\\.[23]$")).match(check.out.trimmed()).hasMatch(),
             qPrintable(check.both()));
  }

  // A login without TLS, which Debian's own lines would let in with the
  // rig's password, is rejected by the lines the steps put before them.
  void plainLoginRefused() {
    if (!QFile::exists(rigHome_ + QStringLiteral("/.pgpass"))) QSKIP("the rig was not set up");
    const Run r = runBash(names_.shell() + step(QStringLiteral("plain")), rig_, stepsEnvironment(rigHome_, shims_));
    QVERIFY2(r.exitCode != 0 && r.err.contains(QStringLiteral("pg_hba.conf rejects connection")) &&
                 r.err.contains(QStringLiteral("no encryption")),
             qPrintable(r.both()));
  }

  // What verify-full keeps out, with the rig's own password file and root
  // certificate.
  void refusedWithoutTheLabsTls_data() {
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("says");
    QTest::newRow("a name the certificate does not hold")
        << "postgresql://calib@127.0.0.1:$PORT/flowlab?sslmode=verify-full"
        << "does not match host name";
    QTest::newRow("another root") << "postgresql://calib@$LAB:$PORT/flowlab?sslmode=verify-full&sslrootcert=other.crt"
                                  << "certificate verify failed";
  }
  void refusedWithoutTheLabsTls() {
    QFETCH(QString, connection);
    QFETCH(QString, says);
    if (!QFile::exists(rigHome_ + QStringLiteral("/.postgresql/root.crt"))) QSKIP("the rig was not set up");
    const Run other = runBash(QStringLiteral("[ -f other.crt ] || openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                                             "-subj /CN=localhost -addext subjectAltName=DNS:localhost "
                                             "-keyout other.key -out other.crt 2>/dev/null"),
                              rig_, stepsEnvironment(rigHome_, shims_));
    QVERIFY2(other.exitCode == 0, qPrintable(other.both()));
    const Run r = runBash(names_.shell() + QStringLiteral("psql \"%1\" -Atc 'SELECT 1'").arg(connection), rig_,
                          stepsEnvironment(rigHome_, shims_));
    QVERIFY2(r.exitCode != 0 && r.err.contains(says), qPrintable(r.both()));
  }
};

QTEST_GUILESS_MAIN(TestLabSetup)
#include "tst_lab_setup_e2e.moc"
