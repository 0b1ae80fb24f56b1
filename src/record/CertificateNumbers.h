#pragma once
// Certificate numbers, handed out by the store so that none is given twice:
//   <serial>-<yyyymmdd>-<host>-<n>
// the transmitter's serial, the date of issue, the rig's host name and a
// count from 1 for that serial, day and rig. The host keeps numbers apart
// when several rigs keep their own stores and send them to one lab
// database; the store's unique key keeps them apart on one database.

#include <QDate>
#include <QString>
#include <optional>

namespace record {

class RecordStore;

// The number's text before its count: "SN4711-20261231-RIG2-". Characters
// that do not belong in a number become "_"; an empty serial is "NOSERIAL".
QString certificatePrefix(const QString& serial, const QDate& issued, const QString& host);

// Issues the next free number for the session and keeps it in the store
// with the session's uid and the time of issue. nullopt (with `error`)
// when the store cannot be written.
std::optional<QString> issueCertificateNumber(RecordStore& store, const QString& sessionUid, const QString& serial,
                                              const QDate& issued, const QString& host, QString* error = nullptr);

}  // namespace record
