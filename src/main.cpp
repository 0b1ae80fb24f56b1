#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "common/Version.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "record/RecordStore.h"
#include "record/TrafficExport.h"
#include "window/FrmMain.h"
#include "window/SettingsStore.h"

namespace {

// --export-traffic ID --output FILE, without a window.
int runExportTraffic(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QCommandLineParser parser;
  const QCommandLineOption exportTraffic(QStringLiteral("export-traffic"),
                                         QStringLiteral("Write the traffic of a recorded session."),
                                         QStringLiteral("id"));
  const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The file to write."),
                                  QStringLiteral("file"));
  parser.addOptions({exportTraffic, output});
  parser.process(app);
  const auto fail = [](const QString& why) {
    std::fprintf(stderr, "vkr7k4-flowmatch: %s\n", qPrintable(why));
    return 1;
  };
  bool ok = false;
  const qint64 id = parser.value(exportTraffic).toLongLong(&ok);
  if (!ok || id <= 0) return fail(QStringLiteral("--export-traffic takes a session number (see --list-records)"));
  if (parser.value(output).isEmpty()) return fail(QStringLiteral("--export-traffic needs --output FILE"));
  record::RecordStore store;
  const record::OpenStatus status = store.open(record::RecordStore::defaultPath());
  if (!status.usable()) return fail(QStringLiteral("the record cannot be opened: %1").arg(status.error));
  QString why;
  if (!record::exportTraffic(store, id, parser.value(output), &why)) return fail(why);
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
  parser.process(app);

  QtSerialPort port7K4;
  QtSerialPort port9M2;
  QSettingsStore settings;
  EventLoopClock clock;
  FrmMain window({&port7K4, &port9M2, &settings, &clock});
  window.Form_Load();
  return app.exec();
}
