#pragma once
// The calibration record's schema, one text for SQLite and PostgreSQL. See
// SCHEMA.md beside this file for what each table keeps and how rows are
// keyed for sending to a shared server.

#include <QString>
#include <QStringList>

namespace record::schema {

// The version a store made by this program has.
inline constexpr int kCurrentVersion = 2;

enum class Dialect { SQLite, PostgreSQL };

// The statements that take a store from `version - 1` to `version`
// (1 creates it from nothing), the version row's update not included.
// Empty for a version this program does not know.
QStringList upgradeStatements(int version, Dialect dialect);

// Every table of the current version, parents before children.
QStringList tables();

// Tables whose rows carry (session_uid, seq) as their key; sessions is keyed
// by uid and certificates by number.
QStringList sessionRowTables();

}  // namespace record::schema
