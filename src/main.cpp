#include <QApplication>
#include <QCommandLineParser>
#include <QSysInfo>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

#include "common/Version.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/TrafficLog.h"
#include "link/TrafficTap.h"
#include "record/RecordStore.h"
#include "record/Recorder.h"
#include "record/TrafficExport.h"
#include "record/TrafficRecord.h"
#include "window/FrmMain.h"
#include "window/SettingsStore.h"

namespace {

QString operatingSystemUser() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"})
    if (const QString user = qEnvironmentVariable(name); !user.isEmpty()) return user;
#ifdef Q_OS_UNIX
  // A service or a sudo shell may set none of them.
  if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
#endif
  return QString();
}

const QCommandLineOption kExportTraffic(
    QStringLiteral("export-traffic"),
    QStringLiteral("Write the serial traffic of recorded session ID to --output, for vkr-sim --replay."),
    QStringLiteral("ID"));
const QCommandLineOption kOutput(QStringLiteral("output"), QStringLiteral("The file an export writes."),
                                 QStringLiteral("FILE"));

// --export-traffic ID --output FILE, without a window.
int runExportTraffic(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QCommandLineParser parser;
  parser.addOptions({kExportTraffic, kOutput});
  parser.process(app);
  const auto fail = [](const QString& why) {
    std::fprintf(stderr, "vkr7k4-flowmatch: %s\n", qPrintable(why));
    return 1;
  };
  bool ok = false;
  const qint64 id = parser.value(kExportTraffic).toLongLong(&ok);
  if (!ok || id <= 0) return fail(QStringLiteral("--export-traffic takes a session number (see --list-records)"));
  if (parser.value(kOutput).isEmpty()) return fail(QStringLiteral("--export-traffic needs --output FILE"));
  record::RecordStore store;
  const record::OpenStatus status = store.open(record::RecordStore::defaultPath());
  if (!status.usable()) return fail(QStringLiteral("the record cannot be opened: %1").arg(status.error));
  QString why;
  if (!record::exportTraffic(store, id, parser.value(kOutput), &why)) return fail(why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], "--export-traffic") == 0) return runExportTraffic(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QApplication::setApplicationVersion(QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor));

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({kExportTraffic, kOutput});  // handled above, listed by --help
  parser.process(app);

  // Every session leaves its record; a store that cannot be kept is told
  // once (when the window is up) and calibration goes on without it.
  record::Recorder recorder;
  record::SessionInfo session;
  session.host = QSysInfo::machineHostName();
  session.osUser = operatingSystemUser();
  session.version = QApplication::applicationVersion();
  recorder.beginSession(QString(), session);

  QtSerialPort port7K4;
  QtSerialPort port9M2;
  QSettingsStore settings;
  EventLoopClock clock;
  // Every byte of both lines, kept with the session's record.
  traffic::TrafficLog trafficLog(clock);
  TrafficTap tap7K4(port7K4, trafficLog, traffic::Line::Transmitter);
  TrafficTap tap9M2(port9M2, trafficLog, traffic::Line::Meter);
  int status = 0;
  {
    record::SessionTraffic sessionTraffic(trafficLog, recorder);
    FrmMain window({&tap7K4, &tap9M2, &settings, &clock, &recorder, &trafficLog});
    window.Form_Load();
    status = app.exec();
  }
  recorder.endSession();
  return status;
}
