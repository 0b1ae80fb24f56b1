/*
 * Keeps received chunks in a bounded queue under one mutex and renders them as text. Each ByteLog
 * method holds the lock for its whole run and readers get copies, so a caller can walk the result
 * while the writer goes on appending. The two formatting functions take no lock, as they work on
 * the caller's own data.
 */
#include "sim/core/ByteLog.h"

namespace sim {

void ByteLog::append(LogEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMaxEntries) entries_.pop_front();
}

QList<LogEntry> ByteLog::entries() const {
  std::lock_guard lock(mutex_);
  return QList<LogEntry>(entries_.begin(), entries_.end());
}

QByteArray ByteLog::received(Instr instr) const {
  std::lock_guard lock(mutex_);
  QByteArray all;
  for (const LogEntry& e : entries_)
    if (e.instr == instr) all += e.bytes;
  return all;
}

void ByteLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

QString escapeBytes(const QByteArray& bytes) {
  QString out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r')
      out += QStringLiteral("\\r");
    else if (c == '\n')
      out += QStringLiteral("\\n");
    else if (c == '\\')
      out += QStringLiteral("\\\\");
    else if (c < 0x20 || c >= 0x7f)
      out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    else
      out += QLatin1Char(ch);
  }
  return out;
}

QString formatLogEntry(const LogEntry& entry) {
  QString hex;
  for (char ch : entry.bytes) {
    if (!hex.isEmpty()) hex += u' ';
    hex += QStringLiteral("%1").arg(static_cast<unsigned char>(ch), 2, 16, QLatin1Char('0'));
  }
  // The three texts go in with one arg() call: in a chain, received bytes such as "%4" would be
  // taken for a placeholder.
  return QStringLiteral("%1 %2 < %3  [%4]")
      .arg(double(entry.usec) / 1e6, 0, 'f', 6)
      .arg(instrName(entry.instr), escapeBytes(entry.bytes), hex);
}

}  // namespace sim
