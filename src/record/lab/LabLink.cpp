/*
 * Sends the rows of the local SQLite record that the lab's PostgreSQL server lacks, and reads
 * session history back. Each table goes in batches: read locally, inserted in one server
 * transaction, then marked locally with the revision sent, so an interruption leads to a repeat
 * and not to a loss. Rows refused for their own content are noted in lab_refused and passed over
 * until their revision changes. Both connections are opened when first needed and kept; failures
 * are left in problem_, and an error of the server or the line also closes the server connection.
 */
#include "record/lab/LabLink.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QDateTime>
#include <QVariant>

#include <libpq-fe.h>

#include "record/lab/EarlierSessions.h"
#include "record/lab/LabSchema.h"
#include "record/store/LogFile.h"
#include "record/store/Schema.h"

namespace record::lab {

namespace {

// The socket of an open QPSQL connection; -1 when it has none.
int socketOf(const QSqlDatabase& db) {
  // The driver hands out its native handle as a QVariant, and the type name is checked before the
  // cast because another driver would hold another type.
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  // Qt names the type by libpq's struct.
  if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
    return -1;
  // constData() points at the stored pointer, not at the connection, hence the double pointer.
  PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
  return conn ? PQsocket(conn) : -1;
}

}  // namespace


namespace {

// A full batch is also the sign that more may follow: 450 waiting rows go as 200, 200 and 50.
constexpr int kBatch = 200;  // rows in one server transaction

// Connection names are shared by the whole process, so the random part lets several links exist
// side by side.
QString uniqueName(const char* what) {
  return QStringLiteral("lab-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

QString oneLine(QString text) { return text.simplified(); }

// Judges a failed connect by the words of its message. The missing database is tested first; a
// missing role has no 'database "' in its text and falls to the refused logins by 'role "'.
LabProblem::Kind loginKind(const QString& text) {
  static const char* const refused[] = {"password authentication failed", "no password supplied",
                                        "authentication failed",          "role \"",
                                        "permission denied for database", "pg_hba.conf"};
  if (text.contains(QLatin1String("database \"")) && text.contains(QLatin1String("does not exist")))
    return LabProblem::Kind::NoDatabase;
  for (const char* r : refused) {
    if (text.contains(QLatin1String(r))) return LabProblem::Kind::LoginRefused;
  }
  return LabProblem::Kind::Unreachable;
}

// Errors that are the row's own: the server cannot hold what it holds (a
// value it cannot store, too long, a key it holds otherwise). Any other
// error is the server's or the connection's, and every row waits for it.
bool rowsOwnError(const QSqlError& e) {
  // SQLSTATE classes: 22 is bad data, 23 a broken constraint, 54 a limit exceeded; 42804 is a
  // datatype mismatch.
  const QString code = e.nativeErrorCode();
  return code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23")) ||
         code.startsWith(QLatin1String("54")) || code == QLatin1String("42804");
}

// A value as the server can hold it (see LabLink.h).
QVariant forServer(const QVariant& v) {
  if (v.typeId() != QMetaType::QString) return v;
  QString text = v.toString();
  // PostgreSQL text cannot hold a NUL character. Each one becomes the visible symbol U+2400, so
  // the length stays the same and the rest of the text is kept.
  if (!text.contains(QChar(0))) return v;
  text.replace(QChar(0), QChar(0x2400));
  return text;
}

const QString kRefused = QStringLiteral("lab_refused");
const QString kWithheld = QStringLiteral("withheld");

// A row's key in one text, as lab_refused keeps it: "uid", "number" or
// "session_uid/seq", of the table named `alias` in the query.
QString keyExpression(const QString& table, const QString& alias) {
  QStringList parts;
  for (const QString& k : lab::keyColumns(table)) parts << alias + QLatin1Char('.') + k;
  return parts.join(QStringLiteral(" || '/' || "));
}

// Must give the same text as keyExpression does in SQL: setRowsAside stores this one, and
// setAsideCondition compares with the other. For key columns session_uid and seq both yield
// "abc/7".
QString rowKey(const QString& table, const QStringList& columns, const QVariantList& row) {
  QStringList parts;
  for (const QString& k : lab::keyColumns(table)) parts << row[columns.indexOf(k)].toString();
  return parts.join(QLatin1Char('/'));
}

// The condition that a row of `table` (as "t") is set aside at its revision.
QString setAsideCondition(const QString& table) {
  // The revision is part of the match, so only the refused state of a row is held back. Once the
  // row changes and its revision rises, it no longer matches and is tried again.
  return QStringLiteral("EXISTS (SELECT 1 FROM %1 f WHERE f.table_name = '%2' AND f.row_key = %3 AND "
                        "f.revision = t.revision)")
      .arg(kRefused, table, keyExpression(table, QStringLiteral("t")));
}

// NULL stays empty instead of becoming an invalid time, as for a session that has not ended.
std::optional<QDateTime> utc(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
}

}  // namespace

// Opens nothing; the names are fixed here and the connections are made by openLocal and
// connectLab.
LabLink::LabLink(const QString& localPath, const LabTarget& target, std::shared_ptr<LineCutter> cutter)
    : localPath_(localPath),
      target_(target),
      local_(uniqueName("local")),
      lab_(uniqueName("server")),
      cutter_(std::move(cutter)) {}

LabLink::~LabLink() {
  for (const QString& name : {local_, lab_}) {
    if (!QSqlDatabase::contains(name)) continue;
    // The handle is a temporary that is gone at the end of this statement, as removeDatabase
    // needs. The `false` keeps a closed connection from being opened just to close it.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
  }
}

// Puts the failure into problem_ as a sentence for the operator. The closing words about sending
// later fit every kind but Refused, which therefore sets its own text and returns early.
void LabLink::fail(LabProblem::Kind kind, const QString& detail) {
  const QString where = target_.display();
  const QString after = QStringLiteral(
      " The record is kept on this computer; its rows are sent to the lab database "
      "when it can be reached.");
  QString text;
  switch (kind) {
    case LabProblem::Kind::LoginRefused:
      text = QStringLiteral(
                 "The lab database %1 refused the login (%2). Check the role and its password in "
                 "~/.pgpass (or the file PGPASSFILE names).")
                 .arg(where, detail);
      break;
    case LabProblem::Kind::NoDatabase:
      text = QStringLiteral("The lab database %1 does not exist on its server (%2).").arg(where, detail);
      break;
    case LabProblem::Kind::SchemaMissing:
      text = QStringLiteral(
                 "The lab database %1 lacks the record's tables of version %2, and this login may not "
                 "make them (%3). Start the program once with the database's owner in the URI.")
                 .arg(where)
                 .arg(store::schema::kCurrentVersion)
                 .arg(detail);
      break;
    case LabProblem::Kind::SchemaTooNew:
      text = QStringLiteral("The lab database %1 was made by a newer version of this program; nothing is sent to it.")
                 .arg(where);
      break;
    case LabProblem::Kind::LocalStore:
      text = QStringLiteral("The local record cannot be read to send it to the lab database (%1).").arg(detail);
      break;
    case LabProblem::Kind::Refused:
      problem_ = {kind, QStringLiteral("The lab database %1 refused a row (%2). The row stays on this computer "
                                       "until it is put right; the others are sent.")
                            .arg(where, detail)};
      return;
    case LabProblem::Kind::ServerError:
      text = QStringLiteral("The lab database %1 answered with an error (%2).").arg(where, detail);
      break;
    case LabProblem::Kind::Unreachable:
    case LabProblem::Kind::None:
      text = QStringLiteral("The lab database %1 cannot be reached (%2).").arg(where, detail);
      break;
  }
  problem_ = {kind, text + after};
}

void LabLink::failFromLab(const QSqlError& error) {
  const QString text = oneLine(error.text());
  const QString code = error.nativeErrorCode();
  // "Cannot be reached" only when the server is not there to answer: no
  // SQLSTATE (libpq's own: the connection broke), a connection failure, or
  // the server shutting down.
  const bool gone = code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"));
  // Permission is tested first, because its message can also be recognised without a code, and no
  // code would otherwise count as unreachable. "57P" takes in a shutdown such as 57P01 but not a
  // cancelled query, 57014, which is a server error.
  fail(code == QLatin1String("42501") || text.contains(QLatin1String("permission denied")) ? LabProblem::Kind::Refused
       : gone                                                                                ? LabProblem::Kind::Unreachable
                                                                                             : LabProblem::Kind::ServerError,
       text);
  // Whatever it was, the next try starts from a fresh connection.
  dropLab();
}

void LabLink::dropLab() {
  // A new connection has to have its schema checked again, as the server may have changed
  // meanwhile.
  schemaChecked_ = false;
  // Once a socket is closed the system may give its number to another file or connection, so the
  // cutter must have let go of it by then.
  if (cutter_) cutter_->set(-1);  // before the socket closes
  if (QSqlDatabase::contains(lab_)) QSqlDatabase::database(lab_, false).close();
}

bool LabLink::openLocal() {
  if (QSqlDatabase::contains(local_) && QSqlDatabase::database(local_, false).isOpen()) return true;
  // SQLite creates a missing file when it opens it; without this check an empty record would
  // appear and the real cause would be hidden.
  if (!QFile::exists(localPath_)) {
    fail(LabProblem::Kind::LocalStore, QStringLiteral("no file ") + localPath_);
    return false;
  }
  QSqlDatabase db = QSqlDatabase::contains(local_) ? QSqlDatabase::database(local_, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), local_);
  db.setDatabaseName(localPath_);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db.open()) {
    fail(LabProblem::Kind::LocalStore, oneLine(db.lastError().text()));
    return false;
  }
  return true;
}

bool LabLink::connectLab() {
  QSqlDatabase db = QSqlDatabase::contains(lab_) ? QSqlDatabase::database(lab_, false)
                                                 : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), lab_);
  // The quick way for repeated calls: both an open connection and a passed schema check are
  // needed.
  if (db.isOpen() && schemaChecked_) return true;
  if (!db.isOpen()) {
    target_.applyTo(db);
    if (!db.open()) {
      const QString text = oneLine(db.lastError().text());
      fail(loginKind(text), text);
      return false;
    }
    // Handed over before the schema check, so the cutter already has the socket while those
    // statements run.
    if (cutter_) cutter_->set(socketOf(db));
  }
  const lab::SchemaCheck check = lab::ensureSchema(db);
  switch (check.result) {
    case lab::SchemaCheck::Result::Ready:
    case lab::SchemaCheck::Result::Upgraded:
      schemaChecked_ = true;
      return true;
    case lab::SchemaCheck::Result::NotAllowed:
      fail(LabProblem::Kind::SchemaMissing, oneLine(check.error));
      break;
    case lab::SchemaCheck::Result::TooNew:
      fail(LabProblem::Kind::SchemaTooNew, QString());
      break;
    case lab::SchemaCheck::Result::Failed:
      fail(LabProblem::Kind::Unreachable, oneLine(check.error));
      break;
  }
  // A connection whose schema did not pass is not kept, so the next attempt logs in and checks
  // anew. problem_ stays as set above.
  dropLab();
  return false;
}

