#include <QApplication>
#include <QCommandLineParser>

#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "shell/FrmMain.h"
#include "shell/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QApplication::setApplicationVersion(QStringLiteral("%1.%2").arg(VKR_VERSION_MAJOR).arg(VKR_VERSION_MINOR));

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
