/*
 * Records a number of sessions through a Recorder into one SQLite file, wipes that file's chain
 * and times `chain::begin` linking every row again, then times a read-only `verify()` over the
 * result. The three phases run in this order on the same path: the walk goes over links that the
 * second phase has committed. They also share one timer that is restarted for each, so a phase's
 * figure has to be read before the next `start()`. An error in any phase gives a one-line message
 * instead of the figures.
 */
#include "ChainCost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "record/store/RecordChain.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "record/store/Schema.h"

namespace {

// One session of one accepted match of `readings` readings, as the
// program records it.
bool recordSession(const QString& path, int readings) {
  record::store::Recorder rec;
  rec.setNotifier([](const QString&, const QString&) {});
  if (!rec.beginSession(path, record::store::SessionInfo{})) return false;
  core::journal::MatchSetup setup;
  setup.percent = 20;
  setup.lowerLimit = 190;
  setup.upperLimit = 210;
  setup.readings = readings;
  setup.tolerance = QStringLiteral("1.0%");
  setup.fullScale = 1000;
  setup.units = QStringLiteral("ltr/min");
  rec.operationStarted(core::journal::Operation::PointMatch);
  rec.matchStarted(setup);
  const QDateTime start = QDateTime::currentDateTimeUtc();
  for (int i = 1; i <= readings; ++i) {
    core::journal::Reading r;
    r.index = i;
    // The 150 ms steps exist only in the stamps; the loop itself does not wait. Reading 20 is
    // stamped 3 s after `start`, however soon it is stored.
    r.time = start.addMSecs(i * 150);
    r.meterField = QStringLiteral("  200.%1").arg(i % 10);
    r.flow = 200 + (i % 10) / 10.0;
    r.yBits = 5000;
    r.xBits = 10000 + i;
    r.transmitterReply = QStringLiteral("M 0000 0000 0 %1").arg(10000 + i);
    rec.readingTaken(r);
    // The loop does not return to an event loop, so events posted to this thread get their turn
    // here, after each reading.
    QCoreApplication::processEvents();
  }
  core::journal::MatchEnd end;
  end.result = core::journal::MatchResult::Accepted;
  // The averages fit 20 readings: the last digits average 4.5, hence 200.45, and X averages
  // 10010.5, cut to 10010.
  end.averageFlow = QStringLiteral("200.45");
  end.averageY = QStringLiteral("5000");
  end.averageX = QStringLiteral("10010");
  rec.matchEnded(end);
  rec.commandSent({QStringLiteral("!SE 43 10010"), true, QStringLiteral("OK"), 43, QStringLiteral("10010")});
  rec.operationEnded(core::journal::Outcome::Completed, QString());
  QCoreApplication::processEvents();
  rec.endSession();
  return true;
}

// Runs `work` on a connection of its own; "" or the error.
template <typename Work>
QString onConnection(const QString& path, Work work) {
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chain-cost"));
    db.setDatabaseName(path);
    error = db.open() ? work(db) : db.lastError().text();
  }
  // Qt wants no handle or query left on a connection when its name is removed. The block above has
  // destroyed `db` by now, and `work` its own queries.
  QSqlDatabase::removeDatabase(QStringLiteral("chain-cost"));
  return error;
}

}  // namespace

QString chainCostReport(bool quick) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("record.sqlite"));
  const int sessions = quick ? 20 : 100;
  const int readings = 20;
  QElapsedTimer timer;
  timer.start();
  for (int s = 0; s < sessions; ++s)
    if (!recordSession(path, readings)) return QStringLiteral("record's chain: the record could not be made\n");
  // Opening and closing the store count too, since each session does both. 20 sessions in 0.5 s
  // give 5e8 / 20 / 1e6 = 25 ms.
  const double perSession = double(timer.nsecsElapsed()) / sessions / 1e6;

  // The chain begun afresh over every row, as the upgrade that brings it
  // does: its links gone, every row unlinked.
  qint64 rows = 0;
  double upgradeMs = 0;
  QString error = onConnection(path, [&](QSqlDatabase& db) -> QString {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("DELETE FROM record_chain"))) return q.lastError().text();
    for (const QString& t : record::store::schema::chainedTables()) {
      if (!q.exec(QStringLiteral("UPDATE %1 SET chain_revision = 0").arg(t))) return q.lastError().text();
      if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(t)) || !q.next()) return q.lastError().text();
      // The sum over the chained tables is the divisor of both costs per row below.
      rows += q.value(0).toLongLong();
    }
    QString why;
    // Started after the wiping and counting, so those stay out of the figure; the commit is inside
    // it.
    timer.start();
    if (!db.transaction() || !record::store::chain::begin(db, QDateTime::currentDateTimeUtc(), &why) || !db.commit())
      return why.isEmpty() ? db.lastError().text() : why;
    upgradeMs = double(timer.nsecsElapsed()) / 1e6;
    return QString();
  });
  double walkMs = 0;
  qint64 links = 0;
  if (error.isEmpty()) {
    record::store::RecordStore store;
    if (!store.open(path, record::store::RecordStore::Access::ReadOnly).usable()) error = store.lastError();
    // The store is already open here, so only the walk is timed.
    timer.start();
    const record::store::chain::ChainReport report = store.chain().verify();
    walkMs = double(timer.nsecsElapsed()) / 1e6;
    links = report.links;
    // An error from opening the store is kept in preference to the walk's own.
    if (error.isEmpty() && !report.error.isEmpty()) error = report.error;
  }
  if (!error.isEmpty()) return QStringLiteral("record's chain: not measured: %1\n").arg(error);
  return QStringLiteral(
             "record's chain, over %1 rows of %2 sessions (a match of %3 readings each, %4 ms to record a session): "
             "the upgrade pass that begins it links them in %5 ms (%6 us a row, what linking costs a row as the "
             "program records); --verify-record walks its %7 links in %8 ms (%9 us a row)\n")
      .arg(rows)
      .arg(sessions)
      .arg(readings)
      .arg(perSession, 0, 'f', 1)
      .arg(upgradeMs, 0, 'f', 1)
      .arg(upgradeMs * 1000 / double(rows), 0, 'f', 1)
      .arg(links)
      .arg(walkMs, 0, 'f', 1)
      .arg(walkMs * 1000 / double(rows), 0, 'f', 1);
}