// Counts the rows with a revision the server has not confirmed: those set aside when `aside` is
// true, the others when it is false. Withheld rows are in neither count. Gives -1 with problem_
// set when the record cannot be read.
int LabLink::countUnsent(bool aside) {
  if (!openLocal()) return -1;
  QSqlDatabase db = QSqlDatabase::database(local_, false);
  const QStringList present = db.tables();
  // The table exists only after a first refusal, and a query that names it without that would
  // fail.
  const bool anyAside = present.contains(kRefused);
  if (aside && !anyAside) return 0;
  int total = 0;
  QSqlQuery q(db);
  for (const QString& t : store::schema::tables()) {
    // A local file may lack some tables of the current version; there is nothing to count in
    // those.
    if (!present.contains(t)) continue;
    QString sql = QStringLiteral("SELECT count(*) FROM %1 t WHERE sent_revision < revision").arg(t);
    if (anyAside) sql += (aside ? QStringLiteral(" AND ") : QStringLiteral(" AND NOT ")) + setAsideCondition(t);
    // The condition names the `withheld` table, so it is added only when the file has one.
    if (const QString withheld = withheldCondition(t); present.contains(kWithheld) && !withheld.isEmpty())
      sql += QStringLiteral(" AND NOT ") + withheld;
    if (!q.exec(sql) || !q.next()) {
      fail(LabProblem::Kind::LocalStore, oneLine(q.lastError().text()));
      return -1;
    }
    total += q.value(0).toInt();
  }
  return total;
}

