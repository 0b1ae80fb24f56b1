#pragma once
// The record's schema on a lab's PostgreSQL server: the local schema
// (record/store/Schema.h), at the same version, kept as row versions so that a
// rig's role needs no more than INSERT and SELECT.
//
// Every table T of the local store is, on the server, T_rev: the same
// columns (without the local sent_revision), keyed by the row's key and its
// revision, so that each revision of a row a rig sends is one insert, and a
// revision sent twice is stored once (ON CONFLICT DO NOTHING). No foreign
// keys: rows of one session may arrive in any order. A view T shows the
// latest revision of each row under the local table's name and columns,
// so that the record reads the same way from either store; sessions.id is
// the server's own number of a session (its first revision's).
//
// The owner of the database creates and upgrades it; the program does so
// when it logs in as a role that may.

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace record::lab {

// The key of a table's rows (without the revision).
QStringList keyColumns(const QString& table);

// The statements that take the server from `version - 1` to `version`,
// views and the version row not included. Empty for an unknown version.
QStringList upgradeStatements(int version);

// The views over every T_rev table there is, made afresh.
QStringList viewStatements(QSqlDatabase& db, QString* error);

struct SchemaCheck {
  enum class Result { Ready, Upgraded, NotAllowed, TooNew, Failed };
  Result result = Result::Failed;
  int found = 0;  // the version the server had (0: none)
  QString error;
};

// Brings the server's schema to the current version when it is older and
// the login may; one program at a time (an advisory lock).
SchemaCheck ensureSchema(QSqlDatabase& db);

}  // namespace record::lab
