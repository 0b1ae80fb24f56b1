/*
 * Finds the sessions the lab server never confirmed and records the answer to whether they may be
 * sent. earlierSessions reads the question's state, settleEarlierSessions writes the answer, and
 * withheldCondition gives other queries the SQL that leaves the kept rows out. Reading and
 * settling each run on a short-lived SQLite connection through withLocal, where an empty text
 * means success. The `withheld` table is the state they share.
 */
#include "record/lab/EarlierSessions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <functional>

#include "record/store/Codes.h"
#include "record/store/RecordChain.h"

namespace record::lab {

namespace {

// Runs `work` on a connection of its own to the record; "" or the error.
QString withLocal(const QString& localPath, const std::function<QString(QSqlDatabase&)>& work) {
  // Qt keeps connections by name for the whole process, and adding a name twice replaces the
  // first, so each call gets a name of its own.
  const QString name = QStringLiteral("lab-earlier-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
  QString error;
  {
    // This block ends before removeDatabase: Qt wants no QSqlDatabase object or query of the
    // connection alive when its name is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(localPath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    error = db.open() ? work(db) : db.lastError().text();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return error.simplified();
}

}  // namespace

EarlierChoice earlierChoice(const QString& setting) {
  const QString s = setting.trimmed().toLower();
  if (s == QLatin1String("yes")) return EarlierChoice::Send;
  if (s == QLatin1String("no")) return EarlierChoice::KeepBack;
  return EarlierChoice::Ask;
}

EarlierSessions earlierSessions(const QString& localPath, const QString& currentUid) {
  EarlierSessions out;
  out.error = withLocal(localPath, [&](QSqlDatabase& db) -> QString {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM withheld WHERE table_name = '' AND row_key = ''")) || !q.next())
      return q.lastError().text();
    // The row counted is the one settleEarlierSessions writes for the answer itself. Once it is
    // there, the list of sessions stays empty.
    if (q.value(0).toInt() > 0) {
      out.settled = true;
      return QString();
    }
    // A session whose row the server never confirmed (sent_revision 0).
    q.prepare(QStringLiteral("SELECT uid FROM sessions WHERE sent_revision = 0 AND uid <> ? ORDER BY id"));
    q.addBindValue(currentUid);
    if (!q.exec()) return q.lastError().text();
    while (q.next()) out.uids << q.value(0).toString();
    return QString();
  });
  return out;
}

QString settleEarlierSessions(const QString& localPath, const QString& currentUid, const QStringList& keptBack,
                              const QDateTime& now) {
  return withLocal(localPath, [&](QSqlDatabase& db) -> QString {
    QSqlQuery q(db);
    // IMMEDIATE: the chain's tail is this writer's until the commit.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return q.lastError().text();
    const QString at = store::codes::time(now);
    QSqlQuery add(db);
    // A row whose key is there already is skipped and still counts as success, so only real
    // failures stop the work.
    add.prepare(
        QStringLiteral("INSERT OR IGNORE INTO withheld (table_name, row_key, session_uid, withheld_utc) VALUES (?, ?, ?, ?)"));
    const auto insert = [&](const QString& table, const QString& key, const QString& uid) {
      add.addBindValue(table);
      add.addBindValue(key);
      add.addBindValue(uid);
      add.addBindValue(at);
      return add.exec();
    };
    QSqlQuery certificates(db);
    certificates.prepare(QStringLiteral("SELECT number FROM certificates WHERE session_uid = ?"));
    QString why;
    // The answer itself: empty texts, never NULL (which OR IGNORE would skip).
    bool ok = insert(QStringLiteral(""), QStringLiteral(""), currentUid);
    for (const QString& uid : keptBack) {
      if (!ok) break;
      ok = insert(QStringLiteral("sessions"), uid, uid);
      certificates.addBindValue(uid);
      ok = ok && certificates.exec();
      // The numbers are read to the end before the inserts start, so no open result runs alongside
      // the writes.
      QStringList numbers;
      while (ok && certificates.next()) numbers << certificates.value(0).toString();
      for (const QString& n : numbers) ok = ok && insert(QStringLiteral("certificates"), n, uid);
    }
    // Two queries can have failed; the insert's error is looked at first, and without one the
    // certificates query is the cause.
    if (!ok) why = add.lastError().isValid() ? add.lastError().text() : certificates.lastError().text();
    // The kept rows belong to their own sessions, the answer's row to the current one, so all of
    // these are sealed in the same transaction.
    QStringList linked = keptBack;
    linked << currentUid;
    for (const QString& uid : linked) {
      if (!ok) break;
      ok = store::chain::seal(db, uid, now, &why, false);
    }
    if (ok && q.exec(QStringLiteral("COMMIT"))) return QString();
    // Taken before the ROLLBACK, which runs on the same query and would replace its error.
    if (ok) why = q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    return why.isEmpty() ? QStringLiteral("the record refused the answer") : why;
  });
}

// The query that uses this must name the table "t". A certificate is withheld through its session
// or by its own number.
QString withheldCondition(const QString& table) {
  if (table == QLatin1String("record_chain") || table == QLatin1String("withheld")) return QString();
  const QString session = table == QLatin1String("sessions") ? QStringLiteral("t.uid") : QStringLiteral("t.session_uid");
  QString condition =
      QStringLiteral("EXISTS (SELECT 1 FROM withheld w WHERE w.table_name = 'sessions' AND w.row_key = %1)").arg(session);
  if (table == QLatin1String("certificates"))
    condition += QStringLiteral(" OR EXISTS (SELECT 1 FROM withheld w WHERE w.table_name = 'certificates' AND "
                                "w.row_key = t.number)");
  // The brackets matter: callers put NOT in front, which would otherwise bind to the first half of
  // the OR for certificates.
  return QStringLiteral("(%1)").arg(condition);
}

}  // namespace record::lab
