/*
 * Keeps a hash chain over the rows of the record's tables, so that later changes, insertions and
 * deletions can be found. A row is brought into a canonical text and hashed; a link stores that
 * digest and a hash over itself and the link before it. begin starts the chain with the rows
 * already there, seal and sealEnded add links for rows whose revision has moved past
 * chain_revision, and verify reads it all back and compares it with the rows. Links are added
 * inside a transaction, since each depends on the tail read before it.
 */
#include "record/store/RecordChain.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "record/store/Codes.h"
#include "record/store/Schema.h"
#include "record/store/StoreValues.h"

namespace record::store::chain {

namespace {

// Columns that never enter a digest. linkRows sets chain_revision after the digest was made, so
// including it would make a freshly linked row look changed.
bool leftOut(const QString& table, const QString& column) {
  return column == QLatin1String("sent_revision") || column == QLatin1String("chain_revision") ||
         (table == QLatin1String("sessions") && column == QLatin1String("id"));
}

// A column added after the chain began, while it holds the value it was
// added with (''): left out, so that the links made before it stay true.
bool addedAndEmpty(const QString& table, const QString& column, const QVariant& v) {
  // Once such a column is filled it does enter the digest, so the row then needs a new link.
  if (table == QLatin1String("certificates") && column == QLatin1String("dcc")) return v.toString().isEmpty();
  if (table == QLatin1String("sessions") && column == QLatin1String("lab_country")) return v.toString().isEmpty();
  if (table == QLatin1String("approvals") && column == QLatin1String("authenticated_as")) return v.isNull();
  // A verification's place in a series (version 14): NULL for one on its own.
  static const QStringList series = {QStringLiteral("series"), QStringLiteral("series_pass"),
                                     QStringLiteral("approach"), QStringLiteral("series_step"),
                                     QStringLiteral("series_steps")};
  return table == QLatin1String("verification_runs") && v.isNull() && series.contains(column);
}

// Makes a text safe to stand on one line of the canonical form: a line break inside a value would
// otherwise read as the end of a column. The text a"b becomes "a\"b", and a NUL becomes the
// visible sign U+2400.
QString quoted(QString text) {
  text.replace(QChar(0), QChar(0x2400));
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '"': out += QLatin1String("\\\""); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      default: out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

QString value(const QVariant& v) {
  // Written without quotation marks, so NULL differs from the text "null", which quoted puts in
  // marks.
  if (v.isNull()) return QStringLiteral("null");
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
      return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      // 17 significant digits tell any two different doubles apart; 0.1 is written as
      // 0.10000000000000001. Another precision would change the digests of rows already linked.
      return QString::asprintf("%.17g", v.toDouble());
    default:
      return quoted(v.toString());
  }
}

QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

// One line "name=value" for each column that counts. Digests already stored rest on this exact
// text, so a change to its format makes untouched rows look changed.
QByteArray canonicalForm(const QString& table, const QSqlRecord& row) {
  std::vector<std::pair<QString, QString>> columns;
  for (int i = 0; i < row.count(); ++i) {
    const QString name = row.fieldName(i);
    if (leftOut(table, name) || addedAndEmpty(table, name, row.value(i))) continue;
    columns.emplace_back(name, value(row.value(i)));
  }
  // Sorted by name, so the order of the table's columns does not matter: a column added by an
  // upgrade stands last there, but may stand elsewhere in a new database. Columns b = 2 and a =
  // 'x' give a="x" and then b=2.
  std::sort(columns.begin(), columns.end());
  QString out;
  for (const auto& [name, v] : columns) out += name + QLatin1Char('=') + v + QLatin1Char('\n');
  return out.toUtf8();
}

QString digest(const QString& table, const QSqlRecord& row) { return sha256(canonicalForm(table, row)); }

namespace {

// The chain's last link as far as the next one needs it. Position 0 with kStart as hash stands for
// a chain that has not begun; the first link gets position 1.
struct Tail {
  QString storeUid;
  qint64 pos = 0;
  QString hash = kStart;
};

// nullopt is a failed query only; an empty table gives the default Tail, which begin and seal
// recognise by its position 0.
std::optional<Tail> tail(QSqlDatabase& db, QString* error) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT store_uid, pos, hash FROM record_chain ORDER BY pos DESC LIMIT 1"))) {
    *error = q.lastError().text();
    return std::nullopt;
  }
  Tail t;
  if (q.next()) {
    t.storeUid = q.value(0).toString();
    t.pos = q.value(1).toLongLong();
    t.hash = q.value(2).toString();
  }
  return t;
}

// Fills in what depends on the place in the chain, stores the link and moves the tail on to it, so
// that the next call follows directly. The position is counted up before the insert; after a
// failure the tail no longer matches the table and must not be used further.
bool append(QSqlDatabase& db, Tail& t, Link link, QString* error) {
  link.storeUid = t.storeUid;
  link.pos = ++t.pos;
  link.hash = linkHash(t.hash, link);
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO record_chain (store_uid, pos, table_name, row_key, row_revision, digest, sealed_utc, before_chain, "
      "hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const QVariant& v : {str(link.storeUid), QVariant(link.pos), str(link.table), str(link.key),
                            QVariant(link.revision), str(link.digest), str(link.sealed),
                            QVariant(link.beforeChain ? 1 : 0), QVariant(link.hash)})
    q.addBindValue(v);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  t.hash = link.hash;
  return true;
}

