#pragma once
// The byte log read as transactions: one per GetCommsReading, with what was
// sent, what came back and how it ended. Bytes outside any transaction (none
// in the program's own use) form transactions of their own, without marks.

#include <QByteArray>
#include <QStringList>
#include <deque>
#include <vector>

#include "link/TrafficLog.h"

namespace comms::traffic {

struct Transaction {
  Line line = Line::Transmitter;
  qint64 firstSeq = 0;
  qint64 beginNs = 0;
  qint64 endNs = 0;   // the end mark's time; the last byte's when none
  qint64 wallMs = 0;  // at its beginning
  QByteArray sent;
  QByteArray received;
  int linesAwaited = -1;  // -1: not marked
  int linesDone = 0;
  int linesBefore = 0;  // lines done before a continuation (see TransactionGrouper)
  bool timedOut = false;
  bool finished = false;              // its end was marked
  bool discarded = false;             // what it received was thrown away, nothing sent
  std::vector<const Entry*> entries;  // in order; point into the log given

  qint64 durationNs() const { return endNs - beginNs; }
  // The command as text, without its CR.
  QString command() const;
  // The received lines, each without its CR; a LF that leads or follows a
  // line is dropped, an unfinished last line is kept.
  QStringList replyLines() const;
};

std::vector<Transaction> transactions(const std::deque<Entry>& entries);
std::vector<Transaction> transactions(const std::vector<Entry>& entries);

// The same grouping, entry by entry as the log grows: an entry either opens
// a transaction (appended) or goes to the open one of its line (which may
// be any of the latest). The entries must stay where they are while their
// transaction is held.
//
// A marked exchange that sends nothing continues the transaction before it
// on its line: a read-back takes the echo of its "!VE" and then the value
// line in exchanges of their own, and is one exchange to whoever reads the
// log. So a Begin mark is held until the next entry of its line: a request
// opens a new transaction with it; a reply or an end mark continues the
// last one.
class TransactionGrouper {
 public:
  // The position in all() of the transaction `e` went to; all().size() for
  // a Begin mark held until the next entry of its line.
  std::size_t add(const Entry& e);
  // A Begin mark still held opens its transaction.
  void placeHeld();
  const std::deque<Transaction>& all() const { return all_; }
  // Forgets the oldest transaction.
  void dropFirst();
  void clear();

 private:
  std::size_t open(const Entry& e);

  std::deque<Transaction> all_;
  qint64 dropped_ = 0;       // transactions forgotten before all_.front()
  qint64 open_[2] = {-1, -1};  // the latest of each line, counted from the first ever
  const Entry* pendingBegin_[2] = {nullptr, nullptr};  // a Begin mark not yet placed
};

// Bytes as readable text: printable Latin-1 as is, CR as <CR>, LF as <LF>,
// anything else as <hh>.
QString visible(const QByteArray& bytes);
// "21 56 45 20 33 30 0d"
QString hex(const QByteArray& bytes);

}  // namespace comms::traffic