int LabLink::waiting() { return countUnsent(false); }

int LabLink::setAside() { return countUnsent(true); }

QString LabLink::setAsideReason() {
  if (!openLocal()) return QString();
  QSqlDatabase db = QSqlDatabase::database(local_, false);
  if (!db.tables().contains(kRefused)) return QString();
  QSqlQuery q(db);
  // The rowid decides between refusals noted in the same millisecond, so the one inserted last is
  // shown.
  if (!q.exec(QStringLiteral("SELECT table_name, row_key, reason FROM %1 ORDER BY refused_utc DESC, rowid DESC LIMIT 1")
                  .arg(kRefused)) ||
      !q.next())
    return QString();
  return QStringLiteral("%1 %2: %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
}

// Called when there is a refusal to note, which is why the other methods look for the table before
// they name it.
bool LabLink::ensureRefusedTable() {
  QSqlQuery q(QSqlDatabase::database(local_, false));
  // The lab link's own bookkeeping in the local file; never sent.
  if (q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                            "  table_name TEXT NOT NULL,\n"
                            "  row_key TEXT NOT NULL,\n"
                            "  revision INTEGER NOT NULL,\n"
                            "  reason TEXT NOT NULL,\n"
                            "  refused_utc TEXT NOT NULL,\n"
                            "  PRIMARY KEY (table_name, row_key, revision)\n)")
                 .arg(kRefused)))
    return true;
  fail(LabProblem::Kind::LocalStore, oneLine(q.lastError().text()));
  return false;
}

