// --lab-setup: the lab database's owner makes the tables on the server, or
// brings them to this program's version, once, from the command line: no
// window, no display, no session and no local record. The connection is
// the one the program itself makes (the URI in force, libpq's password
// file and root certificate), and the server's own view of it says whether
// it is encrypted.

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>

#include "cli/Verbs.h"
#include "common/SettingsKeys.h"
#include "common/SettingsStore.h"
#include "record/lab/LabSchema.h"
#include "record/lab/LabTarget.h"
#include "record/store/Schema.h"

namespace cli {

namespace {

const QString kConnection = QStringLiteral("vkr-lab-setup");

QString oneLine(QString text) { return text.simplified(); }

// Says what the server holds now; the status of the verb.
int report(QSqlDatabase& db, const record::lab::LabTarget& target) {
  const record::lab::SchemaCheck check = record::lab::ensureSchema(db);
  using Result = record::lab::SchemaCheck::Result;
  const int current = record::store::schema::kCurrentVersion;
  switch (check.result) {
    case Result::Ready:
      std::printf("%s: the tables are at version %d already; nothing to do\n", qPrintable(target.display()), current);
      break;
    case Result::Upgraded:
      if (check.found == 0)
        std::printf("%s: the tables are made, at version %d\n", qPrintable(target.display()), current);
      else
        std::printf("%s: the tables are brought from version %d to %d\n", qPrintable(target.display()), check.found,
                    current);
      break;
    case Result::NotAllowed:
      complain(QStringLiteral("%1: this login may not make the tables (%2); log in as the database's owner")
                   .arg(target.display(), oneLine(check.error)));
      return kFailed;
    case Result::TooNew:
      complain(QStringLiteral("%1: the tables were made by a newer version of this program (version %2; this one "
                              "knows %3); nothing was changed")
                   .arg(target.display())
                   .arg(check.found)
                   .arg(current));
      return kFailed;
    case Result::Failed:
      complain(QStringLiteral("%1: the tables could not be made: %2").arg(target.display(), oneLine(check.error)));
      return kFailed;
  }
  // The server's view of this very connection.
  QSqlQuery ssl(db);
  if (ssl.exec(QStringLiteral("SELECT ssl, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) && ssl.next()) {
    if (ssl.value(0).toBool())
      std::printf("the connection is encrypted (%s, as the server's pg_stat_ssl sees it)\n",
                  qPrintable(ssl.value(1).toString()));
    else
      std::printf("the connection is NOT encrypted (the server's pg_stat_ssl): the rigs must log in with TLS; see "
                  "the lab administrator's guide\n");
  }
  std::fflush(stdout);
  return kDone;
}

}  // namespace

int labSetup(const QCommandLineParser&, const QString&) {
  common::QSettingsStore settings;
  const QString uri = record::lab::chosenLabUri(
      QProcessEnvironment::systemEnvironment(),
      settings.value(common::keys::kApplication, common::keys::record::kGroup, common::keys::record::kDatabase,
                     QString()));
  if (uri.isEmpty()) {
    complain(QStringLiteral("no lab database is named: set VKR7K4_RECORD_DB (or the setting Record/Database) to the "
                            "owner's URI, postgresql://OWNER@HOST:PORT/DATABASE?sslmode=verify-full"));
    return kUsage;
  }
  const record::lab::LabTargetParse parsed = record::lab::parseLabUri(uri);
  if (!parsed.target) {
    complain(QStringLiteral("the lab database's URI is not used: %1").arg(parsed.error));
    return kUsage;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    complain(QStringLiteral("Qt's PostgreSQL driver is missing (Debian package libqt6sql6-psql)"));
    return kFailed;
  }
  int status = kFailed;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnection);
    parsed.target->applyTo(db);
    if (!db.open())
      complain(QStringLiteral("%1: cannot log in: %2").arg(parsed.target->display(), oneLine(db.lastError().text())));
    else
      status = report(db, *parsed.target);
    db.close();
  }
  QSqlDatabase::removeDatabase(kConnection);
  return status;
}

}  // namespace cli
