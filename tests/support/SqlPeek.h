#pragma once
// A connection of the test's own to a record's file, to look at or damage
// what the store keeps past the store's statements. Declare it before the
// queries that use it.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class SqlPeek {
 public:
  explicit SqlPeek(const QString& path) : name_(QStringLiteral("test-peek-%1").arg(++count())) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    db.open();
  }
  ~SqlPeek() {
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }
  SqlPeek(const SqlPeek&) = delete;
  SqlPeek& operator=(const SqlPeek&) = delete;
  QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

  // The one connection a store holds open in this process: for a setting
  // that is the connection's own (a PRAGMA), not the file's.
  static QSqlDatabase storeConnection() {
    QStringList names;
    for (const QString& n : QSqlDatabase::connectionNames())
      if (!n.startsWith(QLatin1String("test-"))) names << n;
    return names.size() == 1 ? QSqlDatabase::database(names[0], false) : QSqlDatabase();
  }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  QString name_;
};
