/*
 * Simulates a serial line as a queue of characters, each with its arrival time on the fake clock.
 * A write is recorded and handed to onWrite, which may queue an answer with deliver(); Input()
 * later takes the characters whose time has come. Failed calls return false and leave their reason
 * in error_.
 */
#include "support/ScriptedPort.h"

void ScriptedPort::deliver(const QString& text, double afterMs, double perCharMs) {
  qint64 at = clock_.nowNs() + qint64(afterMs * 1e6);
  // New text never overtakes queued text. The queue stays sorted by time, which lets Input() and
  // charactersWaiting() stop at the first character still to come.
  if (!arrivals_.empty() && arrivals_.back().atNs > at) at = arrivals_.back().atNs;
  for (QChar c : text) {
    arrivals_.push_back({at, c});
    clock_.scheduleWake(at);
    at += qint64(perCharMs * 1e6);
  }
}

QString ScriptedPort::pendingInput() const {
  QString s;
  for (const Arrival& a : arrivals_)
    if (a.atNs <= clock_.nowNs()) s += a.ch;
  return s;
}

bool ScriptedPort::setCommPort(int n) {
  if (open_) {
    error_ = QStringLiteral("port is open");
    return false;
  }
  if (n < 1 || n > 255) {
    error_ = QStringLiteral("invalid port number %1").arg(n);
    return false;
  }
  commPort_ = n;
  return true;
}

bool ScriptedPort::setSettings(const QString& s) {
  settings = s;
  return true;
}

bool ScriptedPort::setInputLen(int n) {
  inputLen = n;
  return true;
}

bool ScriptedPort::setRThreshold(int) { return true; }

bool ScriptedPort::setPortOpen(bool open) {
  if (!open) {
    // Closing a closed port succeeds without counting, and only an open port gives its number back
    // to taken.
    if (open_) {
      ++closes;
      if (taken) taken->erase(commPort_);
    }
    open_ = false;
    return true;
  }
  if (open_) {
    error_ = QStringLiteral("already open");
    return false;
  }
  if (!existing.count(commPort_)) {
    error_ = QStringLiteral("COM%1: no such device").arg(commPort_);
    return false;
  }
  if (taken && taken->count(commPort_)) {
    error_ = QStringLiteral("COM%1 is in use").arg(commPort_);
    return false;
  }
  if (taken) taken->insert(commPort_);
  open_ = true;
  ++opens;
  return true;
}

bool ScriptedPort::setOutput(const QString& text) {
  if (!open_) {
    error_ = QStringLiteral("port is closed");
    return false;
  }
  writes << text;
  if (onWrite) onWrite(*this, text);
  return true;
}

std::optional<QString> ScriptedPort::Input() {
  // A closed port gives nullopt; an open one with nothing arrived gives an empty string.
  if (!open_) return std::nullopt;
  QString out;
  // An inputLen of 0 means no limit: everything that has arrived is read.
  const int max = inputLen > 0 ? inputLen : 1 << 30;
  while (!arrivals_.empty() && arrivals_.front().atNs <= clock_.nowNs() && out.size() < max) {
    out += arrivals_.front().ch;
    arrivals_.pop_front();
  }
  return out;
}

qint64 ScriptedPort::charactersWaiting() const {
  if (!open_) return 0;
  qint64 n = 0;
  for (const Arrival& a : arrivals_) {
    if (a.atNs > clock_.nowNs()) break;
    ++n;
  }
  return n;
}