bool LabLink::setRowsAside(const QString& table, const QStringList& columns,
                           const std::vector<std::pair<QVariantList, QString>>& refused) {
  if (refused.empty()) return true;
  if (!ensureRefusedTable()) return false;
  QSqlDatabase local = QSqlDatabase::database(local_, false);
  // The revision kept is the one in the row that was offered, not the one the record holds by now,
  // so a change made meanwhile is still sent.
  const qsizetype revisionAt = columns.indexOf(QStringLiteral("revision"));
  QSqlQuery q(local);
  // The same row refused again at the same revision replaces its entry, with the newer reason and
  // time.
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (table_name, row_key, revision, reason, refused_utc) "
                           "VALUES (?, ?, ?, ?, ?)")
                .arg(kRefused));
  // The refusals of one batch are noted together or not at all; after a failure here the rows
  // still count as waiting.
  local.transaction();
  for (const auto& [row, reason] : refused) {
    q.addBindValue(table);
    q.addBindValue(rowKey(table, columns, row));
    q.addBindValue(row[revisionAt]);
    q.addBindValue(reason);
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!q.exec()) {
      local.rollback();
      fail(LabProblem::Kind::LocalStore, oneLine(q.lastError().text()));
      return false;
    }
  }
  if (local.commit()) return true;
  fail(LabProblem::Kind::LocalStore, oneLine(local.lastError().text()));
  local.rollback();
  return false;
}

