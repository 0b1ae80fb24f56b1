/*
 * Stores one accepted match of invented readings through a Recorder and reports percentiles of the
 * write times that the recorder itself kept. Keeping them is switched on before the session
 * begins, and both the times and the session's incomplete flag are fetched before `endSession()`.
 * Nothing waits between two readings.
 */
#include "RecordCost.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "record/Recorder.h"

QString recordCostReport(int readings) {
  // A temporary folder, never the user's data folder; the figure names its
  // file system, since the sync of each commit costs what the disk makes it.
  QTemporaryDir dir;
  if (!dir.isValid()) return QStringLiteral("record: no temporary folder");
  record::Recorder rec;
  rec.keepWriteTimes(true);
  if (!rec.beginSession(dir.filePath(QStringLiteral("record.sqlite")), record::SessionInfo{}))
    return QStringLiteral("record: the store did not open: %1").arg(rec.store().lastError());
  journal::MatchSetup setup;
  setup.readings = readings;
  setup.lowerLimit = 190;
  setup.upperLimit = 210;
  setup.fullScale = 1000;
  setup.tolerance = QStringLiteral("1.0%");
  setup.units = QStringLiteral("ltr/min");
  rec.operationStarted(journal::Operation::PointMatch);
  rec.matchStarted(setup);
  for (int i = 1; i <= readings; ++i) {
    journal::Reading r;
    r.index = i;
    r.time = QDateTime::currentDateTimeUtc();
    r.meterField = QStringLiteral("  200.00");
    r.flow = 200;
    r.yBits = 5000;
    // Runs through 10000 to 10006; a full cycle averages the 10003 that the match's end gives.
    r.xBits = 10000 + i % 7;
    r.transmitterReply = QStringLiteral("M 0000 0000 0 010003");
    rec.readingTaken(r);
  }
  rec.matchEnded(
      {journal::MatchResult::Accepted, QStringLiteral("200"), QStringLiteral("5000"), QStringLiteral("10003")});
  rec.operationEnded(journal::Outcome::Completed, QString());
  std::vector<qint64> t = rec.readingWriteTimes();
  const bool incomplete = rec.session().info.incomplete;
  rec.endSession();
  // With no times, or a session marked incomplete, no figures are given at all.
  if (t.empty() || incomplete) return QStringLiteral("record: writing a reading failed");
  std::sort(t.begin(), t.end());
  // Takes the element at the truncated position q * size, with the clamp keeping q = 1 inside the
  // vector. Of 10 sorted times the median is t[5], the sixth smallest, and the 99th percentile
  // t[9], the largest. The factor turns ns into ms.
  const auto at = [&](double q) { return double(t[std::min(t.size() - 1, std::size_t(q * t.size()))]) * 1e-6; };
  return QStringLiteral(
             "record: storing one reading, back to back, each on the disk before the next is stored (SQLite, WAL, %1 "
             "readings, %2 on %3): "
             "median %4 ms, 99th percentile %5 ms")
      .arg(readings)
      .arg(QString::fromLatin1(QStorageInfo(dir.path()).fileSystemType()), QDir::toNativeSeparators(QDir::tempPath()))
      .arg(at(0.5), 0, 'f', 3)
      .arg(at(0.99), 0, 'f', 3);
}
