/*
 * Groups log entries into exchanges and renders bytes as text. TransactionGrouper::add() decides
 * where an entry belongs, holding a Begin mark until the line's next entry shows whether it starts
 * or continues an exchange; open() starts or extends a transaction, and the free add() folds the
 * entry into it. group() runs a whole container through this and must finish with placeHeld(), or
 * a trailing Begin mark would be lost.
 */
#include "link/TrafficTransactions.h"

#include <utility>

namespace comms::traffic {

QString Transaction::command() const {
  QByteArray c = sent;
  while (c.endsWith('\r') || c.endsWith('\n')) c.chop(1);
  return QString::fromLatin1(c);
}

QStringList Transaction::replyLines() const {
  QStringList lines;
  QByteArray current;
  // "1.2\r\n3" gives "1.2" and "3"; a CR straight after a CR gives an empty line.
  for (char c : received) {
    if (c == '\r') {
      lines << QString::fromLatin1(current);
      current.clear();
    } else if (c != '\n') {
      current.append(c);
    }
  }
  if (!current.isEmpty()) lines << QString::fromLatin1(current);
  return lines;
}

namespace {

Transaction begin(const Entry& e) {
  Transaction t;
  t.line = e.line;
  t.firstSeq = e.seq;
  t.beginNs = t.endNs = e.monoNs;
  t.wallMs = e.wallMs;
  return t;
}

// Whether `e` begins a transaction of its own, given the open one of its line.
bool beginsNew(const Entry& e, const Transaction* open) {
  if (e.kind == Kind::Begin || e.kind == Kind::Discard || !open || open->finished) return true;
  // Without marks, a request after a reply is the next transaction.
  return open->linesAwaited < 0 && e.kind == Kind::Out && !open->received.isEmpty();
}

void add(Transaction& t, const Entry& e) {
  t.entries.push_back(&e);
  switch (e.kind) {
    case Kind::Begin:
      t.linesAwaited = e.lines;
      break;
    case Kind::Discard:
      // Zero rather than -1, so the transaction counts as marked and beginsNew() does not split it
      // at a request.
      t.linesAwaited = 0;
      t.discarded = true;
      break;
    case Kind::Out:
    case Kind::In:
      (e.kind == Kind::Out ? t.sent : t.received) += e.bytes;
      t.endNs = e.lastNs;
      break;
    case Kind::End:
    case Kind::TimeOut:
      t.linesDone = t.linesBefore + e.lines;
      t.timedOut = e.kind == Kind::TimeOut;
      t.finished = true;
      t.endNs = e.monoNs;
      break;
  }
}

template <typename Container>
std::vector<Transaction> group(const Container& entries) {
  TransactionGrouper g;
  for (const Entry& e : entries) g.add(e);
  g.placeHeld();
  return {std::make_move_iterator(g.all().begin()), std::make_move_iterator(g.all().end())};
}

}  // namespace

std::size_t TransactionGrouper::open(const Entry& e) {
  qint64& at = open_[int(e.line)];
  // Positions count from the first transaction ever, so dropFirst() need not rewrite them: with 3
  // dropped, position 5 is all_[2], and a position below 3 is gone and gives null.
  Transaction* open = at >= dropped_ ? &all_[std::size_t(at - dropped_)] : nullptr;
  if (beginsNew(e, open)) {
    all_.push_back(begin(e));
    at = dropped_ + qint64(all_.size()) - 1;
  }
  const std::size_t i = std::size_t(at - dropped_);
  comms::traffic::add(all_[i], e);
  return i;
}

std::size_t TransactionGrouper::add(const Entry& e) {
  const int line = int(e.line);
  const qint64 at = open_[line];
  Transaction* last = at >= dropped_ ? &all_[std::size_t(at - dropped_)] : nullptr;
  if (e.kind == Kind::Begin || e.kind == Kind::Discard) {
    // The earlier mark had no entry after it, so it gets a transaction of its own before this one
    // is handled.
    if (const Entry* held = std::exchange(pendingBegin_[line], nullptr)) open(*held);
    // Only a transaction that sent something can be continued.
    if (e.kind == Kind::Discard || !last || !last->finished || last->sent.isEmpty()) return open(e);
    pendingBegin_[line] = &e;
    return all_.size();
  }
  const Entry* held = std::exchange(pendingBegin_[line], nullptr);
  if (!held) return open(e);
  // A request needs a new transaction, and so does a mark whose predecessor was dropped while it
  // was held.
  if (e.kind == Kind::Out || !last) {
    open(*held);
    return open(e);
  }
  // Nothing sent: the exchange goes on with the one before.
  last->entries.push_back(held);
  last->finished = false;
  last->linesBefore = last->linesDone;
  // An exchange with 1 awaited and 1 done, continued by Begin 1 and End 1, ends as 2 awaited and 2
  // done: linesBefore carries the first count into add(). An unmarked transaction stays at -1.
  if (last->linesAwaited >= 0) last->linesAwaited += held->lines;
  comms::traffic::add(*last, e);
  return std::size_t(at - dropped_);
}

void TransactionGrouper::placeHeld() {
  for (const Entry*& held : pendingBegin_)
    if (held) open(*std::exchange(held, nullptr));
}

void TransactionGrouper::dropFirst() {
  if (all_.empty()) return;
  all_.pop_front();
  ++dropped_;
}

void TransactionGrouper::clear() {
  all_.clear();
  dropped_ = 0;
  open_[0] = open_[1] = -1;
  pendingBegin_[0] = pendingBegin_[1] = nullptr;
}

std::vector<Transaction> transactions(const std::deque<Entry>& entries) { return group(entries); }
std::vector<Transaction> transactions(const std::vector<Entry>& entries) { return group(entries); }

QString visible(const QByteArray& bytes) {
  QString s;
  s.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // miss the Latin-1 range.
    const uchar c = uchar(ch);
    if (c == '\r')
      s += QStringLiteral("<CR>");
    else if (c == '\n')
      s += QStringLiteral("<LF>");
    else if ((c >= 0x20 && c < 0x7f) || c >= 0xa0)
      s += QChar(c);
    else
      s += QStringLiteral("<%1>").arg(c, 2, 16, QLatin1Char('0'));
  }
  return s;
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

}  // namespace comms::traffic
