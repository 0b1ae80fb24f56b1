/*
 * Copies the rows of the local SQLite record to a PostgreSQL lab database and reads a serial's
 * sessions back from there. A row waits while its sent_revision is below its revision. sendWaiting
 * opens both connections and calls sendTable batch by batch; that commits on the server first and
 * marks the rows locally afterwards, so an interruption between the two leads to a repeat and not
 * to a loss. Failures end up in problem_ through fail, or through failFromLab, which also closes
 * the server connection.
 */
#include "record/LabLink.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include "record/LabSchema.h"
#include "record/Schema.h"

namespace record {

namespace {

constexpr int kBatch = 200;  // rows in one server transaction

// Qt keeps connection names for the whole process, and adding a name again replaces the connection
// that had it. The UUID keeps two links from taking each other's.
QString uniqueName(const char* what) {
  return QStringLiteral("lab-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

// Driver messages can span several lines; line breaks and runs of blanks become single spaces, so
// that the text fits inside a sentence.
QString oneLine(QString text) { return text.simplified(); }

// Sorts a failed login by the wording of the error. 'role "rig" does not exist' is a refused
// login, while 'database "lab" does not exist' is a missing database; text that matches nothing
// counts as unreachable.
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

// Reads a time column for schema::summaryFromRow; NULL becomes nullopt.
std::optional<QDateTime> utc(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
}

}  // namespace

// Only chooses the names. The connections are added on first use, and Qt ties each to the thread
// that adds it, so the link's methods belong on one thread.
LabLink::LabLink(const QString& localPath, const LabTarget& target)
    : localPath_(localPath), target_(target), local_(uniqueName("local")), lab_(uniqueName("server")) {}

LabLink::~LabLink() {
  for (const QString& name : {local_, lab_}) {
    if (!QSqlDatabase::contains(name)) continue;
    // The handle is a temporary that is gone by the next statement: removeDatabase wants no
    // QSqlDatabase of that name still in use.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
  }
}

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
                 .arg(schema::kCurrentVersion)
                 .arg(detail);
      break;
    case LabProblem::Kind::SchemaTooNew:
      text = QStringLiteral("The lab database %1 was made by a newer version of this program; nothing is sent to it.")
                 .arg(where);
      break;
    case LabProblem::Kind::LocalStore:
      text = QStringLiteral("The local record cannot be read to send it to the lab database (%1).").arg(detail);
      break;
    // Returns before the common ending is added: here the server was reached, so the promise to
    // send the rows once it can be reached does not fit.
    case LabProblem::Kind::Refused:
      problem_ = {kind, QStringLiteral("The lab database %1 refused a row (%2). The row stays on this computer "
                                       "until it is put right; the others are sent.")
                            .arg(where, detail)};
      return;
    case LabProblem::Kind::Unreachable:
    case LabProblem::Kind::None:
      text = QStringLiteral("The lab database %1 cannot be reached (%2).").arg(where, detail);
      break;
  }
  problem_ = {kind, text + after};
}

// For errors on a connection that had been opened; connectLab reports login and schema errors
// through fail itself. A missing right becomes Refused, anything else Unreachable.
void LabLink::failFromLab(const QString& what) {
  const QString text = oneLine(what);
  fail(text.contains(QLatin1String("permission denied")) ? LabProblem::Kind::Refused : LabProblem::Kind::Unreachable,
       text);
  // Whatever it was, the next try starts from a fresh connection.
  dropLab();
}

// Closes the connection but keeps its name registered, so connectLab can open it again. The schema
// check is forgotten with it, because the database may have changed by the next login.
void LabLink::dropLab() {
  schemaChecked_ = false;
  if (QSqlDatabase::contains(lab_)) QSqlDatabase::database(lab_, false).close();
}

bool LabLink::openLocal() {
  if (QSqlDatabase::contains(local_) && QSqlDatabase::database(local_, false).isOpen()) return true;
  // SQLite creates a missing file when it opens one, and an empty database would then stand in for
  // the record.
  if (!QFile::exists(localPath_)) {
    fail(LabProblem::Kind::LocalStore, QStringLiteral("no file ") + localPath_);
    return false;
  }
  QSqlDatabase db = QSqlDatabase::contains(local_) ? QSqlDatabase::database(local_, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), local_);
  db.setDatabaseName(localPath_);
  // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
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
  // An open connection is reused without a new check only once its schema has passed.
  if (db.isOpen() && schemaChecked_) return true;
  if (!db.isOpen()) {
    target_.applyTo(db);
    if (!db.open()) {
      const QString text = oneLine(db.lastError().text());
      fail(loginKind(text), text);
      return false;
    }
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
  // Closed after a failed check, so that the next try logs in and checks the schema afresh.
  dropLab();
  return false;
}

// Counts the unsent rows over all tables. -1 means that the local record could not be read, with
// the reason in problem_; 0 means that nothing waits.
int LabLink::waiting() {
  if (!openLocal()) return -1;
  QSqlDatabase db = QSqlDatabase::database(local_, false);
  const QStringList present = db.tables();
  int total = 0;
  QSqlQuery q(db);
  for (const QString& t : schema::tables()) {
    // A table that the local file does not have is passed over, as counting it would fail.
    if (!present.contains(t)) continue;
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE sent_revision < revision").arg(t)) || !q.next()) {
      fail(LabProblem::Kind::LocalStore, oneLine(q.lastError().text()));
      return -1;
    }
    total += q.value(0).toInt();
  }
  return total;
}

