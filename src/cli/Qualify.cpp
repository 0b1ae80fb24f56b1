// --qualify: the operational qualification, its progress on standard
// output and its report as a PDF.

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "cli/Verbs.h"
#include "common/SettingsStore.h"
#include "qualify/Installation.h"
#include "qualify/KillCheck.h"
#include "qualify/Qualification.h"
#include "qualify/Report.h"

namespace cli {

// The output path and the paper size are settled before the first check runs, so a mistake in the
// command line ends with kUsage at once and not after a whole qualification.
int qualify(const QCommandLineParser& parser, const QString&) {
  const std::optional<QString> path = outputPath(parser);
  if (!path) return kUsage;
  const std::optional<QPageSize> paper = paperSize(parser);
  if (!paper) return kUsage;

  common::QSettingsStore settings;
  qualify::QualificationOptions options;
  options.rig.program = QCoreApplication::applicationFilePath();
  // Needs `rig.program` set on the line before, since the simulator is looked for from the
  // program's own path.
  options.rig.simulator = qualify::simulatorBeside(options.rig.program);
  options.rig.settings = &settings;
  options.rig.labInstruments = parser.isSet(QStringLiteral("instruments"));
  options.progress = [](const qualify::Result& r) {
    std::printf("%s  %-4s  %s\n", r.check->id, qPrintable(qualify::verdictText(r.observed.verdict)),
                r.observed.text.toLocal8Bit().constData());
    // Standard output to a pipe or a file is block-buffered; the flush lets each check's line
    // appear as it finishes.
    std::fflush(stdout);
  };
  const qualify::Qualification q = qualify::qualify(options);
  // The report is written whatever the verdicts are, failed checks included. If it cannot be
  // written the verb ends with kFailed, even when every check passed.
  if (const std::optional<QString> why = qualify::writeReport(q, *path, *paper)) {
    complain(QStringLiteral("the report could not be written to %1: %2").arg(QDir::toNativeSeparators(*path), *why));
    return kFailed;
  }
  std::printf("%d passed, %d failed, %d not applicable; the report is %s\n", q.count(qualify::Verdict::Pass),
              q.count(qualify::Verdict::Fail), q.count(qualify::Verdict::NotApplicable),
              QDir::toNativeSeparators(*path).toLocal8Bit().constData());
  return qualify::exitStatus(q);
}

int qualifyChild(const QCommandLineParser&, const QString& record) { return qualify::runKilledMatch(record); }

}  // namespace cli
