#pragma once
// The store's prepared statements, kept for the life of a connection, by
// their text: each is prepared the first time it runs, the readings' inserts
// when the connection opens.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <map>

#include "record/store/RecordStore.h"

namespace record::store {

struct RecordStore::Statements {
  std::map<QString, QSqlQuery> bySql;
};

// The readings' inserts.
inline const QString kReadingSql = QStringLiteral(
    "INSERT INTO readings (session_uid, seq, run_seq, reading_index, time_utc, meter_field, flow, y_bits, x_bits, "
    "transmitter_reply, meter_reply_ms, transmitter_reply_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
inline const QString kVerificationReadingSql = QStringLiteral(
    "INSERT INTO verification_readings (session_uid, seq, run_seq, reading_index, time_utc, meter_field, flow, "
    "y_bits, x_bits, indicated, transmitter_reply, meter_reply_ms, transmitter_reply_ms) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace record::store
