/*
 * Rewrites the local store's SQL by text pattern for the server and runs it there when the server
 * is older. ensureSchema() drives the rest: it reads the version, opens a transaction, takes the
 * lock, reads the version again, runs the rewritten statements of each missing version in rising
 * order, then remakes the views and sets the version row. The views come last because
 * viewStatements() reads their columns from the server's catalogue, which by then has the new
 * ones. The commit ends it, so a failed step leaves the old version standing.
 */
#include "record/lab/LabSchema.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "record/store/Schema.h"

namespace record::lab {

namespace {

// Held while a program upgrades the server, so two never do it at once.
constexpr qint64 kUpgradeLock = 0x766b72374b34;  // "vkr7K4"

// Joined to a local table's name for its table of revisions, as in sessions_rev; the plain name is
// left free for the view.
const QString kRev = QStringLiteral("_rev");

// "CREATE TABLE t (columns and constraints)" as a table of row versions.
QString revisionTable(const QString& name, const QString& body) {
  QStringList columns;
  QStringList key;
  static const QRegularExpression references(QStringLiteral("\\s+REFERENCES\\s+\\w+\\s*\\([^)]*\\)"));
  static const QRegularExpression tableKey(QStringLiteral("^PRIMARY KEY\\s*\\(([^)]*)\\)$"));
  // Splits at a comma with a line break, so commas inside a line, as in "PRIMARY KEY (a, b)", do
  // not cut it. The local schema has to keep one column or constraint to a line for this.
  for (QString part : body.split(QStringLiteral(",\n"))) {
    part = part.trimmed();
    if (part.isEmpty() || part.startsWith(QLatin1String("FOREIGN KEY"))) continue;
    if (const auto m = tableKey.match(part); m.hasMatch()) {
      key = m.captured(1).split(QLatin1Char(','));
      continue;
    }
    const QString column = part.section(QLatin1Char(' '), 0, 0);
    if (column == QLatin1String("sent_revision")) continue;
    part.remove(references);
    // Revisions of one row repeat the value, so it cannot stay unique by itself. The column
    // becomes the row's key instead, and is unique together with the revision.
    if (part.contains(QLatin1String(" UNIQUE"))) {
      part.remove(QStringLiteral(" UNIQUE"));
      key = {column};
    }
    if (part.contains(QLatin1String(" PRIMARY KEY"))) {
      part.remove(QStringLiteral(" PRIMARY KEY"));
      // The store's own number of a session is no row key: every revision
      // gets one, and the view shows the first.
      if (column != QLatin1String("id")) key = {column};
    }
    columns << QStringLiteral("  ") + part;
  }
  for (QString& k : key) k = k.trimmed();
  // "PRIMARY KEY (a, b)" ends as "PRIMARY KEY (a, b, revision)". The revision column has to be
  // among the local columns, as none is added here.
  columns << QStringLiteral("  PRIMARY KEY (%1, revision)").arg(key.join(QStringLiteral(", ")));
  return QStringLiteral("CREATE TABLE %1%2 (\n%3\n)").arg(name, kRev, columns.join(QStringLiteral(",\n")));
}

// One local statement as the server has it; "" when it has no place there.
QString serverStatement(const QString& local) {
  static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression index(QStringLiteral("^(CREATE (?:UNIQUE )?INDEX \\w+ ON )(\\w+)( .*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression alter(QStringLiteral("^ALTER TABLE (\\w+) (.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression references(QStringLiteral("\\s+REFERENCES\\s+\\w+\\s*\\([^)]*\\)"));
  const QString s = local.trimmed();
  if (auto m = create.match(s); m.hasMatch()) {
    // Holds the version itself and is updated in place, so it gets neither revisions nor a view.
    if (m.captured(1) == QLatin1String("schema_info")) return s;
    return revisionTable(m.captured(1), m.captured(2));
  }
  // What is unsent, and what the rig's chain has linked, is the rig's own
  // matter: the server keeps every revision and the links themselves.
  if (auto m = index.match(s); m.hasMatch() && (s.contains(QLatin1String("sent_revision")) ||
                                                s.contains(QLatin1String("chain_revision"))))
    return QString();
  if (s.startsWith(QLatin1String("ALTER TABLE")) && s.contains(QLatin1String(" chain_revision "))) return QString();
  // "CREATE INDEX i ON t (c)" becomes "CREATE INDEX i ON t_rev (c)": t is a view on the server,
  // and a plain view takes no index.
  if (auto m = index.match(s); m.hasMatch()) return m.captured(1) + m.captured(2) + kRev + m.captured(3);
  if (auto m = alter.match(s); m.hasMatch()) {
    return QStringLiteral("ALTER TABLE %1%2 %3").arg(m.captured(1), kRev, m.captured(2).remove(references));
  }
  return s;
}

// With the PostgreSQL driver the native code is the five-character SQLSTATE, which stays the same
// whatever language the server's messages are in.
QString sqlState(const QSqlError& e) { return e.nativeErrorCode(); }

// The version row; 0 when there is no schema at all, -1 on an error.
int serverVersion(QSqlDatabase& db, QSqlError* error) {
  QSqlQuery q(db);
  // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failed
  // statement would spoil the transaction ensureSchema() may have open.
  if (!q.exec(QStringLiteral("SELECT to_regclass('schema_info') IS NOT NULL")) || !q.next()) {
    *error = q.lastError();
    return -1;
  }
  if (!q.value(0).toBool()) return 0;
  if (!q.exec(QStringLiteral("SELECT version FROM schema_info")) || !q.next()) {
    *error = q.lastError();
    return -1;
  }
  return q.value(0).toInt();
}

// Stops at the first statement that fails and leaves the rollback to the caller.
bool runAll(QSqlDatabase& db, const QStringList& statements, QSqlError* error) {
  QSqlQuery q(db);
  for (const QString& s : statements) {
    if (!q.exec(s)) {
      *error = q.lastError();
      return false;
    }
  }
  return true;
}

SchemaCheck failed(SchemaCheck c, const QSqlError& e) {
  // 42501 is PostgreSQL's "insufficient privilege": the login may not change the schema, which the
  // caller can tell from other failures.
  c.result = sqlState(e) == QLatin1String("42501") ? SchemaCheck::Result::NotAllowed : SchemaCheck::Result::Failed;
  c.error = e.text();
  return c;
}

}  // namespace

QStringList keyColumns(const QString& table) { return store::schema::keyColumns(table); }

QStringList upgradeStatements(int version) {
  QStringList out;
  for (const QString& s : store::schema::upgradeStatements(version, store::schema::Dialect::PostgreSQL)) {
    if (const QString t = serverStatement(s); !t.isEmpty()) out << t;
  }
  return out;
}

QStringList viewStatements(QSqlDatabase& db, QString* error) {
  QStringList out;
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT column_name FROM information_schema.columns "
                     "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
  for (const QString& t : store::schema::tables()) {
    q.addBindValue(t + kRev);
    if (!q.exec()) {
      *error = q.lastError().text();
      return {};
    }
    QStringList columns;
    while (q.next()) columns << q.value(0).toString();
    if (columns.isEmpty()) continue;  // not at this version
    const QString key = keyColumns(t).join(QStringLiteral(", "));
    // DISTINCT ON keeps the first row of each key, and the descending revision makes that the
    // latest one. Its columns have to lead the ORDER BY, so the key stands in both places.
    const QString latest =
        QStringLiteral("SELECT DISTINCT ON (%1) * FROM %2%3 ORDER BY %1, revision DESC").arg(key, t, kRev);
    // Dropped and made again, as a view's * is fixed when it is created and would not show columns
    // added to the table later.
    out << QStringLiteral("DROP VIEW IF EXISTS %1").arg(t);
    // Revisions 1 and 2 of a session stored with ids 7 and 12 show as revision 2's values with id
    // 7, so the number stays the same as revisions are added. The id is taken out of the column
    // list because first.id already supplies it.
    if (t == QLatin1String("sessions")) {
      columns.removeAll(QStringLiteral("id"));
      for (QString& c : columns) c.prepend(QStringLiteral("latest."));
      out << QStringLiteral(
                 "CREATE VIEW sessions AS SELECT first.id, %1 FROM (%2) latest "
                 "JOIN (SELECT uid, min(id) AS id FROM sessions_rev GROUP BY uid) first ON first.uid = latest.uid")
                 .arg(columns.join(QStringLiteral(", ")), latest);
    } else {
      out << QStringLiteral("CREATE VIEW %1 AS %2").arg(t, latest);
    }
  }
  return out;
}

SchemaCheck ensureSchema(QSqlDatabase& db) {
  SchemaCheck c;
  QSqlError e;
  // Read without the lock first, so that a server already at this version costs no transaction and
  // no waiting.
  c.found = serverVersion(db, &e);
  if (c.found < 0) return failed(c, e);
  if (c.found == store::schema::kCurrentVersion) return c.result = SchemaCheck::Result::Ready, c;
  if (c.found > store::schema::kCurrentVersion) return c.result = SchemaCheck::Result::TooNew, c;
  if (!db.transaction()) return failed(c, db.lastError());
  QSqlQuery lock(db);
  // This kind of lock belongs to the transaction: commit or rollback releases it, so no path below
  // has to unlock.
  lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
  lock.addBindValue(kUpgradeLock);
  if (!lock.exec()) return db.rollback(), failed(c, lock.lastError());
  QSqlQuery quiet(db);
  quiet.exec(QStringLiteral("SET LOCAL client_min_messages = warning"));  // no notice for each view made afresh
  // Another program may have upgraded it while this one waited.
  const int now = serverVersion(db, &e);
  bool ok = now >= 0;
  // With the server at 2 and this program at 4, runs the statements of 3 and then 4; with no
  // schema (0) it begins at 1.
  for (int v = now + 1; ok && v <= store::schema::kCurrentVersion; ++v) ok = runAll(db, upgradeStatements(v), &e);
  if (ok && now < store::schema::kCurrentVersion) {
    QString viewError;
    const QStringList views = viewStatements(db, &viewError);
    QSqlQuery version(db);
    version.prepare(QStringLiteral("UPDATE schema_info SET version = ?"));
    version.addBindValue(store::schema::kCurrentVersion);
    ok = viewError.isEmpty() && runAll(db, views, &e) && version.exec();
    // Takes the version query's error only when it has one, so that an error runAll() left in e is
    // not overwritten.
    if (!version.lastError().text().trimmed().isEmpty()) e = version.lastError();
  }
  if (!ok || !db.commit()) {
    if (ok) e = db.lastError();
    db.rollback();
    return failed(c, e);
  }
  // Ready here means that another program finished the upgrade during the wait; c.found still
  // holds the version seen before it.
  c.result = now == store::schema::kCurrentVersion ? SchemaCheck::Result::Ready : SchemaCheck::Result::Upgraded;
  return c;
}

}  // namespace record::lab
