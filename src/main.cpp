#include <QApplication>
#include <QProcessEnvironment>
#include <QSysInfo>

#include "cli/CommandLine.h"
#include "common/AppInfo.h"
#include "common/OsUser.h"
#include "common/TerminationSignals.h"
#include "common/Version.h"
#include "core/Station.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/TrafficLog.h"
#include "link/TrafficTap.h"
#include "record/lab/LabRecord.h"
#include "record/lab/LabTarget.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"
#include "window/Binding.h"
#include "window/FrmMain.h"
#include "window/record/RecordTab.h"
#include "common/SettingsStore.h"

int main(int argc, char** argv) {
  // Set before either path: the record's folder is named after them.
  QCoreApplication::setApplicationName(QStringLiteral("vkr7k4-flowmatch"));
  QCoreApplication::setApplicationVersion(
      common::versionText());
  if (const std::optional<int> status = cli::run(argc, argv)) return *status;

  QApplication app(argc, argv);
  // A logout, a shutdown or Ctrl+C ends the program as closing the window
  // does: the session is ended in the record, the lab sync has its moment.
  window::FrmMain* shown = nullptr;
  bool ending = false;
  common::onTerminationSignals([&shown, &ending] {
    ending = true;
    if (shown) shown->close();
    QCoreApplication::exit(0);  // also out of any message box that is open
  });

  // Every session leaves its record; a store that cannot be kept is told
  // once (when the window is up) and calibration goes on without it.
  record::store::Recorder recorder;
  record::store::SessionInfo session;
  session.host = QSysInfo::machineHostName();
  session.osUser = common::operatingSystemUser();
  session.version = QApplication::applicationVersion();
  recorder.beginSession(QString(), session);

  comms::QtSerialPort port7K4;
  comms::QtSerialPort port9M2;
  common::QSettingsStore settings;
  comms::EventLoopClock clock;
  // Every byte of both lines, kept with the session's record.
  comms::traffic::TrafficLog trafficLog(clock);
  comms::TrafficTap tap7K4(port7K4, trafficLog, comms::traffic::Line::Transmitter);
  comms::TrafficTap tap9M2(port9M2, trafficLog, comms::traffic::Line::Meter);
  int status = 0;
  {
    record::store::SessionTraffic sessionTraffic(trafficLog, recorder);
    // The station runs the operations on both lines and tells the record
    // what happens; it asks the operator and reads the inputs through the
    // binding, which the window fills with its tabs.
    window::Binding binding;
    core::Station station({&tap7K4, &tap9M2, &clock}, binding, binding);
    station.setJournal(&recorder);
    // N from a target U: the record's budget of the run so far, with the
    // session's reference data.
    station.setReadingsEstimator(record::report::budgetEstimator(recorder));
    window::FrmMain window({station, binding, settings, &recorder, &trafficLog});
    shown = &window;
    window.Form_Load();
    // The lab's shared database, when one is chosen: this computer's store
    // is written first, the rows follow in the background.
    const QString labUri =
        record::lab::chosenLabUri(QProcessEnvironment::systemEnvironment(),
                                  settings.value(common::keys::kApplication, common::keys::record::kGroup,
                                                 common::keys::record::kDatabase, QString()));
    // The sessions from before the database was set go only as the
    // operator (or the setting) says.
    record::lab::EarlierPolicy earlier;
    earlier.choice = record::lab::earlierChoice(settings.value(
        common::keys::kApplication, common::keys::record::kGroup, common::keys::record::kSendEarlier, QString()));
    earlier.ask = [&window](int sessions, const QString& target) {
      return window.MsgBox(
          QStringLiteral("The lab database %1 is set. This computer's record holds %2 earlier %3 that it has never "
                         "had (a demo's too, if one ran here).\n\nOK sends %4 to it. Cancel keeps %4 on this "
                         "computer only: %5 never sent, the lab is told that %5 withheld, and this is not asked "
                         "again.")
              .arg(target)
              .arg(sessions)
              .arg(sessions == 1 ? QStringLiteral("session") : QStringLiteral("sessions"),
                   sessions == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                   sessions == 1 ? QStringLiteral("it is") : QStringLiteral("they are")),
          window::MsgButtons::OkCancel, record::store::kRecordMessageTitle);
    };
    record::lab::LabRecord lab(
        recorder, labUri,
        [&window](const QString& text, const QString& title) { window.MsgBox(text, window::MsgButtons::Ok, title); },
        record::lab::LabSync::Options{}, earlier);
    window.setLab(&lab);
    // A signal while the start's message boxes were up: no loop to enter.
    if (!ending) status = app.exec();
    shown = nullptr;
    // The traffic before the session's end; the lab sends that end as it goes.
    sessionTraffic.flush();
    recorder.endSession();
  }
  return status;
}
