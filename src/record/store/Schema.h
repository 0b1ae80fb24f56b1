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
inline constexpr int kCurrentVersion = 7;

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

// A session's summary from a row of a history query whose columns are id,
// uid, started, ended, serial, tag, technician, host, interrupted and accepted
// points, in that order. Each store keeps its times in a type of its own, so
// `time` decodes them (none for an empty value).
using TimeDecoder = std::optional<QDateTime> (*)(const QVariant&);
SessionSummary summaryFromRow(const QSqlQuery& q, TimeDecoder time);

}  // namespace record::store::schema
