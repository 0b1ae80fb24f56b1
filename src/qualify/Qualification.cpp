/*
 * Fills in what the report says about the run, then lets the checks run one after another on a
 * single rig, so a check finds the state its predecessors left. Each result is timed, stored and
 * handed to the progress callback before the next check starts; the verdicts are counted from the
 * stored results.
 */
#include "qualify/Qualification.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSysInfo>

#include "common/OsUser.h"
#include "common/Version.h"
#include "qualify/CheckList.h"
#include "qualify/Installation.h"
#include "qualify/LabRequirements.h"

namespace qualify {

int Qualification::count(Verdict v) const {
  int n = 0;
  for (const Result& r : results) n += r.observed.verdict == v ? 1 : 0;
  return n;
}

Qualification qualify(const QualificationOptions& options) {
  Qualification q;
  q.listVersion = QString::fromLatin1(kCheckListVersion);
  q.version = common::versionText();
  q.program = QFileInfo(options.rig.program).absoluteFilePath();
  q.build = QStringLiteral("%1; program SHA-256 %2").arg(buildDescription(), sha256Of(options.rig.program));
  q.installed = packageFileList(options.rig.program).has_value();
  q.machine = QStringLiteral("%1: %2, kernel %3 %4, %5")
                  .arg(QSysInfo::machineHostName(), QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                       QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
  q.ranBy = common::operatingSystemUser();
  q.start = QDateTime::currentDateTimeUtc();
  const LabRequirements lab = labRequirements(options.rig.settings, checkList());
  q.labNotes = lab.notes;

  Rig rig(options.rig);
  for (const Check& check : checkList()) {
    if (check.part == Part::RealInstruments && !options.rig.labInstruments) continue;
    Result r;
    // A pointer into the list, not a copy: the list has to outlive the results.
    r.check = &check;
    r.labRequirements = lab.ids.value(QString::fromLatin1(check.id));
    QElapsedTimer timer;
    timer.start();
    // A rig that did not come up fails its checks one by one with the reason, while the checks of
    // other parts still run.
    if (check.part == Part::SimulatedRig && !rig.ready())
      r.observed = judged(false, QStringLiteral("the simulated rig is not up: %1").arg(rig.why()));
    else
      r.observed = check.run(rig);
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    q.results.push_back(r);
    if (options.progress) options.progress(r);
  }
  q.end = QDateTime::currentDateTimeUtc();
  return q;
}

int exitStatus(const Qualification& q) { return q.passed() ? 0 : 1; }

}  // namespace qualify
