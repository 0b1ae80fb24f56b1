/*
 * Creates a throwaway PostgreSQL cluster with initdb, runs postgres on it as a child process and
 * prepares roles and databases over SQL. The constructor takes the steps in order: find the
 * programs, settle the server's user, port and passwords, make the cluster, start it, create the
 * roles and the first lab database. A step that fails leaves its reason in skipReason or error and
 * ends the sequence. Superuser SQL goes through rows(), on a new connection per call; exec(),
 * value() and the readiness wait in start() build on it. Queries that name no database use lab_,
 * which freshLab() moves on.
 */
#include "support/PgServer.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

#include "record/lab/LabSchema.h"
#include "record/lab/LabTarget.h"

namespace {

// Three places must agree on this name: initdb's -U, the first line of pg_hba.conf and the login
// in rows().
const QString kAdmin = QStringLiteral("vkr_admin");  // the cluster's superuser, trusted on the socket only

// The newest Debian server installation: /usr/lib/postgresql/<version>/bin.
QString findServerBin() {
  QDir root(QStringLiteral("/usr/lib/postgresql"));
  QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCollator numeric;
  // Compares digit runs as numbers, and the comparison below swaps its arguments, so 17 comes
  // before 15 and 15 before 9. Plain text order would put 9 first.
  numeric.setNumericMode(true);
  std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) { return numeric(b, a); });
  for (const QString& v : versions) {
    const QString bin = root.filePath(v + QStringLiteral("/bin"));
    // A version folder counts only with both programs in it; otherwise the search goes on to the
    // next older one.
    if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/postgres"))) return bin;
  }
  return QString();
}

// 32 hex digits without braces or dashes, so the result needs no escaping inside an SQL literal or
// a colon-separated password file. It also keeps connection names apart.
QString randomHex() { return QUuid::createUuid().toString(QUuid::Id128); }

// A folder whose socket path fits the 107 bytes a Unix socket name may have.
QString tempPattern() {
  QString base = QDir::tempPath();
  // At 60 characters the pattern below adds 14 and "/.s.PGSQL.5432" another 14: 88, within the
  // limit for ASCII paths.
  if (base.size() > 60) base = QStringLiteral("/tmp");
  return base + QStringLiteral("/vkr-pg-XXXXXX");
}

// A port of 127.0.0.1 that nothing listens on now (the kernel's choice).
// Another program may take it before the server does: start() then tries
// another.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // Stays -1 when bind or getsockname fails. The socket is closed before returning, as the server
  // could not bind the port otherwise.
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

QString PgServer::superuser() { return kAdmin; }

PgServer::PgServer(PgServerOptions options) : options_(options), dir_(tempPattern()) {
  bin_ = findServerBin();
  if (bin_.isEmpty()) {
    skipReason =
        QStringLiteral("no PostgreSQL server under /usr/lib/postgresql/<version>/bin (Debian package postgresql)");
    return;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    error = QStringLiteral("Qt's QPSQL driver is missing (Debian package libqt6sql6-psql)");
    return;
  }
  if (!dir_.isValid()) {
    error = QStringLiteral("no temporary folder: ") + dir_.errorString();
    return;
  }
  // uid_ and gid_ keep their -1 when the test is not root, and dropPrivileges() then leaves the
  // user alone.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("nobody");
    if (!pw) {
      error = QStringLiteral("running as root and there is no user 'nobody' to run the server as");
      return;
    }
    uid_ = int(pw->pw_uid);
    gid_ = int(pw->pw_gid);
    serverUser_ = QString::fromLocal8Bit(pw->pw_name);
    // QTemporaryDir makes its folder accessible to its creator alone, so without this the server's
    // user could not enter it.
    if (::chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
      error = QStringLiteral("cannot hand the server's folder to 'nobody'");
      return;
    }
  }
  if (options_.tcp) port_ = freeLoopbackPort();
  // Both passwords must exist before initCluster(), which writes them to the password file, and
  // setUpRoles(), which gives them to the roles.
  ownerPassword_ = randomHex();
  rigPassword_ = randomHex();
  if (!initCluster() || !start()) return;
  // setUpRoles() stores its own error, while setUpLab() returns one; "" here means that the lab is
  // ready.
  if (!options_.bare && setUpRoles()) error = setUpLab(kDatabase);
}

// Runs before the members are destroyed, so the server is stopped before QTemporaryDir removes its
// data folder.
PgServer::~PgServer() { stop(); }

void PgServer::dropPrivileges(QProcess& p) const {
  const int uid = uid_;
  const int gid = gid_;
  p.setChildProcessModifier([uid, gid] {
    // Runs in the child between fork and exec: async-signal-safe calls only.
    if (gid >= 0) {
      // The order matters: after setuid the process may no longer change its groups. On a failure
      // the child exits with 126 instead of running the program as root.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(gid)) != 0 || ::setuid(uid_t(uid)) != 0) ::_exit(126);
    }
    // Set after the change of user, which would clear it.
    ::prctl(PR_SET_PDEATHSIG, SIGINT);
  });
}

