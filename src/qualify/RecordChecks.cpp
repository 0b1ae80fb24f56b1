// What the session leaves: its certificate under one number, and the record
// on the disk as the session ran.

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/report/Certificate.h"
#include "record/report/Exports.h"
#include "record/store/RecordChain.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"

namespace qualify {

namespace {
// The transmitter the qualification calibrates.
const QString kSerial = QStringLiteral("QUALIFICATION");
}  // namespace

// Names the session's instrument first, because the number is expected to begin with its serial,
// then saves the same session twice under different file names. The second save has to give the
// first one's number again.
Observed certificate(Rig& rig) {
  record::store::Identity identity;
  identity.serial = kSerial;
  identity.tag = QStringLiteral("vkr-sim");
  identity.workOrder = QStringLiteral("Operational qualification");
  identity.technician = rig.recorder().session().info.osUser;
  rig.recorder().setIdentity(identity);
  rig.program().settle();

  QStringList problems;
  QStringList numbers;
  for (const QString& name : {QStringLiteral("certificate.pdf"), QStringLiteral("reprint.pdf")}) {
    const record::report::ExportResult r =
        record::report::saveCertificate(rig.recorder().finishedStore().certificates(), rig.recorder().session(),
                                        rig.file(name), record::report::defaultPaper());
    // A refused file adds no number, so the comparison of the two numbers below is left out and
    // the refusal stands as the problem.
    if (!r.ok) {
      problems << QStringLiteral("%1 refused: %2").arg(name, r.error);
      continue;
    }
    numbers << r.number;
    QFile f(rig.file(name));
    // The signature in the first five bytes and a length of at least 1000 bytes are what is asked
    // of the file; its pages are not read.
    if (!f.open(QIODevice::ReadOnly) || !f.read(5).startsWith("%PDF-") || f.size() < 1000)
      problems << QStringLiteral("%1 is no PDF").arg(name);
  }
  // <serial>-<yyyymmdd>-<rig>-<n>
  static const QRegularExpression pattern(QStringLiteral("^%1-\\d{8}-.+-\\d+$").arg(QRegularExpression::escape(kSerial)));
  if (numbers.size() == 2) {
    if (!pattern.match(numbers[0]).hasMatch()) problems << QStringLiteral("the number %1 is not of the form").arg(numbers[0]);
    if (numbers[0] != numbers[1]) problems << QStringLiteral("saved again it became %1").arg(numbers[1]);
  }
  return judged(problems.isEmpty(), problems.isEmpty() ? QStringLiteral("certificate %1 written as a PDF; saved again, "
                                                                        "reprinted under the same number")
                                                             .arg(numbers.value(0))
                                                       : problems.join(QStringLiteral("; ")));
}

// Compares the session in memory with what a second store reads from the same file, operation by
// operation and then by totals.
Observed recordOnDisk(Rig& rig) {
  rig.program().settle();
  const record::store::SessionRecord& live = rig.recorder().session();
  // Read as another program would: a store of its own, read only.
  record::store::RecordStore disk;
  const record::store::OpenStatus status = disk.open(rig.recordPath(), record::store::RecordStore::Access::ReadOnly);
  if (!status.usable()) return judged(false, QStringLiteral("the record cannot be read: %1").arg(status.error));
  const std::optional<record::store::SessionRecord> kept = disk.sessions().loadUid(live.info.uid);
  if (!kept) return judged(false, QStringLiteral("the session is not in the record"));

  QStringList problems;
  if (kept->operations.size() != live.operations.size())
    problems << QStringLiteral("%1 operations on the disk, %2 run").arg(kept->operations.size()).arg(live.operations.size());
  int readings = 0, liveReadings = 0;
  // Goes only as far as the shorter list, so a difference in length, reported above, does not lead
  // past the end of either. The numbers in the messages start at 1.
  for (std::size_t i = 0; i < std::min(kept->operations.size(), live.operations.size()); ++i) {
    const auto &k = kept->operations[i], &l = live.operations[i];
    // Kind, outcome and the sizes of the lists are compared, not the entries in them.
    if (k.kind != l.kind || k.outcome != l.outcome || k.commands.size() != l.commands.size() ||
        k.readBacks.size() != l.readBacks.size() || k.reads.size() != l.reads.size())
      problems << QStringLiteral("operation %1 differs on the disk").arg(i + 1);
    // Readings of matches and of verifications go into one sum: a match with 10 and a verification
    // with 10 give 20 on each side.
    if (k.match) readings += int(k.match->readings.size());
    if (l.match) liveReadings += int(l.match->readings.size());
    if (k.verification) readings += int(k.verification->readings.size());
    if (l.verification) liveReadings += int(l.verification->readings.size());
  }
  if (readings != liveReadings) problems << QStringLiteral("%1 readings on the disk, %2 taken").arg(readings).arg(liveReadings);
  QString why;
  const auto traffic = record::store::loadTraffic(disk.traffic(), live.info.uid, &why);
  // Slot 1 is the meter's line, slot 0 the other; one entry is enough to mark a line as kept.
  bool both[2] = {false, false};
  if (traffic)
    for (const auto& e : *traffic) both[e.line == comms::traffic::Line::Meter ? 1 : 0] = true;
  if (!traffic || !both[0] || !both[1]) problems << QStringLiteral("the traffic of both lines is not kept %1").arg(why);
  if (kept->info.identity.serial != live.info.identity.serial) problems << QStringLiteral("the identity differs");
  // traffic is dereferenced only when there are no problems, and a missing traffic record has
  // already added one.
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? QStringLiteral("%1 operations, %2 readings and %3 traffic entries of both "
                                                         "lines read back from the file")
                                              .arg(kept->operations.size())
                                              .arg(readings)
                                              .arg(traffic->size())
                                        : problems.join(QStringLiteral("; ")));
}

