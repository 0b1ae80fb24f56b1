#pragma once
// A real PostgreSQL server of the test's own: a cluster made with initdb in
// a private temporary folder, listening only on a Unix socket in that folder
// (no TCP port), run as an unprivileged user when the test runs as root
// (the server refuses root), and stopped when the object goes, whatever the
// test's outcome. Should the test process die without unwinding, the server
// is told to shut down by the kernel (parent-death signal).
//
// It holds lab databases with two login roles, as a lab would set it up:
// the owner, which creates and upgrades the schema, and the rig's role,
// which may only insert and select on the owner's tables. Both log in with
// a password (SCRAM); the passwords sit in a libpq password file of the
// folder, which a test hands to the program through PGPASSFILE.
//
// A server takes a second or two to make, so a test binary makes one and
// gives each test a lab database of its own (freshLab()).
//
// Asked for, it listens on 127.0.0.1 too, on a port it finds free, and it
// can come bare: the superuser alone, no roles and no lab database, for a
// test that sets them up itself as a lab's administrator would.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <optional>

struct PgServerOptions {
  bool tcp = false;   // also on 127.0.0.1, on a free port
  bool bare = false;  // no roles, no lab database
};

class PgServer {
 public:
  static inline const QString kDatabase = QStringLiteral("flowlab");  // the first lab database
  static inline const QString kOwner = QStringLiteral("flowlab_owner");
  static inline const QString kRig = QStringLiteral("calib");

  // Makes the cluster, starts it and sets up the lab database. See
  // skipReason and error.
  explicit PgServer(PgServerOptions options = {});
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // Non-empty when no PostgreSQL server programs are on this machine: the
  // only reason a test may skip.
  QString skipReason;
  // Non-empty when the server was there but could not be made or started.
  QString error;
  bool ok() const { return skipReason.isEmpty() && error.isEmpty(); }

  // Stops the server (fast shutdown: sessions are cut off) and starts it
  // again on the same cluster, as a restart of a lab server would.
  bool stop();
  bool start();
  bool running() const { return server_.state() == QProcess::Running; }

  // Makes another, empty lab database, set up as the first, and makes it
  // the one that uri(), environment() and the queries below use; "" or the
  // error.
  QString freshLab();
  QString lab() const { return lab_; }
  // Before each test of a binary that shares one server: the server
  // running (a test may have stopped it), a fresh lab (with the schema when
  // asked) and this process's libpq pointed at the password file, with no
  // PGPASSWORD to override it; "" or the error.
  QString nextTest(bool withSchema);

  QString socketDir() const { return dir_.path(); }
  // The cluster's data folder (its configuration files are there).
  QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
  // The port of the socket and, with tcp, of 127.0.0.1.
  int port() const { return port_; }
  // The cluster's superuser, trusted on the socket only.
  static QString superuser();
  // The user the server runs as when the test runs as root; "" otherwise.
  QString serverUser() const { return serverUser_; }
  // The libpq password file holding both roles' passwords.
  QString passFile() const { return dir_.filePath(QStringLiteral("pgpass")); }
  // postgresql://ROLE@/DB?host=SOCKETDIR&port=PORT; DB "": lab().
  QString uri(const QString& role = kRig, const QString& database = QString()) const;
  // The environment of a program that should use the lab database as `role`.
  QProcessEnvironment environment(const QString& role = kRig) const;

  // Makes the program's schema in lab() as the database's owner, as the
  // program's first start there would; "" or the error.
  QString makeSchema();

  // Runs statements as the superuser in `database` ("": lab()); "" or the error.
  QString exec(const QString& sql, const QString& database = QString());
  // The rows of a query run as the superuser; nullopt on an error (in *err).
  std::optional<QList<QVariantList>> rows(const QString& sql, const QString& database = QString(),
                                          QString* err = nullptr);
  // The first value of the first row, or an invalid QVariant.
  QVariant value(const QString& sql, const QString& database = QString());

  // The server's log, for a failure's message.
  QString logTail() const;

 private:
  static constexpr int kSocketPort = 5432;  // private socket folder: no clash
  bool initCluster();
  bool setUpRoles();
  QString setUpLab(const QString& database);
  bool runAsServerUser(const QString& program, const QStringList& args, QString* output);
  void dropPrivileges(QProcess& p) const;

  PgServerOptions options_;
  int port_ = kSocketPort;
  QString serverUser_;
  QString bin_;
  QTemporaryDir dir_;
  QProcess server_;
  int uid_ = -1;  // the unprivileged user, when running as root
  int gid_ = -1;
  QString ownerPassword_;
  QString rigPassword_;
  QString lab_ = kDatabase;
  int labs_ = 1;
};

// Skips the test with the stated reason where PostgreSQL is not installed,
// fails it where the server could not be made.
#define PG_SERVER_REQUIRED(server)                                                                           \
  do {                                                                                                       \
    if (!(server).skipReason.isEmpty()) QSKIP(qPrintable((server).skipReason));                              \
    QVERIFY2((server).error.isEmpty(), qPrintable((server).error + QLatin1Char('\n') + (server).logTail())); \
  } while (false)
