#pragma once
// The store's rows of the byte logs of the serial lines (table traffic;
// what they hold: record/store/TrafficRecord.h). While an operation's rows
// are deferred they go into the database with those rows' next commit.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace record::store {

class Durability;
class StoreConnection;

// One chunk of the byte log of a serial line.
struct TrafficChunk {
  QString sessionUid;
  qint64 seq = 0;  // unique within the session's traffic rows
  QString port;    // "7K4" or "9M2"
  bool outgoing = false;
  QByteArray bytes;
  qint64 monoNs = 0;  // the program's monotonic clock
  QDateTime wall;     // UTC
};

class TrafficRows {
 public:
  TrafficRows(StoreConnection& connection, Durability& durability) : connection_(connection), durability_(durability) {}

  // One row of the table, its values as the table holds them.
  struct Row {
    QVariant seq, port, direction, data, monoNs, wallUtc;
  };
  // One chunk, as a row of its own.
  bool add(const TrafficChunk& chunk);
  // All the rows in one transaction, or none. False with lastError().
  // While an operation's rows are deferred they go into the database with
  // those rows' next commit, each row on its own.
  bool addRows(const QString& uid, const std::vector<Row>& rows);
  // The session's rows in order of seq; none (with lastError()) when they
  // cannot be read.
  std::optional<std::vector<Row>> rows(const QString& uid) const;
  QString lastError() const;

 private:
  StoreConnection& connection_;
  Durability& durability_;
};

}  // namespace record::store
