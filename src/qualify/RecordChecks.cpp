// What the session leaves: its certificate under one number, and the record
// on the disk as the session ran.

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/report/Certificate.h"
#include "record/report/Exports.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"

namespace qualify {

namespace {
// The transmitter the qualification calibrates.
const QString kSerial = QStringLiteral("QUALIFICATION");
}  // namespace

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
        record::report::saveCertificate(rig.recorder().store(), rig.recorder().session(), rig.file(name),
                                        record::report::defaultPaper());
    if (!r.ok) {
      problems << QStringLiteral("%1 refused: %2").arg(name, r.error);
      continue;
    }
    numbers << r.number;
    QFile f(rig.file(name));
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

Observed recordOnDisk(Rig& rig) {
  rig.program().settle();
  const record::store::SessionRecord& live = rig.recorder().session();
  // Read as another program would: a store of its own, read only.
  record::store::RecordStore disk;
  const record::store::OpenStatus status = disk.open(rig.recordPath(), record::store::RecordStore::Access::ReadOnly);
  if (!status.usable()) return judged(false, QStringLiteral("the record cannot be read: %1").arg(status.error));
  const std::optional<record::store::SessionRecord> kept = disk.loadUid(live.info.uid);
  if (!kept) return judged(false, QStringLiteral("the session is not in the record"));

  QStringList problems;
  if (kept->operations.size() != live.operations.size())
    problems << QStringLiteral("%1 operations on the disk, %2 run").arg(kept->operations.size()).arg(live.operations.size());
  int readings = 0, liveReadings = 0;
  for (std::size_t i = 0; i < std::min(kept->operations.size(), live.operations.size()); ++i) {
    const auto &k = kept->operations[i], &l = live.operations[i];
    if (k.kind != l.kind || k.outcome != l.outcome || k.commands.size() != l.commands.size() ||
        k.readBacks.size() != l.readBacks.size() || k.reads.size() != l.reads.size())
      problems << QStringLiteral("operation %1 differs on the disk").arg(i + 1);
    if (k.match) readings += int(k.match->readings.size());
    if (l.match) liveReadings += int(l.match->readings.size());
    if (k.verification) readings += int(k.verification->readings.size());
    if (l.verification) liveReadings += int(l.verification->readings.size());
  }
  if (readings != liveReadings) problems << QStringLiteral("%1 readings on the disk, %2 taken").arg(readings).arg(liveReadings);
  QString why;
  const auto traffic = record::store::loadTraffic(disk, live.info.uid, &why);
  bool both[2] = {false, false};
  if (traffic)
    for (const auto& e : *traffic) both[e.line == comms::traffic::Line::Meter ? 1 : 0] = true;
  if (!traffic || !both[0] || !both[1]) problems << QStringLiteral("the traffic of both lines is not kept %1").arg(why);
  if (kept->info.identity.serial != live.info.identity.serial) problems << QStringLiteral("the identity differs");
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? QStringLiteral("%1 operations, %2 readings and %3 traffic entries of both "
                                                         "lines read back from the file")
                                              .arg(kept->operations.size())
                                              .arg(readings)
                                              .arg(traffic->size())
                                        : problems.join(QStringLiteral("; ")));
}

}  // namespace qualify