// This connection's log taken away (record/store/LogFile.h): what it holds goes
// into the main file before a new connection makes a new log, so that no
// write goes into the deleted one.
void LabLink::keepLocalLog() {
  // The first call only remembers which log file belongs to the connection; later calls compare
  // against it.
  if (!localLog_.known) {
    localLog_ = store::logFileOf(localPath_);
    return;
  }
  if (!store::logLost(localPath_, localLog_)) return;
  QSqlDatabase db = QSqlDatabase::database(local_, false);
  if (!store::checkpointAll(db, nullptr)) return;  // tried again at the next send
  // Closed on purpose: the next openLocal makes the new connection, and the cleared localLog_ lets
  // the next call remember its log.
  db.close();
  localLog_ = {};
}

// Sends until no table has a waiting row left, or stops at the first failure. `sent` is filled in
// both cases, as batches finished before a failure are on the server and marked.
bool LabLink::sendWaiting(int* sent) {
  int count = 0;
  if (sent) *sent = 0;
  if (openLocal()) keepLocalLog();
  // openLocal is asked a second time because keepLocalLog may have closed the connection.
  if (!openLocal() || !connectLab()) return false;
  const QStringList present = QSqlDatabase::database(local_, false).tables();
  for (const QString& t : store::schema::tables()) {
    if (!present.contains(t)) continue;
    bool more = true;
    // Each round sends one batch; rows marked or set aside by it no longer match the next query,
    // so the loop comes to an end.
    while (more) {
      if (!sendTable(t, &count, &more)) {
        if (sent) *sent = count;
        return false;
      }
      if (progress_) progress_();
    }
  }
  if (sent) *sent = count;
  // Cleared only after every table went through. Rows set aside do not make the send fail;
  // setAside() and setAsideReason() tell of them.
  problem_ = {};
  return true;
}

