/*
 * Loads a session, then its traffic by the session's uid, and writes both to a traffic file. Each
 * step that fails returns false before the next one starts, so the output is touched only once
 * there are entries to write. The error pointer is written without a check and must not be null.
 */
#include "record/report/TrafficExport.h"

#include "link/TrafficFile.h"
#include "record/store/RecordStore.h"
#include "record/store/TrafficRecord.h"

namespace record::report {

bool exportTraffic(const store::RecordStore& store, qint64 sessionId, const QString& output, QString* error,
                   const common::WriteOptions& how) {
  const std::optional<store::SessionRecord> session = store.sessions().load(sessionId);
  if (!session) {
    *error = QStringLiteral("there is no session %1 in the record %2").arg(sessionId).arg(store.path());
    return false;
  }
  const std::optional<std::vector<comms::traffic::Entry>> entries =
      store::loadTraffic(store.traffic(), session->info.uid, error);
  if (!entries) return false;
  // Rows that load but are empty count as a failure, so no file without traffic is written.
  if (entries->empty()) {
    *error = QStringLiteral("session %1 has no traffic recorded").arg(sessionId);
    return false;
  }
  return comms::traffic::writeFile(output, {session->info.uid, session->info.version, 0}, *entries, error, how);
}

}  // namespace record::report
