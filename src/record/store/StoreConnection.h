#pragma once
// The store's one connection to its SQLite file, as the store's tables use
// it: the database, the statements prepared once for the connection's life,
// and the words of the last failure. RecordStore opens, upgrades and closes
// it; the writes go through Durability.h, which decides when they reach the
// database.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <map>
#include <memory>

#include "record/store/PendingRows.h"

class QSqlError;

namespace record::store {

class StoreConnection {
 public:
  enum class Opened { Ok, Damaged, Failed };
  // Opens `path` and sets the connection up (read only: nothing made
  // beside the file); tells a damaged file from one that cannot be reached.
  Opened open(const QString& path, bool readOnly);
  // Prepares what a store open for rows needs; false with lastError().
  bool prepareStatements();
  void close();

  bool isOpen() const { return connected_; }
  // Open and its statements prepared: rows may be written and read.
  bool ready() const { return statements_ != nullptr; }
  const QString& path() const { return path_; }
  QSqlDatabase database() const;
  // A store of an older version read from an upgraded copy of it: its
  // rows are not the program's to link into the chain.
  bool fromCopy() const { return fromCopy_; }
  void setFromCopy(bool copy) { fromCopy_ = copy; }
  int schemaVersion() const;  // 0 when not open

  QString lastError() const { return lastError_; }
  void setError(const QString& error) const { lastError_ = error; }
  // Runs `q` at once (a read, or a write never kept for later); false with
  // lastError().
  bool run(const char* what, QSqlQuery& q) const;
  // Runs one row through the statement prepared for its text.
  bool exec(const PendingRows::Row& row);
  // The statement for `sql`, prepared once for the connection's life;
  // nullptr when it cannot be prepared (lastError() says why, after
  // `what`), to be tried again the next time.
  QSqlQuery* statement(const QString& sql, const QString& what);
  // Keeps the database's words for a failed statement in lastError(), and
  // notes a failure of the disk or the file (notWritten()).
  void failed(const QString& what, const QSqlError& error) const;
  // Since clearNotWritten(), a statement failed for the disk or the file,
  // not for its row.
  bool notWritten() const { return notWritten_; }
  void clearNotWritten() const { notWritten_ = false; }

 private:
  QString path_;
  QString name_;
  bool connected_ = false;
  bool fromCopy_ = false;
  mutable QString lastError_;
  mutable bool notWritten_ = false;
  std::unique_ptr<std::map<QString, QSqlQuery>> statements_;
};

}  // namespace record::store
