#include <QApplication>

#include "cli/CommandLine.h"
#include "common/Version.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "window/FrmMain.h"
#include "window/SettingsStore.h"

int main(int argc, char** argv) {
  // Set before either path: the record's folder is named after them.
  QCoreApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor));
  if (const std::optional<int> status = cli::run(argc, argv)) return *status;

  QApplication app(argc, argv);
  QtSerialPort port7K4;
  QtSerialPort port9M2;
  QSettingsStore settings;
  EventLoopClock clock;
  FrmMain window({&port7K4, &port9M2, &settings, &clock});
  window.Form_Load();
  return app.exec();
}