// Sends one batch of a table in three steps: read it, insert it on the server, mark it locally.
// The local marks come last, so a row is never marked before the server has committed it.
bool LabLink::sendTable(const QString& table, int* sent, bool* more) {
  QSqlDatabase local = QSqlDatabase::database(local_, false);
  // The columns are taken from the local table itself, and the same list then orders the SELECT,
  // the INSERT and the lookups by name in each row.
  const QSqlRecord fields = local.record(table);
  QStringList columns;
  for (int i = 0; i < fields.count(); ++i) columns << fields.fieldName(i);
  // Tells what has reached the server and has a meaning in the local file only.
  columns.removeAll(QStringLiteral("sent_revision"));
  columns.removeAll(QStringLiteral("chain_revision"));  // the rig's own bookkeeping
  if (table == QLatin1String("sessions")) columns.removeAll(QStringLiteral("id"));  // the server gives its own
  const QStringList key = lab::keyColumns(table);
  const qsizetype revisionAt = columns.indexOf(QStringLiteral("revision"));

  // Read the batch, and leave SQLite before the server is waited for.
  std::vector<QVariantList> rows;
  {
    QSqlQuery q(local);
    const QStringList present = local.tables();
    QString aside = present.contains(kRefused) ? QStringLiteral(" AND NOT ") + setAsideCondition(table) : QString();
    // What the rig keeps back never goes; the chain's links of it do.
    if (const QString withheld = withheldCondition(table); present.contains(kWithheld) && !withheld.isEmpty())
      aside += QStringLiteral(" AND NOT ") + withheld;
    // New and changed rows are found by the same test. A row at revision 3 with sent_revision 1
    // goes once, as revision 3; the row holds its current state only, so revision 2 is not sent.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 t WHERE sent_revision < revision%3 ORDER BY rowid LIMIT %4")
                    .arg(columns.join(QStringLiteral(", ")), table, aside)
                    .arg(kBatch))) {
      fail(LabProblem::Kind::LocalStore, oneLine(q.lastError().text()));
      return false;
    }
    while (q.next()) {
      QVariantList row;
      for (int i = 0; i < columns.size(); ++i) row << q.value(i);
      rows.push_back(row);
    }
  }
  *more = int(rows.size()) == kBatch;
  // Also the normal end after an exact multiple of the batch size: after 200 rows `more` is true,
  // and the next call finds nothing and clears it.
  if (rows.empty()) return true;

  // The whole batch in one go; when a row of it is refused, the batch again
  // row by row, each in a savepoint of its own, so the others still go.
  std::vector<QVariantList> stored;
  std::vector<std::pair<QVariantList, QString>> refused;
  QStringList clashes;
  bool rowRefused = false;
  if (!sendRows(table, columns, rows, false, &stored, &refused, &clashes, &rowRefused)) {
    // Not a row's own error: the cause is in problem_ already, and trying row by row would not
    // help.
    if (!rowRefused) return false;
    // The first attempt was rolled back, so rows it had listed as stored are not on the server and
    // must not be marked.
    stored.clear();
    refused.clear();
    clashes.clear();
    if (!sendRows(table, columns, rows, true, &stored, &refused, &clashes, &rowRefused)) return false;
  }

  // The server has them: mark each with the revision that was sent.
  QStringList where;
  for (const QString& k : key) where << k + QStringLiteral(" = ?");
  QSqlQuery mark(local);
  // Sets the revision that was sent, not the current one: if the row moved from 3 to 4 on the way,
  // it is marked 3 and stays waiting for 4. The last condition keeps a mark from going backwards.
  mark.prepare(QStringLiteral("UPDATE %1 SET sent_revision = ? WHERE %2 AND sent_revision < ?")
                   .arg(table, where.join(QStringLiteral(" AND "))));
  local.transaction();
  for (const QVariantList& row : stored) {
    int at = 0;
    // The order follows the statement's question marks: the new value, the key columns, then the
    // bound of the last condition.
    mark.bindValue(at++, row[revisionAt]);
    for (const QString& k : key) mark.bindValue(at++, row[columns.indexOf(k)]);
    mark.bindValue(at++, row[revisionAt]);
    if (!mark.exec()) {
      local.rollback();
      fail(LabProblem::Kind::LocalStore, oneLine(mark.lastError().text()));
      return false;
    }
  }
  // If the marks are lost after the server's commit, the batch is sent again, and the server's ON
  // CONFLICT DO NOTHING takes the repeat without a second copy.
  if (!local.commit()) {
    fail(LabProblem::Kind::LocalStore, oneLine(local.lastError().text()));
    local.rollback();
    return false;
  }
  *sent += int(stored.size());
  // Comes after the marks, so a failure here does not undo what is known of the rows that were
  // stored.
  if (!setRowsAside(table, columns, refused)) return false;
  // Clashing rows are neither marked nor set aside, so the next batch would pick them again.
  // Returning false ends the loop in sendWaiting instead.
  if (!clashes.isEmpty()) {
    fail(LabProblem::Kind::Refused,
         QStringLiteral("certificate number %1 is held by another session").arg(clashes.join(QStringLiteral(", "))));
    *more = false;
    return false;
  }
  return true;
}