bool PgServer::runAsServerUser(const QString& program, const QStringList& args, QString* output) {
  QProcess p;
  dropPrivileges(p);
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The caller's current folder may be closed to the server's user; this one belongs to it.
  p.setWorkingDirectory(dir_.path());
  p.start(bin_ + QLatin1Char('/') + program, args);
  const bool done = p.waitForFinished(120000);
  *output = QString::fromLocal8Bit(p.readAll());
  // A failed start, a timeout, a crash and a non-zero exit all give false. The output is filled in
  // either way, for the error message.
  return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgServer::initCluster() {
  const QString data = dir_.filePath(QStringLiteral("data"));
  QString out;
  if (!runAsServerUser(QStringLiteral("initdb"),
                       {QStringLiteral("-D"), data, QStringLiteral("-U"), kAdmin, QStringLiteral("-A"),
                        QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                        QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
                       &out)) {
    error = QStringLiteral("initdb failed: ") + out;
    return false;
  }
  // Only the superuser is trusted, and only on the socket; every other role
  // proves its password.
  QFile hba(data + QStringLiteral("/pg_hba.conf"));
  // initdb's access rules are replaced, but its settings are kept and added to: where
  // postgresql.conf names a setting twice, the last one counts.
  QFile conf(data + QStringLiteral("/postgresql.conf"));
  if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || !conf.open(QIODevice::Append)) {
    error = QStringLiteral("cannot write the server's configuration");
    return false;
  }
  // PostgreSQL uses the first line that matches, so the superuser's line has to precede the one
  // for all roles.
  hba.write(QStringLiteral("local all %1 trust\nlocal all all scram-sha-256\n").arg(kAdmin).toUtf8());
  // The port is given at each start (see start()).
  conf.write(QStringLiteral("\nlisten_addresses = '%2'\n"
                            "unix_socket_directories = '%1'\n"
                            "max_connections = 40\n"
                            "shared_buffers = 16MB\n"
                            "fsync = off\n"
                            "full_page_writes = off\n"
                            "logging_collector = off\n")
                 .arg(dir_.path(), options_.tcp ? QStringLiteral("127.0.0.1") : QString())
                 .toUtf8());
  QFile pass(passFile());
  // The mode is set before the passwords go in, and libpq ignores a password file that group or
  // others can read.
  if (!pass.open(QIODevice::WriteOnly) || !pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
    error = QStringLiteral("cannot write the password file");
    return false;
  }
  // The fields are host, port, database, user and password. The three wildcards keep the file
  // valid for later lab databases and for another port.
  pass.write(QStringLiteral("*:*:*:%1:%2\n*:*:*:%3:%4\n").arg(kOwner, ownerPassword_, kRig, rigPassword_).toUtf8());
  return true;
}

// Returns at once when the server runs already, so nextTest() can call it before each test.
bool PgServer::start() {
  if (running()) return true;
  // On 127.0.0.1 a port found free may be taken before the server binds
  // it: then another.
  for (int attempt = 0; attempt < (options_.tcp ? 5 : 1); ++attempt) {
    // The first attempt keeps port_, so a server started again after stop() has its old port and
    // earlier URIs still fit.
    if (attempt > 0) port_ = freeLoopbackPort();
    dropPrivileges(server_);
    server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    server_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    server_.start(bin_ + QStringLiteral("/postgres"),
                  {QStringLiteral("-D"), dataDir(), QStringLiteral("-p"), QString::number(port_)});
    if (!server_.waitForStarted(10000)) {
      error = QStringLiteral("the server did not start: ") + server_.errorString();
      return false;
    }
    // Ready when the superuser gets in.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      QString err;
      // Asks the "postgres" database, which initdb creates; on the first start the lab database
      // does not exist yet.
      if (rows(QStringLiteral("SELECT 1"), QStringLiteral("postgres"), &err)) return true;
      if (!running()) break;
      QThread::msleep(30);
    }
    if (running()) break;
    server_.waitForFinished(1000);
  }
  error = QStringLiteral("the server did not become ready");
  return false;
}

// True when the server was not running or shut down within 20 seconds; false when it had to be
// killed.
bool PgServer::stop() {
  if (!running()) return true;
  // Fast shutdown: open sessions are cut off, as a restarted server does.
  ::kill(pid_t(server_.processId()), SIGINT);
  if (server_.waitForFinished(20000)) return true;
  server_.kill();
  server_.waitForFinished(5000);
  return false;
}

// Roles belong to the whole cluster, so creating them once serves each later lab database.
bool PgServer::setUpRoles() {
  // The passwords are this fixture's own random hex digits: a role's
  // password cannot be a bound value in CREATE ROLE.
  for (const QString& s : {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kOwner, ownerPassword_),
                           QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kRig, rigPassword_)}) {
    if (const QString e = exec(s, QStringLiteral("postgres")); !e.isEmpty()) return error = e, false;
  }
  return true;
}