namespace {

// A walk of the record's chain as --verify-record makes it: the findings,
// the clock's steps back left aside.
QStringList chainChanges(const QString& path, const QString& where, QString* lines) {
  // An empty list means the chain is whole. When the record cannot be opened, the reason comes
  // back as the single change and *lines stays as it was.
  record::store::RecordStore disk;
  const record::store::OpenStatus status = disk.open(path, record::store::RecordStore::Access::ReadOnly);
  if (!status.usable()) return {QStringLiteral("the record cannot be read: %1").arg(status.error)};
  const record::store::chain::ChainReport report = disk.chain().verify();
  *lines = record::store::chain::describe(report, where).join(QStringLiteral("; "));
  QStringList changes;
  if (!report.error.isEmpty()) changes << report.error;
  if (!report.chained) changes << QStringLiteral("the record is not chained");
  for (const record::store::chain::Finding& f : report.findings)
    if (f.kind != record::store::chain::Finding::Kind::ClockBack) changes << f.text;
  return changes;
}

// Changes a reading's flow in a copy of the record, as someone with sqlite3
// could; "" when done, else why not.
QString editBehindTheBack(const QString& record, const QString& copy) {
  // A name of its own keeps this connection apart from the program's other ones; in Qt, adding a
  // second connection under the same name replaces the first.
  const QString name = QStringLiteral("qualify-edit-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString why;
  {
    // The inner block ends the lives of db and the queries before removeDatabase, which Qt wants
    // called with no connection object or query still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(record);
    // The session's record is opened for reading only; the option is cleared again before the copy
    // is opened, which has to be written.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QSqlQuery q(db);
    // SQLite writes the copy itself, into a file that must not yet hold anything. Quotes in the
    // path are doubled for the SQL text: it's becomes it''s.
    if (!db.open() || !q.exec(QStringLiteral("VACUUM INTO '%1'").arg(QString(copy).replace(QLatin1Char('\''), QStringLiteral("''"))))) {
      why = QStringLiteral("the record could not be copied: %1").arg(q.lastError().text());
    } else {
      db.close();
      db.setConnectOptions();
      db.setDatabaseName(copy);
      QSqlQuery edit(db);
      // The reading with the lowest rowid is changed, say from 300 to 301. Exactly one row must be
      // affected; an empty table gives none and is reported.
      if (!db.open() || !edit.exec(QStringLiteral("UPDATE readings SET flow = flow + 1 WHERE rowid = "
                                                  "(SELECT min(rowid) FROM readings)")) ||
          edit.numRowsAffected() != 1)
        why = QStringLiteral("the copy could not be edited: %1").arg(edit.lastError().text());
    }
  }
  QSqlDatabase::removeDatabase(name);
  return why;
}

}  // namespace

// Both halves are needed: no changes in the session's record and at least one in the edited copy.
// A walk that never found anything would pass the first half alone.
Observed recordChain(Rig& rig) {
  rig.program().settle();
  QStringList problems;
  QString lines;
  if (const QStringList changes = chainChanges(rig.recordPath(), QStringLiteral("the session's record"), &lines); !changes.isEmpty())
    problems << QStringLiteral("the session's own record: %1").arg(changes.join(QStringLiteral("; ")));
  const QString whole = lines;
  // The same walk finds an edit made behind the program's back.
  const QString copy = rig.file(QStringLiteral("edited.sqlite"));
  QString found;
  if (const QString why = editBehindTheBack(rig.recordPath(), copy); !why.isEmpty()) {
    problems << why;
  } else {
    // Finding some change is not enough; the description must also name readings, the table that
    // was edited.
    const QStringList changes = chainChanges(copy, QStringLiteral("the edited copy"), &found);
    if (changes.isEmpty() || !found.contains(QLatin1String("readings")))
      problems << QStringLiteral("a reading edited in a copy was not found: %1").arg(found.left(300));
  }
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? QStringLiteral("%1; %2")
                                              .arg(whole.left(300), found.left(300))
                                        : problems.join(QStringLiteral("; ")));
}

}  // namespace qualify