// Links the rows of `table` that `where` selects and have no link for their
// revision, and marks them linked.
bool linkRows(QSqlDatabase& db, Tail& t, const QString& table, const QString& where, const QString& uid,
              const QString& sealed, bool before, QString* error) {
  // `where` is put right behind the condition and so starts with " AND "; its one placeholder is
  // bound only if uid is not empty, so the two are given together or both left empty. A row at
  // revision 3 with chain_revision 1 gets one link, for revision 3; revision 2 gets none.
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM %1 WHERE chain_revision < revision%2 ORDER BY rowid").arg(table, where));
  if (!uid.isEmpty()) q.addBindValue(uid);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  // Kept until the reading is done: the rows are marked in the same table the SELECT walks, and
  // updating it under an open cursor could disturb the walk.
  std::vector<std::pair<QVariantList, qint64>> linked;  // key values, revision
  const QStringList keys = schema::keyColumns(table);
  while (q.next()) {
    const QSqlRecord row = q.record();
    Link link;
    link.table = table;
    link.key = rowKey(table, row);
    link.revision = row.value(QStringLiteral("revision")).toLongLong();
    link.digest = digest(table, row);
    link.sealed = sealed;
    link.beforeChain = before;
    QVariantList keyValues;
    for (const QString& k : keys) keyValues << row.value(k);
    linked.emplace_back(keyValues, link.revision);
    if (!append(db, t, std::move(link), error)) return false;
  }
  q.finish();
  QStringList match;
  for (const QString& k : keys) match << k + QStringLiteral(" = ?");
  QSqlQuery mark(db);
  mark.prepare(QStringLiteral("UPDATE %1 SET chain_revision = ? WHERE %2").arg(table, match.join(QStringLiteral(" AND "))));
  for (const auto& [keyValues, revision] : linked) {
    // Marks the revision that was linked, which takes the row out of the next SELECT until its
    // revision grows again. The values are bound in the statement's order: the revision, then the
    // key columns.
    mark.addBindValue(revision);
    for (const QVariant& v : keyValues) mark.addBindValue(v);
    if (!mark.exec()) {
      *error = mark.lastError().text();
      return false;
    }
  }
  return true;
}

// The sessions table names a session in uid, the others in session_uid. The leading AND joins the
// condition in linkRows.
QString sessionFilter(const QString& table) {
  return table == QLatin1String("sessions") ? QStringLiteral(" AND uid = ?") : QStringLiteral(" AND session_uid = ?");
}

}  // namespace

// The key columns' values in the schema's order, joined with a slash: 'a' and 4 give "a/4".
// linkRows stores this text and verify looks rows up by it, so both must use this method.
QString rowKey(const QString& table, const QSqlRecord& row) {
  QStringList parts;
  for (const QString& k : schema::keyColumns(table)) parts << row.value(k).toString();
  return parts.join(QLatin1Char('/'));
}

// Covers the link's fields and the hash before it, so a change in one link no longer fits the hash
// stored with it. Order, separator and number format are part of what existing links were made
// with, and cannot change without breaking them.
QString linkHash(const QString& previous, const Link& l) {
  const QString text = QStringList{previous,
                                   l.storeUid,
                                   QString::number(l.pos),
                                   l.table,
                                   l.key,
                                   QString::number(l.revision),
                                   l.digest,
                                   l.sealed,
                                   QString::number(l.beforeChain ? 1 : 0)}
                           .join(QLatin1Char('\n'));
  return sha256(text.toUtf8());
}