// One server transaction. False on any failure, with the transaction
// rolled back: *rowRefused says that it was a row's own error met outside
// rowByRow (the caller tries again row by row); otherwise problem() says
// why. In rowByRow, a row's own error sets that row aside in *refused.
bool LabLink::sendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                       bool rowByRow, std::vector<QVariantList>* stored,
                       std::vector<std::pair<QVariantList, QString>>* refused, QStringList* clashes,
                       bool* rowRefused) {
  *rowRefused = false;
  QSqlDatabase lab = QSqlDatabase::database(lab_, false);
  // The rollback has to come before failFromLab, which closes the connection.
  const auto failed = [&](const QSqlError& e) {
    lab.rollback();
    failFromLab(e);
    return false;
  };
  if (!lab.transaction()) return failFromLab(lab.lastError()), false;
  QSqlQuery insert(lab);
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // A revision that is there already is left as it is and raises no error, so sending a batch
  // twice does no harm.
  if (!insert.prepare(QStringLiteral("INSERT INTO %1_rev (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                          .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
    return failed(insert.lastError());
  // A certificate number that another rig's session holds already: that
  // row stays unsent, and the operator is told.
  const bool certificates = table == QLatin1String("certificates");
  const qsizetype revisionAt = columns.indexOf(QStringLiteral("revision"));
  QSqlQuery holder(lab);
  if (certificates)
    holder.prepare(QStringLiteral("SELECT session_uid FROM certificates_rev WHERE number = ? AND revision = ?"));
  QSqlQuery savepoint(lab);
  for (const QVariantList& row : rows) {
    // After an error PostgreSQL refuses every further statement of the transaction; going back to
    // a savepoint lets the remaining rows continue.
    if (rowByRow && !savepoint.exec(QStringLiteral("SAVEPOINT lab_row"))) return failed(savepoint.lastError());
    for (int i = 0; i < row.size(); ++i) insert.bindValue(i, forServer(row[i]));
    if (!insert.exec()) {
      const QSqlError e = insert.lastError();
      // Anything else concerns the server or the connection, so the whole batch is given up and no
      // row is blamed.
      if (!rowsOwnError(e)) return failed(e);
      if (!rowByRow) {
        // Rolled back without failFromLab: the connection stays open for the second attempt, row
        // by row, and no problem is reported.
        lab.rollback();
        *rowRefused = true;
        return false;
      }
      // Undoes this row alone; the rows inserted before it in the transaction are kept.
      if (!savepoint.exec(QStringLiteral("ROLLBACK TO SAVEPOINT lab_row"))) return failed(savepoint.lastError());
      refused->push_back({row, oneLine(e.databaseText().isEmpty() ? e.text() : e.databaseText())});
      continue;
    }
    // Released after each good row, so that savepoints do not pile up over the batch.
    if (rowByRow && !savepoint.exec(QStringLiteral("RELEASE SAVEPOINT lab_row"))) return failed(savepoint.lastError());
    // No row inserted means that this number and revision exist already. If the same session holds
    // them it is a repeat and counts as stored; if another does, it is a clash.
    if (certificates && insert.numRowsAffected() == 0) {
      holder.bindValue(0, row[columns.indexOf(QStringLiteral("number"))]);
      holder.bindValue(1, row[revisionAt]);
      if (!holder.exec() || !holder.next()) return failed(holder.lastError());
      if (holder.value(0) != row[columns.indexOf(QStringLiteral("session_uid"))]) {
        *clashes << row[columns.indexOf(QStringLiteral("number"))].toString();
        continue;
      }
    }
    // Holds the rows newly inserted and those the server had before, since both may be marked as
    // sent.
    stored->push_back(row);
  }
  // Until this succeeds the rows in `stored` are only provisional; on failure the caller returns
  // without marking them.
  if (!lab.commit()) return failed(lab.lastError());
  return true;
}

// Reads from the server, not from the local file. An empty list means that it holds no session for
// this serial; nullopt means that it could not be asked, with the reason in problem_.
std::optional<std::vector<store::SessionSummary>> LabLink::history(const QString& serial) {
  if (!connectLab()) return std::nullopt;
  QSqlQuery q(QSqlDatabase::database(lab_, false));
  // The inner count takes each row_index once, so a point accepted in two runs counts as one.
  // Sessions come newest first, and the uid settles the order of equal start times.
  q.prepare(QStringLiteral(
      "SELECT s.id, s.uid, s.started_utc, s.ended_utc, s.serial, s.tag, s.technician, s.host, s.interrupted, "
      "(SELECT count(DISTINCT r.row_index) FROM match_runs r WHERE r.session_uid = s.uid AND r.result = 'accepted') "
      "FROM sessions s WHERE s.serial = ? ORDER BY s.started_utc DESC, s.uid"));
  q.addBindValue(serial);
  if (!q.exec()) {
    failFromLab(q.lastError());
    return std::nullopt;
  }
  std::vector<store::SessionSummary> out;
  while (q.next()) out.push_back(store::schema::summaryFromRow(q, utc));
  return out;
}

}  // namespace record::lab
