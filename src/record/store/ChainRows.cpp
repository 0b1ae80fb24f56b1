/*
 * Guards the chain functions with the state of the store, so that sealing and walking run on an
 * open connection.
 */
#include "record/store/ChainRows.h"

#include <QSqlDatabase>

#include "record/store/Durability.h"
#include "record/store/StoreConnection.h"

namespace record::store {

bool ChainRows::seal(const QString& uid, const QDateTime& now) {
  // Deferred rows wait in a queue outside the database, so sealing now would link the session
  // without them.
  if (!connection_.isOpen() || durability_.deferring() || connection_.fromCopy() || uid.isEmpty()) return false;
  QSqlDatabase db = connection_.database();
  QString why;
  if (chain::seal(db, uid, now, &why)) return true;
  connection_.setError(QStringLiteral("link the session's rows into the record's chain: %1").arg(why));
  return false;
}

chain::ChainReport ChainRows::verify() const {
  chain::ChainReport report;
  if (!connection_.isOpen()) {
    report.error = QStringLiteral("the record is not open");
    return report;
  }
  QSqlDatabase db = connection_.database();
  return chain::verify(db);
}

}  // namespace record::store