// Does nothing if the chain has begun, so it can be called again. It opens no transaction itself:
// the caller's has to hold the first link and those of the rows already there together.
bool begin(QSqlDatabase& db, const QDateTime& now, QString* error) {
  std::optional<Tail> t = tail(db, error);
  if (!t) return false;
  if (t->pos > 0) return true;
  t->storeUid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString sealed = codes::time(now);
  // The first link names no table and no row; named and verify know it by its empty table. With
  // three rows already present it gets position 1 and they get 2 to 4.
  Link first;
  first.sealed = sealed;
  if (!append(db, *t, first, error)) return false;
  // The chain begins in the middle of an upgrade: a table a later version
  // adds is not there yet, and its rows are linked as they come.
  const QStringList present = db.tables();
  for (const QString& table : schema::chainedTables())
    if (present.contains(table) && !linkRows(db, *t, table, QString(), QString(), sealed, true, error)) return false;
  return true;
}

// Links what is not linked yet for one session, or for all rows if uid is empty. With
// ownTransaction false it works in the caller's open transaction and leaves the rollback after a
// failure to the caller.
bool seal(QSqlDatabase& db, const QString& uid, const QDateTime& now, QString* error, bool ownTransaction) {
  QSqlQuery q(db);
  // IMMEDIATE: the tail read and the links after it belong to this writer
  // alone, also with another program's window on the same file.
  if (ownTransaction && !q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    *error = q.lastError().text();
    return false;
  }
  std::optional<Tail> t = tail(db, error);
  bool ok = t.has_value();
  if (ok && t->pos == 0) {
    *error = QStringLiteral("the record's chain has not begun");
    ok = false;
  }
  // The time is taken once the file is this writer's: links are made in the
  // order of their times while the clock goes forward.
  const QString sealed = codes::time(now.isValid() ? now : QDateTime::currentDateTimeUtc());
  for (const QString& table : schema::chainedTables()) {
    if (!ok) break;
    ok = linkRows(db, *t, table, uid.isEmpty() ? QString() : sessionFilter(table), uid, sealed, false, error);
  }
  if (!ownTransaction) return ok;
  if (ok && q.exec(QStringLiteral("COMMIT"))) return true;
  // linkRows and tail have set their own message; only a failed COMMIT still needs one here.
  if (ok) *error = q.lastError().text();
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Links the rows left over in sessions that have ended or were interrupted, all in one
// transaction. Rows of running sessions are passed over.
bool sealEnded(QSqlDatabase& db, const QDateTime& now, QString* error) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    *error = q.lastError().text();
    return false;
  }
  std::set<QString> ended;
  bool ok = q.exec(QStringLiteral("SELECT uid FROM sessions WHERE ended_utc IS NOT NULL OR interrupted <> 0"));
  while (ok && q.next()) ended.insert(q.value(0).toString());
  // A set, since a session can have unlinked rows in several tables but is sealed once. The uids
  // are gathered first, so that no SELECT is open while seal writes.
  std::set<QString> unlinked;
  for (const QString& table : schema::chainedTables()) {
    if (!ok) break;
    const QString column = table == QLatin1String("sessions") ? QStringLiteral("uid") : QStringLiteral("session_uid");
    ok = q.exec(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE chain_revision < revision").arg(column, table));
    while (ok && q.next())
      if (ended.count(q.value(0).toString())) unlinked.insert(q.value(0).toString());
  }
  // Read before finish() and before seal, whose own message must not be overwritten.
  if (!ok) *error = q.lastError().text();
  q.finish();
  for (const QString& uid : unlinked) {
    if (!ok) break;
    ok = seal(db, uid, now, error, false);
  }
  if (ok && q.exec(QStringLiteral("COMMIT"))) return true;
  if (ok) *error = q.lastError().text();
  q.exec(QStringLiteral("ROLLBACK"));
  return false;
}

// Reads by column name, so the order of the table's columns does not matter. The values must come
// back just as append hashed them, or linkHash will not match.
Link linkFrom(const QSqlRecord& row) {
  Link l;
  l.storeUid = row.value(QStringLiteral("store_uid")).toString();
  l.pos = row.value(QStringLiteral("pos")).toLongLong();
  l.table = row.value(QStringLiteral("table_name")).toString();
  l.key = row.value(QStringLiteral("row_key")).toString();
  l.revision = row.value(QStringLiteral("row_revision")).toLongLong();
  l.digest = row.value(QStringLiteral("digest")).toString();
  l.sealed = row.value(QStringLiteral("sealed_utc")).toString();
  l.beforeChain = row.value(QStringLiteral("before_chain")).toLongLong() != 0;
  l.hash = row.value(QStringLiteral("hash")).toString();
  return l;
}

