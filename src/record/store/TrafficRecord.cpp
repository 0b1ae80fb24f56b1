#include "record/store/TrafficRecord.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "record/store/Codes.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"

namespace record::store {

namespace {

QString dataText(const comms::traffic::Entry& e) {
  return comms::traffic::isData(e.kind) ? QString::fromLatin1(e.bytes.toHex()) : QString::number(e.lines);
}

bool entryFrom(const QSqlQuery& q, comms::traffic::Entry* e) {
  bool ok = false;
  e->seq = q.value(0).toLongLong(&ok);
  if (!ok || !comms::traffic::lineFromName(q.value(1).toString(), &e->line)) return false;
  if (!comms::traffic::kindFromName(q.value(2).toString(), &e->kind)) return false;
  const QString data = q.value(3).toString();
  if (comms::traffic::isData(e->kind)) {
    e->bytes = QByteArray::fromHex(data.toLatin1());
    if (data.isEmpty() || data.size() != 2 * e->bytes.size()) return false;
  } else {
    e->lines = data.toInt(&ok);
    if (!ok) return false;
  }
  e->monoNs = e->lastNs = q.value(4).toLongLong(&ok);
  if (!ok) return false;
  const QDateTime wall = codes::timeFrom(q.value(5).toString());
  if (!wall.isValid()) return false;
  e->wallMs = wall.toMSecsSinceEpoch();
  return true;
}

}  // namespace

bool saveTraffic(RecordStore& store, const QString& uid, const std::vector<comms::traffic::Entry>& entries,
                 QString* error) {
  if (entries.empty()) return true;
  QSqlDatabase db = QSqlDatabase::database(store.connectionName(), false);
  if (!db.isOpen() || !db.transaction()) {
    *error = QStringLiteral("the record is not open for the traffic: %1").arg(db.lastError().text());
    return false;
  }
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO traffic (session_uid, seq, port, direction, data, mono_ns, wall_utc) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  for (const comms::traffic::Entry& e : entries) {
    q.addBindValue(uid);
    q.addBindValue(e.seq);
    q.addBindValue(comms::traffic::lineName(e.line));
    q.addBindValue(comms::traffic::kindName(e.kind));
    q.addBindValue(dataText(e));
    q.addBindValue(e.monoNs);
    q.addBindValue(codes::time(QDateTime::fromMSecsSinceEpoch(e.wallMs, Qt::UTC)));
    if (!q.exec()) {
      *error = QStringLiteral("the traffic was not recorded: %1").arg(q.lastError().text());
      db.rollback();
      return false;
    }
  }
  if (!db.commit()) {
    *error = QStringLiteral("the traffic was not recorded: %1").arg(db.lastError().text());
    db.rollback();
    return false;
  }
  return true;
}

std::optional<std::vector<comms::traffic::Entry>> loadTraffic(const RecordStore& store, const QString& uid,
                                                              QString* error) {
  QSqlQuery q(QSqlDatabase::database(store.connectionName(), false));
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT seq, port, direction, data, mono_ns, wall_utc FROM traffic WHERE session_uid = ? "
                     "ORDER BY seq"));
  q.addBindValue(uid);
  if (!q.exec()) {
    *error = QStringLiteral("the traffic cannot be read: %1").arg(q.lastError().text());
    return std::nullopt;
  }
  std::vector<comms::traffic::Entry> out;
  while (q.next()) {
    comms::traffic::Entry e;
    if (!entryFrom(q, &e)) {
      *error = QStringLiteral("the traffic row %1 of the session is damaged").arg(q.value(0).toString());
      return std::nullopt;
    }
    out.push_back(std::move(e));
  }
  return out;
}

void TrafficRecorder::beginSession(const QString& uid, qint64 after) {
  uid_ = uid;
  written_ = after < 0 ? log_.lastSeq() : after;
  cost_ = leftOut_ = 0;
  full_ = false;
}

bool TrafficRecorder::flush(QString* error) {
  if (uid_.isEmpty()) return true;
  return write(log_.since(written_), error);
}

bool TrafficRecorder::flushSettled(QString* error) {
  if (uid_.isEmpty()) return true;
  std::vector<comms::traffic::Entry> fresh = log_.since(written_);
  if (!fresh.empty()) fresh.pop_back();
  return write(std::move(fresh), error);
}

bool TrafficRecorder::write(std::vector<comms::traffic::Entry> fresh, QString* error) {
  if (fresh.empty()) return true;
  const qint64 last = fresh.back().seq;
  qint64 cost = cost_;
  std::size_t keep = 0;
  // Once one entry is left out, so is every later one: the record holds the
  // session's start without holes, which is what a replay needs.
  for (; keep < fresh.size() && !full_; ++keep) {
    const qint64 c = fresh[keep].bytes.size() + comms::traffic::kEntryCost;
    if (cost + c > bound_) break;
    cost += c;
  }
  qint64 leftOut = 0;
  for (std::size_t i = keep; i < fresh.size(); ++i) leftOut += fresh[i].bytes.size();
  const bool cut = keep < fresh.size();
  fresh.resize(keep);
  QString why;
  if (!saveTraffic(store_, uid_, fresh, &why)) {
    if (error) *error = why;
    return false;
  }
  written_ = last;
  cost_ = cost;
  leftOut_ += leftOut;
  full_ = full_ || cut;
  return true;
}

SessionTraffic::SessionTraffic(const comms::traffic::TrafficLog& log, Recorder& recorder)
    : log_(log), recorder_(recorder), traffic_(log, recorder.store()) {
  connection_ = QObject::connect(&recorder_, &Recorder::changed, [this] { flush(); });
  settled_ = QObject::connect(&recorder_, &Recorder::committed, [this] {
    if (follows()) traffic_.flushSettled();
  });
  if (recorder_.recording()) traffic_.beginSession(recorder_.session().info.uid, 0);
}

SessionTraffic::~SessionTraffic() {
  QObject::disconnect(connection_);
  QObject::disconnect(settled_);
  flush();
}

bool SessionTraffic::follows() {
  if (!recorder_.recording()) return false;
  const QString& uid = recorder_.session().info.uid;
  // A session begun since the last flush owns what is not yet written.
  if (uid != traffic_.sessionUid()) traffic_.beginSession(uid, traffic_.writtenUpTo());
  return true;
}

void SessionTraffic::flush() {
  // A refused write stays in the log for the next flush; the recorder has
  // told the operator already when its store fails.
  if (follows()) traffic_.flush();
}

}  // namespace record::store
