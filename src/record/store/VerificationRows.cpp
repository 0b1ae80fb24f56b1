// Each write is one statement and so one transaction of its own, committed
// before it returns, or deferred (Durability.h). The reading's insert, in
// the loop of a run, is prepared once (record/store/StoreStatements.h).

#include "record/store/VerificationRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

#include "record/store/Codes.h"
#include "record/store/Durability.h"
#include "record/store/RunRows.h"
#include "record/store/StoreConnection.h"
#include "record/store/StoreStatements.h"
#include "record/store/StoreValues.h"

namespace record::store {

namespace {

// A line without text is kept as null to hold its place: "a", none, "b" become ["a",null,"b"], so
// the later lines keep their index.
QString tableJson(const comms::tx::TableLines& table) {
  QJsonArray a;
  for (const auto& line : table) a.append(line ? QJsonValue(*line) : QJsonValue());
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Lenient on purpose of shape: text that is not a JSON array gives a table without lines, an entry
// that is not a string leaves its line empty, and entries beyond the table's size are ignored.
comms::tx::TableLines tableFromJson(const QString& text) {
  comms::tx::TableLines table;
  const QJsonArray a = QJsonDocument::fromJson(text.toUtf8()).array();
  for (qsizetype i = 0; i < a.size() && i < qsizetype(table.size()); ++i)
    if (a[i].isString()) table[size_t(i)] = a[i].toString();
  return table;
}

}  // namespace

// Stores the setup only. The result columns are not named here; end() fills them, and load() takes
// a null result as a run that never ended.
bool VerificationRows::begin(const QString& uid, qint64 seq, qint64 opSeq, const core::journal::VerificationSetup& v) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "INSERT INTO verification_runs (session_uid, seq, op_seq, row_index, percent, lower_limit, upper_limit, "
      "readings, tolerance, full_scale, units, times_thousand, permissible_error, mpe, table_json, table_read, "
      "series, series_pass, approach, series_step, series_steps) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Binder qb;
  // The values are bound by place, so these groups must follow the column list: 3 keys, 9 columns
  // of the point, 4 of the limits and the table, 5 of the series, 21 in all.
  for (const QVariant& x : {str(uid), QVariant(seq), QVariant(opSeq)}) qb.add(x);
  bindPoint(qb, v.point);
  for (const QVariant& x :
       {str(v.permissibleError), QVariant(v.mpe), str(tableJson(v.table)), QVariant(v.tableRead ? 1 : 0)})
    qb.add(x);
  // A run outside a series binds all five series columns as NULL, each with its column's type;
  // load() tells such a run by the null `series`.
  const QVariant none(QMetaType(QMetaType::Int));
  const std::optional<core::journal::SeriesStep>& step = v.series;
  qb.add(step ? QVariant(step->series) : none);
  qb.add(step ? QVariant(step->pass) : none);
  qb.add(step ? QVariant(codes::approach(step->approach)) : QVariant(QMetaType(QMetaType::QString)));
  qb.add(step ? QVariant(step->step) : none);
  qb.add(step ? QVariant(step->steps) : none);
  return durability_.write("begin verification", sql, qb);
}

// `runSeq` is the `seq` given to begin(), by which load() finds the run again; `seq` is the
// reading's own and sets the order of loading. A missing indication is bound as NULL, and then the
// loaded run has no result.
bool VerificationRows::addReading(const QString& uid, qint64 seq, qint64 runSeq, const VerificationReading& p) {
  if (!connection_.ready()) return false;
  const core::journal::Reading& r = p.reading;
  Binder qb;
  for (const QVariant& v :
       {str(uid), QVariant(seq), QVariant(runSeq), QVariant(r.index), str(codes::time(r.time)), str(r.meterField),
        QVariant(r.flow), QVariant(r.yBits), QVariant(r.xBits), number(p.indicated), str(r.transmitterReply),
        number(r.meterReplyMs), number(r.transmitterReplyMs)})
    qb.add(v);
  return durability_.write("verification reading", kVerificationReadingSql, qb);
}

// Completes the row that begin() wrote, found by session and run. To SQL an UPDATE that matches no
// row is no error, so begin() has to come first.
bool VerificationRows::end(const QString& uid, qint64 runSeq, core::journal::VerificationEnd end,
                           const std::optional<VerificationResult>& r) {
  if (!connection_.ready()) return false;
  const QString sql = QStringLiteral(
      "UPDATE verification_runs SET result = ?, taken = ?, reference_mean = ?, indicated_mean = ?, error_fs = ?, "
      "error_reading = ?, std_dev = ?, std_error = ?, pass = ?, revision = revision + 1 "
      "WHERE session_uid = ? AND seq = ?");
  Binder qb;
  qb.add(codes::verificationEnd(end));
  // Without a result this is 0, even when reading rows exist for the run, and the figures below
  // are NULL.
  qb.add(r ? r->count : 0);
  qb.add(number(r ? std::optional(r->referenceMean) : std::nullopt));
  qb.add(number(r ? std::optional(r->indicatedMean) : std::nullopt));
  qb.add(number(r ? std::optional(r->errorFs) : std::nullopt));
  qb.add(number(r ? r->errorReading : std::nullopt));
  qb.add(number(r ? r->stdDev : std::nullopt));
  qb.add(number(r ? r->stdError : std::nullopt));
  qb.add(r ? QVariant(r->pass ? 1 : 0) : QVariant(QMetaType(QMetaType::Int)));
  qb.add(str(uid));
  qb.add(runSeq);
  return durability_.write("end verification", sql, qb);
}

// The figures of a run are worked out again from its readings: the stored
// ones are for whoever reads the store with SQL.
bool VerificationRows::load(const QString& uid, SessionRecord& rec, const std::map<qint64, std::size_t>& opAt) const {
  // Loads in steps that build on each other: the runs, their readings, the results, then settling
  // readings and targets. False can leave `rec` partly filled.
  const QSqlDatabase db = connection_.database();
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT seq, op_seq, row_index, percent, lower_limit, upper_limit, readings, tolerance, full_scale, units, "
      "times_thousand, permissible_error, mpe, table_json, table_read, result, series, series_pass, approach, "
      "series_step, series_steps FROM verification_runs WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!connection_.run("load verifications", q)) return false;
  std::map<qint64, VerificationRun*> runAt;
  while (q.next()) {
    // `opAt` leads from an operation's seq to its index in rec.operations. A run whose operation
    // is not there is skipped, and its readings with it, because runAt never learns of it.
    const auto it = opAt.find(q.value(1).toLongLong());
    if (it == opAt.end()) continue;
    VerificationRun v;
    v.setup.point = pointFrom(q, 2);
    v.setup.permissibleError = q.value(11).toString();
    v.setup.mpe = q.value(12).toDouble();
    v.setup.table = tableFromJson(q.value(13).toString());
    v.setup.tableRead = q.value(14).toInt() != 0;
    // A null result leaves `end` empty, and verificationResult then gives none, however many
    // readings there are.
    if (!q.value(15).isNull()) v.end = codes::verificationEndFrom(q.value(15).toString());
    // A series step needs both a known approach and a `series` that is not null; otherwise the run
    // loads as one outside a series.
    if (const std::optional<core::journal::Approach> a = codes::approachFrom(q.value(18).toString());
        a && !q.value(16).isNull())
      v.setup.series = core::journal::SeriesStep{q.value(16).toInt(), q.value(17).toInt(), *a, q.value(19).toInt(),
                                                 q.value(20).toInt()};
    auto& op = rec.operations[it->second];
    op.verification = std::move(v);
    // Points into rec.operations, so no operation may be added or moved until the last use of
    // runAt at the end of this method.
    runAt[q.value(0).toLongLong()] = &*op.verification;
  }
  // Ordered by seq, the readings arrive as they were numbered when stored, and the pair errors of
  // the result follow that order.
  q.prepare(QStringLiteral(
      "SELECT run_seq, reading_index, time_utc, meter_field, flow, y_bits, x_bits, indicated, transmitter_reply, "
      "meter_reply_ms, transmitter_reply_ms FROM verification_readings WHERE session_uid = ? ORDER BY seq"));
  q.addBindValue(uid);
  if (!connection_.run("load verification readings", q)) return false;
  while (q.next()) {
    const auto it = runAt.find(q.value(0).toLongLong());
    if (it == runAt.end()) continue;
    // The inner braces fill the Reading, the outer ones add the indication. That is why column 7
    // is left out between 6 and 8 and comes last.
    it->second->readings.push_back({{q.value(1).toInt(), codes::timeFrom(q.value(2).toString()), q.value(3).toString(),
                                     q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble(),
                                     q.value(8).toString(), optNumber(q.value(9)), optNumber(q.value(10))},
                                    optNumber(q.value(7))});
  }
  // Only now does each run have its readings and its end. The indications are those stored with
  // the readings, not looked up in the table again.
  for (auto& [seq, v] : runAt) v->result = verificationResult(v->setup, v->readings, v->end);
  // The two loaders ask these functions where a run's rows belong and get nullptr for a run not
  // loaded above. If the settling readings fail to load, the targets are not tried.
  return runs_.loadSettling(uid, [&](qint64 runSeq) -> std::vector<core::journal::SettlingReading>* {
    const auto it = runAt.find(runSeq);
    return it == runAt.end() ? nullptr : &it->second->settling;
  }) && runs_.loadTargets(uid, [&](qint64 runSeq) -> core::journal::MatchSetup* {
    const auto it = runAt.find(runSeq);
    return it == runAt.end() ? nullptr : &it->second->setup.point;
  });
}

}  // namespace record::store