namespace {

// Two units at most, the rest cut off: 3725000 ms give "1 h 2 min", 75000 ms "1 min 15 s", 1500 ms
// "1.500 s".
QString span(qint64 ms) {
  const qint64 s = ms / 1000;
  if (s >= 3600) return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
  if (s >= 60) return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
  return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 3);
}

QString named(const Link& l) {
  return l.table.isEmpty() ? QStringLiteral("the chain's beginning")
                           : QStringLiteral("%1 %2 revision %3").arg(l.table, l.key).arg(l.revision);
}

}  // namespace

// Checks the links among themselves, without the rows. It needs them ordered by position and
// report.storeUid already set, and adds to the report's findings.
void checkLinks(const std::vector<Link>& links, ChainReport& report) {
  QString previous = kStart;
  qint64 expected = 1;
  const Link* last = nullptr;
  QDateTime lastTime;
  for (const Link& l : links) {
    // Positions run from 1 without gaps. After 1 and 2 a link at 5 is reported as 3 to 4 deleted;
    // a second link at 2 is lower than the expected 3 and counts as a duplicate.
    if (l.pos != expected) {
      report.findings.push_back({Finding::Kind::LinksMissing, l.pos,
                                 l.pos > expected ? QStringLiteral("links %1 to %2 of the chain were deleted (before %3)")
                                                        .arg(expected)
                                                        .arg(l.pos - 1)
                                                        .arg(named(l))
                                                  : QStringLiteral("link %1 of the chain is there twice").arg(l.pos)});
      // An empty hash makes the comparison below pass over this link; the check goes on with the
      // next one.
      previous = QString();  // the hash of a missing link is not known
    }
    if (l.storeUid != report.storeUid) {
      report.findings.push_back({Finding::Kind::LinkChanged, l.pos,
                                 QStringLiteral("link %1 (%2) names another chain").arg(l.pos).arg(named(l))});
    } else if (!previous.isEmpty() && linkHash(previous, l) != l.hash) {
      report.findings.push_back(
          {Finding::Kind::LinkChanged, l.pos, QStringLiteral("link %1 (%2) was changed").arg(l.pos).arg(named(l))});
    }
    const QDateTime time = codes::timeFrom(l.sealed);
    // Compared with the last readable time, not the latest one: of 10:00, 09:50 and 09:55 only the
    // second is reported, so one step back of the clock gives one finding.
    if (last && lastTime.isValid() && time.isValid() && time < lastTime)
      report.findings.push_back({Finding::Kind::ClockBack, l.pos,
                                 QStringLiteral("the clock went back %1 between link %2 (%3, %4) and link %5 (%6, %7)")
                                     .arg(span(time.msecsTo(lastTime)))
                                     .arg(last->pos)
                                     .arg(named(*last), last->sealed)
                                     .arg(l.pos)
                                     .arg(named(l), l.sealed)});
    if (time.isValid()) lastTime = time;
    last = &l;
    // The stored hash is carried on, not a recomputed one. A link whose other fields were altered
    // is then reported alone, and those after it are still judged by themselves.
    previous = l.hash;
    expected = l.pos + 1;
  }
  report.links = qint64(links.size());
}

// Turns a report into lines for people, each starting with `where`. An error or a missing chain
// gives a single line, as nothing else in the report would mean much then.
QStringList describe(const ChainReport& r, const QString& where) {
  QStringList out;
  if (!r.error.isEmpty()) return {QStringLiteral("%1: the chain cannot be walked: %2").arg(where, r.error)};
  if (!r.chained) {
    out << QStringLiteral("%1: not chained: every row was made before the record's rows were chained").arg(where);
    return out;
  }
  if (r.beforeChain > 0)
    out << QStringLiteral("%1: not chained before %2: the %3 rows made before then were linked as they stood then")
               .arg(where, r.began)
               .arg(r.beforeChain);
  std::vector<const Finding*> changes, clock;
  // A clock that went back is listed apart and does not count as a change, so the chain can still
  // be called whole beside it.
  for (const Finding& f : r.findings) (f.kind == Finding::Kind::ClockBack ? clock : changes).push_back(&f);
  // Relies on verify having sorted the findings by position; without that the one marked as first
  // would be arbitrary.
  for (std::size_t i = 0; i < changes.size(); ++i)
    out << QStringLiteral("%1: %2%3").arg(where, i == 0 ? QStringLiteral("first change: ") : QString(), changes[i]->text);
  for (const Finding* f : clock) out << QStringLiteral("%1: %2").arg(where, f->text);
  if (r.awaiting > 0)
    out << QStringLiteral("%1: %2 rows of a session still running are not linked yet").arg(where).arg(r.awaiting);
  if (r.withheld > 0)
    out << QStringLiteral("%1: %2 linked rows of %3 sessions withheld by the rig (kept on its computer, never sent)")
               .arg(where)
               .arg(r.withheld)
               .arg(r.withheldSessions);
  if (changes.empty())
    out << QStringLiteral("%1: the chain of %2 links is whole (begun %3)").arg(where).arg(r.links).arg(r.began);
  return out;
}

