#pragma once
// The Traffic window's rows: one a transaction of the byte log, the port
// filter applied. It takes the log's entries as they come: the rows of new
// transactions are appended and the one still open is updated; nothing
// that was shown is rebuilt, so an update costs what it adds, however long
// the session. It holds at most as much as the log it follows, dropping its
// oldest rows when the log has dropped theirs.

#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "link/TrafficLog.h"
#include "link/TrafficTransactions.h"

namespace window {

// How a transaction ended, as its row says it.
QString resultText(const comms::traffic::Transaction& t);

class TrafficModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Time, Port, Command, Reply, Duration, Result, Columns };

  explicit TrafficModel(QObject* parent = nullptr);

  // Shows `entries` alone, from the start.
  void reset(std::vector<comms::traffic::Entry> entries);
  // Takes the entries after the last one taken; returns whether a row was
  // added or changed.
  bool append(const std::vector<comms::traffic::Entry>& entries);
  // Forgets the rows of transactions that began before `seq`.
  void dropBefore(qint64 seq);
  qint64 lastSeq() const { return entries_.empty() ? 0 : entries_.back().seq; }

  // 0: both ports; 1, 2: the transmitter's, the meter's.
  void setFilter(int filter);
  int filter() const { return filter_; }

  const comms::traffic::Transaction& transaction(int row) const { return all()[rows_[std::size_t(row)]]; }
  // The shown transactions in order.
  std::vector<comms::traffic::Transaction> shown() const;
  int timeOuts() const { return timeOuts_; }
  qint64 bytes() const { return bytes_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::deque<comms::traffic::Transaction>& all() const { return grouper_.all(); }
  bool passes(const comms::traffic::Transaction& t) const { return filter_ == 0 || int(t.line) == filter_ - 1; }
  void count(const comms::traffic::Transaction& t, int sign);
  void rebuildRows();

  std::deque<comms::traffic::Entry> entries_;  // the transactions point into it
  comms::traffic::TransactionGrouper grouper_;
  std::vector<std::size_t> rows_;  // positions in all() of the shown ones
  int filter_ = 0;
  int timeOuts_ = 0;  // of the shown ones
  qint64 bytes_ = 0;
};

}  // namespace window
