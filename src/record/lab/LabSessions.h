#pragma once
// Sessions of the lab database read as this computer's record reads its
// own: copied, with every row behind them, into a new local store (in a
// folder the caller owns), whose reads (record/store/SessionRows.h) then
// load them. For the verbs that look across every rig's sessions.

#include <QString>
#include <QStringList>
#include <optional>

class QSqlDatabase;

namespace record::lab {

// The sessions of reference meter `meterSerial` begun at `sinceUtc` (the
// record's time text) or later, into a new store at `path`; their uids in
// *uids. Why it failed, or nothing.
std::optional<QString> copyMeterSessions(QSqlDatabase& lab, const QString& meterSerial, const QString& sinceUtc,
                                         const QString& path, QStringList* uids);

}  // namespace record::lab