// Checks the links first and then each row of the chained tables against its latest link. A
// missing or empty chain table returns the report before chained is set; a failed query returns it
// with error set.
ChainReport verify(QSqlDatabase& db) {
  ChainReport report;
  if (!db.tables().contains(QStringLiteral("record_chain"))) return report;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT * FROM record_chain ORDER BY pos"))) {
    report.error = q.lastError().text();
    return report;
  }
  std::vector<Link> links;
  while (q.next()) links.push_back(linkFrom(q.record()));
  q.finish();
  if (links.empty()) return report;
  report.chained = true;
  report.storeUid = links.front().storeUid;
  report.began = links.front().sealed;
  checkLinks(links, report);

  // The latest link of each row.
  std::map<std::pair<QString, QString>, const Link*> latest;
  for (const Link& l : links) {
    if (l.table.isEmpty()) continue;
    if (l.beforeChain) ++report.beforeChain;
    // Holds pointers into `links`, which must not grow or move from here on. Of two links for the
    // same revision the later one wins.
    const Link*& at = latest[{l.table, l.key}];
    if (!at || at->revision <= l.revision) at = &l;
  }
  // Which sessions still run: their rows since the last link are no change.
  std::set<QString> running;
  if (!q.exec(QStringLiteral("SELECT uid FROM sessions WHERE ended_utc IS NULL AND interrupted = 0"))) {
    report.error = q.lastError().text();
    return report;
  }
  while (q.next()) running.insert(q.value(0).toString());
  q.finish();

  std::vector<Finding> rows;
  for (const QString& table : schema::chainedTables()) {
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
      report.error = q.lastError().text();
      return report;
    }
    const QString sessionColumn = table == QLatin1String("sessions") ? QStringLiteral("uid") : QStringLiteral("session_uid");
    while (q.next()) {
      const QSqlRecord row = q.record();
      const QString key = rowKey(table, row);
      const qint64 revision = row.value(QStringLiteral("revision")).toLongLong();
      const bool unlinked = row.value(QStringLiteral("chain_revision")).toLongLong() < revision;
      const bool runs = running.count(row.value(sessionColumn).toString()) > 0;
      const auto it = latest.find({table, key});
      const Link* link = it == latest.end() ? nullptr : it->second;
      // Taken out once its row was found; what is left in the map at the end are links whose rows
      // are gone.
      if (it != latest.end()) latest.erase(it);
      // A running session may change rows between seals. A row at revision 3 whose last link is
      // for 2 is counted as awaiting; in an ended session the same row is reported as changed.
      if (link && link->revision < revision && unlinked && runs) {
        ++report.awaiting;
        continue;
      }
      if (!link && unlinked && runs) {
        ++report.awaiting;
        continue;
      }
      if (!link) {
        // No link gives it a position, so the highest number sorts it behind the findings that
        // have one.
        rows.push_back({Finding::Kind::Inserted, std::numeric_limits<qint64>::max(),
                        QStringLiteral("%1 %2 revision %3 was inserted: no link of the chain names it")
                            .arg(table, key)
                            .arg(revision)});
        continue;
      }
      // The digest is compared also when the revisions agree, which finds a value that was altered
      // without counting the revision up.
      if (link->revision != revision || digest(table, row) != link->digest)
        rows.push_back({Finding::Kind::Changed, link->pos,
                        QStringLiteral("%1 %2 was changed after link %3 (revision %4, linked %5)")
                            .arg(table, key)
                            .arg(link->pos)
                            .arg(link->revision)
                            .arg(link->sealed)});
    }
  }
  for (const auto& [row, link] : latest)
    rows.push_back({Finding::Kind::Deleted, link->pos,
                    QStringLiteral("%1 %2 was deleted: link %3 (revision %4, linked %5) names it")
                        .arg(row.first, row.second)
                        .arg(link->pos)
                        .arg(link->revision)
                        .arg(link->sealed)});
  report.findings.insert(report.findings.end(), rows.begin(), rows.end());
  // Stable, so that at the same position the finding about the link stays ahead of those about its
  // row.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.pos < b.pos; });
  return report;
}

}  // namespace record::store::chain
