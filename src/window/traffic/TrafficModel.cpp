/*
 * Groups the byte log's entries into transactions and presents those passing the port filter as
 * table rows. Entries are stored first, then handed to the grouper, and the rows hold positions in
 * its list, in ascending order. Appending grows all three at the end; dropping shortens them at
 * the front and renumbers the positions. The time-out and byte totals cover the shown rows alone
 * and are kept in step with each of these changes.
 */
#include "window/traffic/TrafficModel.h"

#include <QColor>
#include <QDateTime>

namespace window {

namespace {

QString wallText(qint64 wallMs) {
  return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Nanoseconds to milliseconds with one decimal: 12340000 gives "12.3".
QString msText(qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 1); }

}  // namespace

// The order of the tests decides: a discarded transaction says so even if it also timed out, and a
// negative count of awaited lines tells "unmarked" from "waiting".
QString resultText(const comms::traffic::Transaction& t) {
  if (t.discarded) return QObject::tr("discarded");
  if (t.timedOut) return QObject::tr("time-out after %n line(s)", nullptr, t.linesDone);
  if (!t.finished) return t.linesAwaited < 0 ? QObject::tr("unmarked") : QObject::tr("waiting");
  return QObject::tr("ok");
}

TrafficModel::TrafficModel(QObject* parent) : QAbstractTableModel(parent) {}

void TrafficModel::count(const comms::traffic::Transaction& t, int sign) {
  timeOuts_ += sign * (t.timedOut ? 1 : 0);
  bytes_ += sign * (t.sent.size() + t.received.size());
}

// Emits no row signals, so callers wrap it in a model reset.
void TrafficModel::rebuildRows() {
  rows_.clear();
  timeOuts_ = 0;
  bytes_ = 0;
  for (std::size_t i = 0; i < all().size(); ++i)
    if (passes(all()[i])) {
      rows_.push_back(i);
      count(all()[i], 1);
    }
}

void TrafficModel::reset(std::vector<comms::traffic::Entry> entries) {
  beginResetModel();
  // Cleared before the entries are replaced, since its transactions point into them.
  grouper_.clear();
  entries_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  for (const comms::traffic::Entry& e : entries_) grouper_.add(e);
  rebuildRows();
  endResetModel();
}

bool TrafficModel::append(const std::vector<comms::traffic::Entry>& entries) {
  const std::size_t before = all().size();
  // The shown row of a transaction that was open and took more.
  int changedFirst = -1, changedLast = -1;
  for (const comms::traffic::Entry& e : entries) {
    // The last number moves on with each entry taken, so repeats are skipped: after 7, a batch of
    // 6, 7, 8, 9 adds 8 and 9.
    if (e.seq <= lastSeq()) continue;
    // A deque's push_back leaves references to its elements valid, so earlier transactions'
    // pointers still hold.
    entries_.push_back(e);
    const std::size_t at = grouper_.add(entries_.back());
    // Transactions new in this batch get their rows below, once they have taken all of its
    // entries.
    if (at >= before || !passes(all()[at])) continue;
    // Few and recent: searched from the end.
    for (int r = int(rows_.size()) - 1; r >= 0; --r) {
      // Positions ascend, so a smaller one means this transaction has no row.
      if (rows_[std::size_t(r)] < at) break;
      if (rows_[std::size_t(r)] == at) {
        changedFirst = changedFirst < 0 ? r : std::min(changedFirst, r);
        changedLast = std::max(changedLast, r);
        break;
      }
    }
  }
  if (changedFirst >= 0) {
    // Their counts again, with what they took.
    timeOuts_ = 0;
    bytes_ = 0;
    for (std::size_t i : rows_) count(all()[i], 1);
    emit dataChanged(index(changedFirst, 0), index(changedLast, Columns - 1));
  }
  std::vector<std::size_t> fresh;
  for (std::size_t i = before; i < all().size(); ++i)
    if (passes(all()[i])) fresh.push_back(i);
  if (!fresh.empty()) {
    // The last row is inclusive: 2 fresh rows after 10 are rows 10 to 11.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + fresh.size()) - 1);
    for (std::size_t i : fresh) {
      rows_.push_back(i);
      count(all()[i], 1);
    }
    endInsertRows();
  }
  return changedFirst >= 0 || !fresh.empty();
}

void TrafficModel::dropBefore(qint64 seq) {
  std::size_t n = 0;
  while (n < all().size() && all()[n].firstSeq < seq) ++n;
  if (n == 0) return;
  std::size_t shownDropped = 0;
  while (shownDropped < rows_.size() && rows_[shownDropped] < n) ++shownDropped;
  // Views are told only if shown rows go; transactions hidden by the filter can leave without a
  // signal.
  if (shownDropped > 0) beginRemoveRows({}, 0, int(shownDropped) - 1);
  for (std::size_t i = 0; i < n; ++i) grouper_.dropFirst();
  // What no transaction held points to any more.
  const qint64 first = all().empty() ? lastSeq() + 1 : all().front().firstSeq;
  while (!entries_.empty() && entries_.front().seq < first) entries_.pop_front();
  rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(shownDropped));
  // With 3 dropped, rows at 1, 4, 6 become 1, 3; none goes below zero, as smaller positions were
  // just erased.
  for (std::size_t& i : rows_) i -= n;
  timeOuts_ = 0;
  bytes_ = 0;
  for (std::size_t i : rows_) count(all()[i], 1);
  if (shownDropped > 0) endRemoveRows();
}

void TrafficModel::setFilter(int filter) {
  if (filter == filter_) return;
  beginResetModel();
  filter_ = filter;
  rebuildRows();
  endResetModel();
}

std::vector<comms::traffic::Transaction> TrafficModel::shown() const {
  std::vector<comms::traffic::Transaction> out;
  out.reserve(rows_.size());
  for (std::size_t i : rows_) out.push_back(all()[i]);
  return out;
}

int TrafficModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TrafficModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const comms::traffic::Transaction& t = transaction(index.row());
  // Only a timed-out row's Result cell gets a colour; an empty value leaves the choice to the
  // view's delegate.
  if (role == Qt::ForegroundRole) return index.column() == Result && t.timedOut ? QColor(0xb0, 0, 0) : QVariant();
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Time:
      return wallText(t.wallMs);
    case Port:
      return comms::traffic::lineName(t.line);
    case Command:
      return comms::traffic::visible(t.sent);
    case Reply:
      return t.replyLines().join(QStringLiteral(" | "));
    case Duration:
      return msText(t.durationNs());
    case Result:
      return resultText(t);
  }
  return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Must keep the order of the Column enum, which indexes it.
  static const char* const names[Columns] = {"Time", "Port", "Command", "Reply", "ms", "Result"};
  return section >= 0 && section < Columns ? tr(names[section]) : QVariant();
}

}  // namespace window