QString PgServer::setUpLab(const QString& database) {
  // Default privileges belong to a database: set in each.
  const QStringList lab{
      QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(database),
      QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(database, kOwner, kRig),
      QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 GRANT SELECT, INSERT ON TABLES TO %2").arg(kOwner, kRig),
      QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 GRANT USAGE ON SEQUENCES TO %2").arg(kOwner, kRig),
  };
  // CREATE DATABASE has to be sent from another database. The name goes in unquoted, so it must be
  // a plain lower-case identifier.
  const QString made = exec(
      QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' TEMPLATE template0").arg(database, kOwner),
      QStringLiteral("postgres"));
  if (!made.isEmpty()) return made;
  // Default privileges touch only tables and sequences created afterwards, so these statements
  // must run before makeSchema().
  for (const QString& s : lab) {
    if (const QString e = exec(s, database); !e.isEmpty()) return e;
  }
  return QString();
}

QString PgServer::freshLab() {
  // labs_ starts at 1, so the first call makes flowlab_2 and the next flowlab_3. A failed call
  // uses up its number but leaves lab_ as it was.
  const QString name = QStringLiteral("%1_%2").arg(kDatabase).arg(++labs_);
  const QString e = setUpLab(name);
  if (e.isEmpty()) lab_ = name;
  return e;
}

QString PgServer::nextTest(bool withSchema) {
  qunsetenv("PGPASSWORD");
  qputenv("PGPASSFILE", QFile::encodeName(passFile()));
  if (!start()) return error;
  if (const QString e = freshLab(); !e.isEmpty()) return e;
  return withSchema ? makeSchema() : QString();
}

QString PgServer::uri(const QString& role, const QString& database) const {
  // No host stands between @ and /, so libpq takes the socket folder from the host parameter. The
  // URI holds no password.
  return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
      .arg(role, database.isEmpty() ? lab_ : database, dir_.path())
      .arg(port_);
}

// A snapshot: take it again after freshLab() or a change of port. PGPASSWORD is removed because
// libpq prefers it to the password file.
QProcessEnvironment PgServer::environment(const QString& role) const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VKR7K4_RECORD_DB"), uri(role));
  env.insert(QStringLiteral("PGPASSFILE"), passFile());
  env.remove(QStringLiteral("PGPASSWORD"));
  return env;
}

QString PgServer::makeSchema() {
  const QString name = QStringLiteral("pgserver-") + randomHex();
  // Hides the member of the same name; a failure here is told by the return value alone.
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    const auto target = record::lab::parseLabUri(uri(kOwner)).target;
    if (target) target->applyTo(db);
    db.setPassword(ownerPassword_);  // whatever PGPASSFILE says
    if (!target) {
      error = QStringLiteral("the owner's URI is refused");
    } else if (!db.open()) {
      error = db.lastError().text();
    } else {
      const auto c = record::lab::ensureSchema(db);
      if (c.result != record::lab::SchemaCheck::Result::Upgraded) error = QStringLiteral("schema: ") + c.error;
    }
  }
  // The block above ends first, because Qt wants no QSqlDatabase handle left when a connection is
  // removed.
  QSqlDatabase::removeDatabase(name);
  return error;
}

std::optional<QList<QVariantList>> PgServer::rows(const QString& sql, const QString& database, QString* err) {
  const QString name = QStringLiteral("pgserver-") + randomHex();
  std::optional<QList<QVariantList>> out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(dir_.path());
    db.setPort(port_);
    db.setUserName(kAdmin);
    db.setDatabaseName(database.isEmpty() ? lab_ : database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(sql)) {
        // Engaged before the first row is read, so a statement without rows gives an empty list
        // and not nullopt. exec() tells success from failure by that.
        out.emplace();
        while (q.next()) {
          QVariantList row;
          for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
          out->append(row);
        }
      } else if (err) {
        *err = q.lastError().text();
      }
    } else if (err) {
      *err = db.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return out;
}

QString PgServer::exec(const QString& sql, const QString& database) {
  QString err;
  if (rows(sql, database, &err)) return QString();
  // "" means success to callers, so a failure without an error text still needs some words.
  return err.isEmpty() ? QStringLiteral("failed: ") + sql : err;
}

QVariant PgServer::value(const QString& sql, const QString& database) {
  const auto r = rows(sql, database);
  // A failed query and one without rows look the same to the caller: an invalid QVariant.
  if (!r || r->isEmpty() || r->first().isEmpty()) return QVariant();
  return r->first().first();
}

QString PgServer::logTail() const {
  QFile log(dir_.filePath(QStringLiteral("server.log")));
  if (!log.open(QIODevice::ReadOnly)) return QString();
  // start() appends to this log, so the last 3000 bytes can span several starts and begin in the
  // middle of a line.
  const QByteArray all = log.readAll();
  return QString::fromUtf8(all.right(3000));
}