// Stops at the first failure, with sent holding the rows sent up to then. The old problem is
// cleared only when all tables have gone through.
bool LabLink::sendWaiting(int* sent) {
  int count = 0;
  if (sent) *sent = 0;
  if (!openLocal() || !connectLab()) return false;
  const QStringList present = QSqlDatabase::database(local_, false).tables();
  for (const QString& t : schema::tables()) {
    if (!present.contains(t)) continue;
    bool more = true;
    while (more) {
      if (!sendTable(t, &count, &more)) {
        if (sent) *sent = count;
        return false;
      }
    }
  }
  if (sent) *sent = count;
  problem_ = {};
  return true;
}

// Sends at most one batch of the table and adds its rows to sent. Both connections must be open
// already. more tells the caller whether to call again.
bool LabLink::sendTable(const QString& table, int* sent, bool* more) {
  QSqlDatabase local = QSqlDatabase::database(local_, false);
  // The column list comes from the local table itself. sent_revision is left out, as it only tells
  // this computer what has been sent.
  const QSqlRecord fields = local.record(table);
  QStringList columns;
  for (int i = 0; i < fields.count(); ++i) columns << fields.fieldName(i);
  columns.removeAll(QStringLiteral("sent_revision"));
  if (table == QLatin1String("sessions")) columns.removeAll(QStringLiteral("id"));  // the server gives its own
  const QStringList key = lab::keyColumns(table);
  const qsizetype revisionAt = columns.indexOf(QStringLiteral("revision"));

  // Read the batch, and leave SQLite before the server is waited for.
  std::vector<QVariantList> rows;
  {
    // The query ends with this block, which releases SQLite's read lock.
    QSqlQuery q(local);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE sent_revision < revision ORDER BY rowid LIMIT %3")
                    .arg(columns.join(QStringLiteral(", ")), table)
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
  // A full batch asks for another call: 450 rows go as 200, 200 and 50, while 400 rows take a
  // third call that finds nothing and ends here.
  if (rows.empty()) return true;

  QSqlDatabase lab = QSqlDatabase::database(lab_, false);
  // The comma runs failFromLab first and then returns false; the same form serves the server
  // errors below.
  if (!lab.transaction()) return failFromLab(lab.lastError().text()), false;
  QSqlQuery insert(lab);
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // A row the server already holds is skipped without an error, so a batch that was committed but
  // never marked can be sent again.
  if (!insert.prepare(QStringLiteral("INSERT INTO %1_rev (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                          .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
    const QString e = insert.lastError().text();
    lab.rollback();
    return failFromLab(e), false;
  }
  // A certificate number that another rig's session holds already: that
  // row stays unsent, and the operator is told.
  const bool certificates = table == QLatin1String("certificates");
  QSqlQuery holder(lab);
  if (certificates)
    holder.prepare(QStringLiteral("SELECT session_uid FROM certificates_rev WHERE number = ? AND revision = ?"));
  QStringList clashes;
  std::vector<QVariantList> stored;
  for (const QVariantList& row : rows) {
    for (int i = 0; i < row.size(); ++i) insert.bindValue(i, row[i]);
    if (!insert.exec()) {
      const QString e = insert.lastError().text();
      lab.rollback();
      return failFromLab(e), false;
    }
    // No row inserted means that the number is already there: either this session's own row from
    // an earlier try, which still needs its mark, or another session's, which is a clash.
    if (certificates && insert.numRowsAffected() == 0) {
      holder.bindValue(0, row[columns.indexOf(QStringLiteral("number"))]);
      holder.bindValue(1, row[revisionAt]);
      if (!holder.exec() || !holder.next()) {
        const QString e = holder.lastError().text();
        lab.rollback();
        return failFromLab(e), false;
      }
      if (holder.value(0) != row[columns.indexOf(QStringLiteral("session_uid"))]) {
        clashes << row[columns.indexOf(QStringLiteral("number"))].toString();
        continue;
      }
    }
    stored.push_back(row);
  }
  if (!lab.commit()) {
    // Copied before the rollback, which may replace the connection's last error.
    const QString e = lab.lastError().text();
    lab.rollback();
    return failFromLab(e), false;
  }

  // The server has them: mark each with the revision that was sent.
  QStringList where;
  for (const QString& k : key) where << k + QStringLiteral(" = ?");
  QSqlQuery mark(local);
  // If a row goes from revision 3 to 4 while 3 is being sent, it is marked 3 and still waits. The
  // last condition keeps a mark from being lowered.
  mark.prepare(QStringLiteral("UPDATE %1 SET sent_revision = ? WHERE %2 AND sent_revision < ?")
                   .arg(table, where.join(QStringLiteral(" AND "))));
  local.transaction();
  for (const QVariantList& row : stored) {
    // The values follow the order of the question marks: the revision, the key columns, then the
    // revision again.
    int at = 0;
    mark.bindValue(at++, row[revisionAt]);
    for (const QString& k : key) mark.bindValue(at++, row[columns.indexOf(k)]);
    mark.bindValue(at++, row[revisionAt]);
    if (!mark.exec()) {
      local.rollback();
      fail(LabProblem::Kind::LocalStore, oneLine(mark.lastError().text()));
      return false;
    }
  }
  if (!local.commit()) {
    fail(LabProblem::Kind::LocalStore, oneLine(local.lastError().text()));
    local.rollback();
    return false;
  }
  *sent += int(stored.size());
  // Told only now, when the batch's other rows are committed and marked; the clashing rows keep
  // their old sent_revision.
  if (!clashes.isEmpty()) {
    fail(LabProblem::Kind::Refused,
         QStringLiteral("certificate number %1 is held by another session").arg(clashes.join(QStringLiteral(", "))));
    *more = false;
    return false;
  }
  return true;
}

// nullopt means that the server could not be asked, an empty list that it has no session of this
// serial. Matches are counted by distinct row, so a point accepted twice counts once.
std::optional<std::vector<SessionSummary>> LabLink::history(const QString& serial) {
  if (!connectLab()) return std::nullopt;
  QSqlQuery q(QSqlDatabase::database(lab_, false));
  q.prepare(QStringLiteral(
      "SELECT s.id, s.uid, s.started_utc, s.ended_utc, s.serial, s.tag, s.technician, s.host, s.interrupted, "
      "(SELECT count(DISTINCT r.row_index) FROM match_runs r WHERE r.session_uid = s.uid AND r.result = 'accepted') "
      "FROM sessions s WHERE s.serial = ? ORDER BY s.started_utc DESC, s.uid"));
  q.addBindValue(serial);
  if (!q.exec()) {
    failFromLab(q.lastError().text());
    return std::nullopt;
  }
  std::vector<SessionSummary> out;
  while (q.next()) out.push_back(schema::summaryFromRow(q, utc));
  return out;
}

}  // namespace record
