#include "link/TrafficTransactions.h"

namespace traffic {

QString Transaction::command() const {
  QByteArray c = sent;
  while (c.endsWith('\r') || c.endsWith('\n')) c.chop(1);
  return QString::fromLatin1(c);
}

QStringList Transaction::replyLines() const {
  QStringList lines;
  QByteArray current;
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
  if (e.kind == Kind::Begin || !open || open->finished) return true;
  // Without marks, a request after a reply is the next transaction.
  return open->linesAwaited < 0 && e.kind == Kind::Out && !open->received.isEmpty();
}

void add(Transaction& t, const Entry& e) {
  t.entries.push_back(&e);
  switch (e.kind) {
    case Kind::Begin:
      t.linesAwaited = e.lines;
      break;
    case Kind::Out:
    case Kind::In:
      (e.kind == Kind::Out ? t.sent : t.received) += e.bytes;
      t.endNs = e.lastNs;
      break;
    case Kind::End:
    case Kind::TimeOut:
      t.linesDone = e.lines;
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
  return {std::make_move_iterator(g.all().begin()), std::make_move_iterator(g.all().end())};
}

}  // namespace

std::size_t TransactionGrouper::add(const Entry& e) {
  qint64& at = open_[int(e.line)];
  Transaction* open = at >= dropped_ ? &all_[std::size_t(at - dropped_)] : nullptr;
  if (beginsNew(e, open)) {
    all_.push_back(begin(e));
    at = dropped_ + qint64(all_.size()) - 1;
  }
  const std::size_t i = std::size_t(at - dropped_);
  ::traffic::add(all_[i], e);
  return i;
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
}

std::vector<Transaction> transactions(const std::deque<Entry>& entries) { return group(entries); }
std::vector<Transaction> transactions(const std::vector<Entry>& entries) { return group(entries); }

QString visible(const QByteArray& bytes) {
  QString s;
  s.reserve(bytes.size());
  for (char ch : bytes) {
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

}  // namespace traffic
