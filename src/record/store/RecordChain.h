#pragma once
// The record's chain: every revision of every row the program writes gets a
// link in table record_chain, and each link's hash covers the link before
// it, so that a row changed, inserted or deleted behind the program's back
// (with sqlite3, say) shows, and so does a clock set back between two links.
//
// The canonical form of a row (what its digest is the SHA-256 of, as UTF-8)
// is one line a column, the columns in the order of their names, each
// "name=value\n"; sent_revision, chain_revision and sessions.id (the
// store's own bookkeeping, which a lab database keeps in its own way) are
// left out, and so is a column added after the chain began while it holds
// the value it was added with (certificates.dcc and sessions.lab_country
// while '', approvals.authenticated_as while NULL, the series' columns of
// verification_runs while NULL), so that the links made
// before it stay true. A value is `null`, an integer in decimal, a floating-point number
// as C's "%.17g" writes it, or a text in double quotes with \ " and the
// control characters LF, CR and TAB escaped by a backslash (\\ \" \n \r \t)
// and U+0000 written as U+2400 (as a lab database keeps it).
//
// A link's hash is the SHA-256 (lowercase hex) of the UTF-8 text
//   prev \n store_uid \n pos \n table_name \n row_key \n row_revision \n
//   digest \n sealed_utc \n before_chain
// with prev the previous link's hash (64 zeros before the first). The first
// link (pos 1) marks where the chain began: table_name and row_key empty,
// row_revision 0, digest empty. A row's key is its key columns' values
// joined by '/' (schema::keyColumns).
//
// The chain is a record of changes, not a lock: someone who recomputes every
// hash after an edit is not found by it; the lab database's copy, to which a
// rig may only add, is what such a person would have to change as well.

#include <QByteArray>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace record::store::chain {

inline const QString kStart = QStringLiteral("0000000000000000000000000000000000000000000000000000000000000000");

// The canonical form of a row, and its SHA-256 in lowercase hex.
QByteArray canonicalForm(const QString& table, const QSqlRecord& row);
QString digest(const QString& table, const QSqlRecord& row);
// The key text of a row of `table`.
QString rowKey(const QString& table, const QSqlRecord& row);

struct Link {
  QString storeUid;
  qint64 pos = 0;
  QString table;
  QString key;
  qint64 revision = 0;
  QString digest;
  QString sealed;  // the UTC time it was made, as the record writes times
  bool beforeChain = false;
  QString hash;
};
QString linkHash(const QString& previous, const Link& link);

// Begins the chain of a store with no links yet: the first link, and one for
// each row there is, marked as made before the chain began. Inside the
// caller's transaction. False with `error`.
bool begin(QSqlDatabase& db, const QDateTime& now, QString* error);
// Links every row revision of session `uid` (its row, its rows, its
// certificates) that has no link yet; with an empty uid, of every session.
// In a transaction of its own, or in the caller's. False with `error`.
bool seal(QSqlDatabase& db, const QString& uid, const QDateTime& now, QString* error, bool ownTransaction = true);

// Links the rows of every session that no longer runs (ended or
// interrupted) that have no link yet: rows replayed after their program
// had gone. In a transaction of its own. False with `error`.
bool sealEnded(QSqlDatabase& db, const QDateTime& now, QString* error);

// What a walk of a chain found.
struct Finding {
  enum class Kind { Changed, Inserted, Deleted, LinkChanged, LinksMissing, ClockBack };
  Kind kind = Kind::Changed;
  qint64 pos = 0;  // the link it is at (0: none)
  QString text;    // a sentence naming the row or the links
};
struct ChainReport {
  bool chained = false;   // the store has a chain
  qint64 links = 0;
  QString storeUid;
  QString began;          // when the chain began
  qint64 beforeChain = 0;  // rows made before it began, linked as they stood then
  qint64 awaiting = 0;     // rows of a running session written since its last link
  // A lab database's copy: row revisions the rig withheld from it (the
  // sessions it keeps on its computer only), and of how many sessions;
  // their links are checked, the rows were never sent.
  qint64 withheld = 0;
  qint64 withheldSessions = 0;
  std::vector<Finding> findings;  // changes in the order of the chain, then clock steps
  QString error;          // the walk could not be done
};

// The link checks of one store's chain, links in order of pos: their hashes,
// gaps, and the clock. Adds to report.findings.
void checkLinks(const std::vector<Link>& links, ChainReport& report);
// A link from a row of record_chain (or its server table).
Link linkFrom(const QSqlRecord& row);
// The findings as lines for a person, first the changes, the first named so.
QStringList describe(const ChainReport& report, const QString& where);

// Walks a local store's chain and compares each row with its latest link.
ChainReport verify(QSqlDatabase& db);

}  // namespace record::store::chain
