/*
 * Checks every rig's chain of links against the row revisions the lab server holds. All revisions
 * are first loaded into one map with their digests computed afresh, together with the withheld and
 * the still running sessions. Each chain is then walked link by link, which yields the changed and
 * the deleted rows. Last, the revisions whose row no link named are reported as inserted, or
 * counted as awaiting when their session still runs.
 */
#include "record/lab/LabChain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <set>

#include "record/store/Schema.h"

namespace record::lab {

namespace {

using store::chain::ChainReport;
using store::chain::Finding;
using store::chain::Link;

// One row revision as the server holds it now; `linked` is set when a link names exactly this
// revision.
struct Revision {
  QString digest;
  QString session;
  bool linked = false;
};

}  // namespace

std::vector<ChainReport> verifyChains(QSqlDatabase& db) {
  // An error at any step gives a single report that carries it; findings collected so far are not
  // returned.
  const auto failed = [](const QSqlQuery& q) {
    ChainReport r;
    r.error = q.lastError().text();
    return std::vector<ChainReport>{r};
  };
  QSqlQuery q(db);
  // Whole tables are read here, and forward-only spares Qt from keeping the rows already passed.
  q.setForwardOnly(true);
  // to_regclass gives NULL for an unknown table where a SELECT from it would fail, so a server
  // without chains is told apart from an error.
  if (!q.exec(QStringLiteral("SELECT to_regclass('record_chain_rev') IS NOT NULL")) || !q.next()) return failed(q);
  if (!q.value(0).toBool()) return {};
  q.finish();

  // Every row revision the server holds, by table, key and revision.
  std::map<std::tuple<QString, QString, qint64>, Revision> revisions;
  for (const QString& table : store::schema::chainedTables()) {
    if (!q.exec(QStringLiteral("SELECT * FROM %1_rev").arg(table))) return failed(q);
    // The session is kept so that an unlinked row can later be matched against the running ones.
    const QString sessionColumn =
        table == QLatin1String("sessions") ? QStringLiteral("uid") : QStringLiteral("session_uid");
    while (q.next()) {
      const QSqlRecord row = q.record();
      revisions[{table, store::chain::rowKey(table, row), row.value(QStringLiteral("revision")).toLongLong()}] = {
          store::chain::digest(table, row), row.value(sessionColumn).toString(), false};
    }
  }
  // What the rigs withheld: whole sessions, and certificates of them.
  std::set<QString> withheldSessions;
  std::map<QString, QString> withheldCertificates;  // number -> its session
  if (!q.exec(QStringLiteral("SELECT to_regclass('withheld_rev') IS NOT NULL")) || !q.next()) return failed(q);
  if (q.value(0).toBool()) {
    if (!q.exec(QStringLiteral("SELECT table_name, row_key, session_uid FROM withheld_rev"))) return failed(q);
    while (q.next()) {
      if (q.value(0).toString() == QLatin1String("certificates"))
        withheldCertificates[q.value(1).toString()] = q.value(2).toString();
      else if (q.value(0).toString() == QLatin1String("sessions"))
        withheldSessions.insert(q.value(1).toString());
    }
  }
  // The session whose withheld row a link names; "" when the row is not
  // withheld. A row's session is its key's first part (a session's uid,
  // the session_uid of its rows); a certificate is named itself.
  const auto withheldIn = [&](const Link& l) -> QString {
    if (l.table == QLatin1String("certificates")) {
      const auto it = withheldCertificates.find(l.key);
      return it == withheldCertificates.end() ? QString() : it->second;
    }
    if (l.table == QLatin1String("withheld")) return QString();
    // For a key "abc/12" this is "abc"; the key of a session has no slash and is taken whole.
    const QString session = l.key.section(QLatin1Char('/'), 0, 0);
    return withheldSessions.count(session) ? session : QString();
  };
  // Rows of these sessions may simply not be linked yet, so a missing link is no finding for them.
  std::set<QString> running;
  if (!q.exec(QStringLiteral("SELECT uid FROM sessions WHERE ended_utc IS NULL AND interrupted = 0"))) return failed(q);
  while (q.next()) running.insert(q.value(0).toString());

  // The order by position puts each chain's links in sequence, so front() below is its lowest link
  // here.
  if (!q.exec(QStringLiteral("SELECT * FROM record_chain_rev ORDER BY store_uid, pos"))) return failed(q);
  std::map<QString, std::vector<Link>> chains;
  while (q.next()) {
    Link l = store::chain::linkFrom(q.record());
    chains[l.storeUid].push_back(std::move(l));
  }
  std::vector<ChainReport> out;
  std::set<std::pair<QString, QString>> linkedRows;
  for (const auto& [uid, links] : chains) {
    ChainReport r;
    r.chained = true;
    r.storeUid = uid;
    // Only the link at position 1 tells when the chain began; if the first one held is a later
    // one, the start stays unknown.
    r.began = links.front().pos == 1 ? links.front().sealed : QString();
    // This looks at the links as a chain; the loop after it looks at the rows they name.
    store::chain::checkLinks(links, r);
    std::set<QString> sessionsWithheld;
    for (const Link& l : links) {
      if (l.table.isEmpty()) continue;
      if (l.beforeChain) ++r.beforeChain;
      // Noted before the revision is looked up, so a row counts as linked even when the server
      // holds only another revision of it. If a link names revision 2 and the server has only 3,
      // revision 3 is not reported as inserted.
      linkedRows.insert({l.table, l.key});
      const auto it = revisions.find({l.table, l.key, l.revision});
      if (it == revisions.end()) {
        // A revision replaced on the rig before it was sent: the server has
        // a later one.
        const auto later = revisions.upper_bound({l.table, l.key, l.revision});
        // The map is sorted by table, key and revision, so upper_bound lands on the next higher
        // revision of the same row if there is one. For a link to revision 1 with only 3 on the
        // server it finds 3, and the link is passed over.
        if (later != revisions.end() && std::get<0>(later->first) == l.table && std::get<1>(later->first) == l.key)
          continue;
        // Kept on the rig's computer, as its withheld rows (linked by a
        // chain themselves) say.
        if (const QString session = withheldIn(l); !session.isEmpty()) {
          // Links are counted here, sessions in the set: three links into one kept session give 3
          // withheld and 1 session.
          ++r.withheld;
          sessionsWithheld.insert(session);
          continue;
        }
        r.findings.push_back({Finding::Kind::Deleted, l.pos,
                              QStringLiteral("%1 %2 revision %3 is not on the server (deleted there, or not sent yet): "
                                             "link %4 (linked %5) names it")
                                  .arg(l.table, l.key)
                                  .arg(l.revision)
                                  .arg(l.pos)
                                  .arg(l.sealed)});
        continue;
      }
      it->second.linked = true;
      if (it->second.digest != l.digest)
        r.findings.push_back({Finding::Kind::Changed, l.pos,
                              QStringLiteral("%1 %2 revision %3 was changed on the server after link %4 (linked %5)")
                                  .arg(l.table, l.key)
                                  .arg(l.revision)
                                  .arg(l.pos)
                                  .arg(l.sealed)});
    }
    r.withheldSessions = qint64(sessionsWithheld.size());
    out.push_back(std::move(r));
  }
  // Rows none of whose revisions any chain links.
  ChainReport unlinked;
  unlinked.chained = true;
  unlinked.storeUid = QStringLiteral("(no chain)");
  for (const auto& [at, revision] : revisions) {
    const auto& [table, key, number] = at;
    if (revision.linked || linkedRows.count({table, key})) continue;
    if (running.count(revision.session)) {
      ++unlinked.awaiting;
      continue;
    }
    // The largest position sorts these behind every finding that belongs to a link.
    unlinked.findings.push_back({Finding::Kind::Inserted, std::numeric_limits<qint64>::max(),
                                 QStringLiteral("%1 %2 revision %3 was inserted on the server: no link of any "
                                                "rig's chain names it")
                                     .arg(table, key)
                                     .arg(number)});
  }
  if (!unlinked.findings.empty() || unlinked.awaiting > 0) {
    // With no chain at all the unlinked rows make up a report of their own. Otherwise they join
    // the first chain's report, since nothing ties them to a certain rig.
    if (out.empty()) out.push_back(std::move(unlinked));
    else {
      out.front().findings.insert(out.front().findings.end(), unlinked.findings.begin(), unlinked.findings.end());
      out.front().awaiting += unlinked.awaiting;
    }
  }
  // Stable, so findings at the same position stay in the order they were made.
  for (ChainReport& r : out)
    std::stable_sort(r.findings.begin(), r.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.pos < b.pos; });
  return out;
}

}  // namespace record::lab
