#pragma once
// The sessions a rig recorded before its lab database was set: the first
// start with one set asks (or the setting Record/SendEarlierSessions
// answers) whether they go to the server, once for the record. Those kept
// back stay on this computer only. The record's table `withheld` says so
// (record/store/SCHEMA.md): a row for each session kept back and for each
// of its certificates, and one for the answer itself; its rows are linked
// into the record's chain and sent like any other, so that the lab's check
// of the chain reads the links of a withheld row as withheld by the rig,
// not as a row missing on the server.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace record::lab {

// What Record/SendEarlierSessions holds: "ask" (also when it is empty or
// holds anything else), "yes" (send them) or "no" (keep them back).
enum class EarlierChoice { Ask, Send, KeepBack };
EarlierChoice earlierChoice(const QString& setting);

struct EarlierSessions {
  bool settled = false;  // answered before: nothing to ask
  QStringList uids;      // unsettled: the sessions the server never had, but `current`
  QString error;         // the record could not be read
};
// Read from the record at `localPath`, on a connection of its own.
EarlierSessions earlierSessions(const QString& localPath, const QString& currentUid);

// Settles the question in the session `currentUid`: `keptBack` stay on
// this computer (none: all go). The rows are linked into the chain at once.
// "" or the error.
QString settleEarlierSessions(const QString& localPath, const QString& currentUid, const QStringList& keptBack,
                              const QDateTime& now);

// The condition that a row of `table` (as "t") is withheld; "" for a table
// whose rows always go (the chain, the withheld rows themselves).
QString withheldCondition(const QString& table);

}  // namespace record::lab
