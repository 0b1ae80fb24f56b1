#pragma once
// A qualification run: every check of the list, in order, on the
// installation and on the simulated rig, with what the report states
// about where, when, by whom and on what it ran.

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "qualify/Check.h"
#include "qualify/Rig.h"

namespace qualify {

struct QualificationOptions {
  // Its settings also give the lab's requirement IDs (group Qualification).
  RigOptions rig;
  // Told each result as it comes.
  std::function<void(const Result&)> progress;
};

struct Qualification {
  QString listVersion;
  QString version;  // the program's
  QString build;    // compiler, build type, Qt; and the program's SHA-256
  QString program;  // the executable qualified
  bool installed = false;  // run from an installation (else a build tree)
  QString machine;  // host name, operating system, kernel, processor
  QString ranBy;    // the operating-system user
  QDateTime start, end;  // UTC
  std::vector<Result> results;
  QStringList labNotes;  // the lab's settings that were not taken, and why

  int count(Verdict v) const;
  // Every check passed (or did not apply).
  bool passed() const { return count(Verdict::Fail) == 0 && !results.empty(); }
};

Qualification qualify(const QualificationOptions& options);

// The exit status of --qualify: 0 when every check passed, else 1.
int exitStatus(const Qualification& q);

}  // namespace qualify
