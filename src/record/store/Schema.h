#pragma once
// The calibration record's schema, one text for SQLite and PostgreSQL. See
// SCHEMA.md beside this file for what each table keeps and how rows are
// keyed for sending to a shared server.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "record/store/SessionRecord.h"

class QSqlQuery;
class QVariant;

namespace record::store::schema {

// The version a store made by this program has.
inline constexpr int kCurrentVersion = 15;
// The version whose upgrade begins the record's chain (RecordChain.h).
inline constexpr int kChainVersion = 8;

enum class Dialect { SQLite, PostgreSQL };

// The statements that take a store from `version - 1` to `version`
// (1 creates it from nothing), the version row's update not included.
// Empty for a version this program does not know.
QStringList upgradeStatements(int version, Dialect dialect);

// Every table of the current version, parents before children (the
// record's chain first).
QStringList tables();

// The tables whose rows the record's chain links: all but record_chain.
QStringList chainedTables();

// The columns that key a table's rows (a row's revision not among them).
QStringList keyColumns(const QString& table);

// Tables whose rows carry (session_uid, seq) as their key; sessions is keyed
// by uid and certificates by number.
QStringList sessionRowTables();

// A session's summary from a row of a history query whose columns are id,
// uid, started, ended, serial, tag, technician, host, interrupted and accepted
// points, in that order. Each store keeps its times in a type of its own, so
// `time` decodes them (none for an empty value).
using TimeDecoder = std::optional<QDateTime> (*)(const QVariant&);
SessionSummary summaryFromRow(const QSqlQuery& q, TimeDecoder time);

}  // namespace record::store::schema
