#pragma once
// The readings' inserts, which a match runs in its loop: prepared when the
// connection opens (StoreConnection::prepareStatements), so that a store
// that cannot take them is not opened.

#include <QString>

namespace record::store {

inline const QString kReadingSql = QStringLiteral(
    "INSERT INTO readings (session_uid, seq, run_seq, reading_index, time_utc, meter_field, flow, y_bits, x_bits, "
    "transmitter_reply, meter_reply_ms, transmitter_reply_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
inline const QString kVerificationReadingSql = QStringLiteral(
    "INSERT INTO verification_readings (session_uid, seq, run_seq, reading_index, time_utc, meter_field, flow, "
    "y_bits, x_bits, indicated, transmitter_reply, meter_reply_ms, transmitter_reply_ms) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace record::store
