/*
 * Copies one meter's sessions from the server into a fresh SQLite file. RecordStore first creates
 * the file's schema, then the uids are looked up on the server, and a second connection to the
 * file inserts their rows table by table in one transaction. A failure therefore leaves no copied
 * rows, though *uids keeps what was found.
 */
#include "record/lab/LabSessions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "record/store/RecordStore.h"
#include "record/store/Schema.h"

namespace record::lab {

std::optional<QString> copyMeterSessions(QSqlDatabase& lab, const QString& meterSerial, const QString& sinceUtc,
                                         const QString& path, QStringList* uids) {
  {
    // In a block of its own, so that this store is gone before the second connection opens the
    // same file.
    store::RecordStore made;  // the schema, at this version
    if (const store::OpenStatus s = made.open(path); !s.usable()) return s.error;
  }
  QSqlQuery find(lab);
  find.prepare(QStringLiteral("SELECT uid FROM sessions WHERE meter_serial = ? AND started_utc >= ? ORDER BY started_utc"));
  find.addBindValue(meterSerial);
  find.addBindValue(sinceUtc);
  if (!find.exec()) return find.lastError().text();
  while (find.next()) *uids << find.value(0).toString();
  // No session found is no failure: the new store stays empty and *uids tells the caller.
  if (uids->isEmpty()) return std::nullopt;

  const QString name = QStringLiteral("vkr-lab-copy");
  std::optional<QString> error;
  {
    // The block ends the life of this handle and its queries before removeDatabase(), which needs
    // the connection to be out of use.
    QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    local.setDatabaseName(path);
    if (!local.open() || !local.transaction()) {
      error = local.lastError().text();
    } else {
      QSqlQuery read(lab);
      read.setForwardOnly(true);
      for (const QString& table : store::schema::chainedTables()) {
        const QString column = table == QLatin1String("sessions") ? QStringLiteral("uid") : QStringLiteral("session_uid");
        const QSqlRecord here = local.record(table);
        for (const QString& uid : *uids) {
          // On the server these names are the views, so one row arrives for each key, at its
          // latest revision.
          read.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, column));
          read.addBindValue(uid);
          if (!read.exec()) {
            error = read.lastError().text();
            break;
          }
          while (read.next()) {
            const QSqlRecord row = read.record();
            QStringList names, marks;
            QVariantList values;
            for (int i = 0; i < row.count(); ++i) {
              // Columns are matched by name, not position; one that only the server has is left
              // out.
              const QString n = row.fieldName(i);
              // The server's own number of a session is not this store's.
              if ((table == QLatin1String("sessions") && n == QLatin1String("id")) || !here.contains(n)) continue;
              names << n;
              marks << QStringLiteral("?");
              values << row.value(i);
            }
            QSqlQuery write(local);
            write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (const QVariant& v : values) write.addBindValue(v);
            if (!write.exec()) {
              error = write.lastError().text();
              break;
            }
          }
          // A break leaves one loop only, so each loop around it looks at error again.
          if (error) break;
        }
        if (error) break;
      }
      if (error || !local.commit()) {
        if (!error) error = local.lastError().text();
        local.rollback();
      }
    }
    local.close();
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

}  // namespace record::lab
