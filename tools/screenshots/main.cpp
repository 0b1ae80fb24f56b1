// vkr-screenshots: the real window on the real serial layer against the
// simulated instruments, driven through the work order as an operator would,
// with a picture of each state for the guides. Every message box is the
// window's own and is answered with OK; "SET FLOW" first sets the rig's flow
// into the middle of the window the prompt states. A state that is not what
// the operator would see (an unexpected message, a panel still disabled, a
// point not matched) ends the run with an error rather than a wrong picture.
//
//   vkr-screenshots --out DIR [--pacing] [--record FILE]
//
// tools/screenshots.sh runs it under Xvfb; the test suite runs it offscreen.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "common/Numbers.h"
#include "common/SettingsStore.h"
#include "core/Station.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/RegisterTable.h"
#include "link/TrafficTap.h"
#include "record/report/Holdings.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "sim/core/Simulator.h"
#include "sim/rig/RigWindow.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "window/Binding.h"
#include "window/FrmMain.h"
#include "window/record/CalibrationDetails.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"
#include "window/traffic/TrafficWindow.h"

using comms::tx::LinearTable;

using sim::Instr;
using sim::Simulator;

namespace {

const QString kCleared = QStringLiteral(" ----------");
constexpr int kRunningPictureAtReading = 12;

struct Run {
  QString outDir;
  QStringList shown;    // titles of the message boxes, in order
  QStringList written;  // pictures saved
  QString error;

  bool save(const QPixmap& picture, const QString& name) {
    const QString path = QDir(outDir).filePath(name);
    if (picture.isNull() || !picture.save(path, "PNG")) {
      error = QStringLiteral("cannot write %1").arg(path);
      return false;
    }
    written << path;
    return true;
  }

  // The boxes shown since the last check must be exactly these.
  bool expect(const QStringList& titles, const QString& when) {
    if (!error.isEmpty()) return false;
    if (shown != titles) {
      error = QStringLiteral("%1: expected the messages [%2], the window showed [%3]")
                  .arg(when, titles.join(QStringLiteral(", ")), shown.join(QStringLiteral(", ")));
      return false;
    }
    shown.clear();
    return true;
  }

  bool check(bool ok, const QString& what) {
    if (!ok && error.isEmpty()) error = what;
    return ok && error.isEmpty();
  }
};

// The flow the operator sets for "Please set a flow between A u  and  B u":
// halfway between the two limits.
double MiddleOfWindow(const QString& prompt) {
  const QString between = QStringLiteral("between ");
  const QString andText = QStringLiteral("  and  ");
  const qsizetype a = prompt.indexOf(between);
  const qsizetype b = prompt.indexOf(andText);
  if (a < 0 || b < 0) return 0;
  const double lower = common::num::LeadingNumber(prompt.mid(a + between.size(), b - a - between.size()));
  const double upper = common::num::LeadingNumber(prompt.mid(b + andText.size()));
  return (lower + upper) / 2;
}

int fail(const QString& why) {
  std::fprintf(stderr, "vkr-screenshots: %s\n", qPrintable(why));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vkr-screenshots"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Pictures of each tab of the window, driven against the simulator."));
  parser.addHelpOption();
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                     QStringLiteral("dir"));
  const QCommandLineOption pacingOption(QStringLiteral("pacing"),
                                        QStringLiteral("Pace the simulated lines at their baud rates."));
  const QCommandLineOption recordOption(
      QStringLiteral("record"), QStringLiteral("Keep the run's calibration record in this file (default: a temporary one)."),
      QStringLiteral("file"));
  parser.addOptions({outOption, pacingOption, recordOption});
  parser.process(app);
  if (!parser.isSet(outOption)) return fail(QStringLiteral("--out DIR is needed"));

  Run run;
  run.outDir = parser.value(outOption);
  if (!QDir().mkpath(run.outDir)) return fail(QStringLiteral("cannot make %1").arg(run.outDir));

  sim::SimulatorOptions options;
  options.pacing = parser.isSet(pacingOption);
  Simulator sim(options);
  QString error;
  if (!sim.start(&error)) return fail(QStringLiteral("the simulator did not start: %1").arg(error));
  // A little noise, as a real rig has; the seed keeps the pictures the same
  // from run to run.
  sim.setNoise(0.2);

  // COM1 is the transmitter, COM2 the meter; nothing else is connected.
  const comms::QtSerialPort::PathResolver resolve = [&sim](int n) {
    if (n == 1) return sim.hostPath(Instr::Transmitter);
    if (n == 2) return sim.hostPath(Instr::Meter);
    return QStringLiteral("/nonexistent/COM%1").arg(n);
  };
  comms::QtSerialPort port7K4(resolve);
  comms::QtSerialPort port9M2(resolve);
  MemorySettingsStore store;
  comms::EventLoopClock clock;
  // The record of the run in a folder of its own, never the user's unless
  // asked (tools/screenshots.sh keeps it for the certificate's picture).
  QTemporaryDir recordDir;
  record::store::Recorder recorder;
  record::store::SessionInfo session;
  session.host = QStringLiteral("cal-bench-2");
  session.osUser = QStringLiteral("jmorgan");
  session.version = QStringLiteral("1.2");
  const QString recordFile = parser.isSet(recordOption) ? parser.value(recordOption)
                                                        : recordDir.filePath(QStringLiteral("record.sqlite"));
  if (!recordDir.isValid() || !QDir().mkpath(QFileInfo(recordFile).absolutePath()) ||
      !recorder.beginSession(recordFile, session))
    return fail(QStringLiteral("the record's store did not open"));
  // Both lines logged, as the program logs them, for the Traffic window.
  comms::traffic::TrafficLog trafficLog(clock);
  comms::TrafficTap tap7K4(port7K4, trafficLog, comms::traffic::Line::Transmitter);
  comms::TrafficTap tap9M2(port9M2, trafficLog, comms::traffic::Line::Meter);
  // The station and the window as the program's main builds them.
  window::Binding binding;
  core::Station station({&tap7K4, &tap9M2, &clock}, binding, binding);
  station.setJournal(&recorder);
  station.setReadingsEstimator(record::report::budgetEstimator(recorder));
  window::FrmMain w({station, binding, store, &recorder, &trafficLog});

  // The flow rig follows the run from the start, as in the demo.
  auto rig = std::make_unique<sim::RigWindow>(sim);
  rig->show();

  // The operator's answer to every box: OK, after doing what it asks.
  bool setFlowPictureTaken = false;
  // When set, the operator sets a flow far below the window the prompt
  // states, and the match is turned down.
  bool setTooLow = false;
  bool rejectionPictureTaken = false;
  QTimer answerer;
  answerer.setInterval(10);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    run.shown << box->windowTitle();
    if (box->windowTitle() == QStringLiteral("SET FLOW")) {
      // On the rig window, as the operator of the demo does.
      const double flow = setTooLow ? MiddleOfWindow(box->text()) / 2 : MiddleOfWindow(box->text());
      if (auto* setting = rig->findChild<QDoubleSpinBox*>(QStringLiteral("flow"))) setting->setValue(flow);
      if (sim.flow() != flow) sim.setFlow(flow);
      if (!setFlowPictureTaken) setFlowPictureTaken = run.save(box->grab(), QStringLiteral("set-flow.png"));
    }
    if (box->windowTitle() == QStringLiteral("FLOW OUTSIDE TOLLERENCE!") && !rejectionPictureTaken)
      rejectionPictureTaken = run.save(box->grab(), QStringLiteral("flow-outside-tolerance.png"));
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  });
  answerer.start();

  // A picture of the window part-way through a match run.
  int meterRequests = 0;
  bool runningPictureTaken = false;
  QObject::connect(&sim, &Simulator::bytesReceived, &w, [&](Instr instr, const QByteArray& bytes, qint64) {
    if (instr != Instr::Meter || runningPictureTaken) return;
    meterRequests += int(bytes.count('T'));
    if (meterRequests >= kRunningPictureAtReading && !control<QLabel>(w, "lblReadingNo")->isHidden())
      runningPictureTaken = run.save(w.grab(), QStringLiteral("match-running.png"));
  });

  const auto settle = [] {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  // Without a focus frame or a blinking cursor, a picture is the same on
  // every run and on every platform plugin.
  const auto unfocused = [&](QWidget& window) {
    settle();
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    return window.grab();
  };
  const auto picture = [&](int tab, const QString& name) {
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(tab);
    return run.save(unfocused(w), name);
  };

  // Start: the COMM Settings tab, both ports open.
  w.Form_Load();
  settle();
  if (!run.expect({}, QStringLiteral("startup")) ||
      !run.check(port7K4.PortOpen() && port9M2.PortOpen(), QStringLiteral("a port did not open")) ||
      !picture(0, QStringLiteral("comm-settings.png")) || !picture(2, QStringLiteral("match-flow-covered.png")))
    return fail(run.error);

  // Get 7K4 Settings: the values, the table, the preset panel enabled.
  control<QTabWidget>(w, "SSTab1")->setCurrentIndex(1);
  control<QPushButton>(w, "btnGet7K4")->click();
  if (!run.expect({}, QStringLiteral("Get 7K4 Settings")) ||
      !run.check(control<QPushButton>(w, "btnPreset7K4")->isEnabled() &&
                     control<QGroupBox>(w, "fraPreset7K4")->isEnabled() &&
                     control<QFrame>(w, "fraCoverMatchFlow")->isHidden(),
                 QStringLiteral("Get 7K4 Settings left the preset panel disabled")) ||
      !picture(1, QStringLiteral("7k4-settings.png")))
    return fail(run.error);

  // The +20 % and +40 % points verified as found (the simulator's bow and
  // its zero offset, nothing written), then the zero, the first
  // adjustment.
  const auto verify = [&](int row) {
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(4);
    control<QPushButton>(w, "btnVerify", row)->click();
    return run.expect({QStringLiteral("SET FLOW")}, QStringLiteral("VERIFY row %1").arg(row)) &&
           run.check(control<QLabel>(w, "strVerifyResult", row)->text() == QStringLiteral("PASS") ||
                         control<QLabel>(w, "strVerifyResult", row)->text() == QStringLiteral("FAIL"),
                     QStringLiteral("row %1 was not verified").arg(row));
  };
  if (!verify(LinearTable::kZeroRow) || !verify(0) || !verify(1)) return fail(run.error);
  control<QTabWidget>(w, "SSTab1")->setCurrentIndex(2);
  control<QPushButton>(w, "btnZero7K4")->click();
  if (!run.expect({QStringLiteral("DEVICE ZEROED")}, QStringLiteral("ZERO 7K4"))) return fail(run.error);
  control<QPushButton>(w, "btnSet", 0)->click();
  if (!run.expect({QStringLiteral("SET FLOW")}, QStringLiteral("SET + 20%")) ||
      !run.check(control<QLabel>(w, "strActFlow", 0)->text() != kCleared &&
                     control<QLabel>(w, "strXBits", 0)->text() != kCleared,
                 QStringLiteral("the +20 % point was not matched")) ||
      !run.check(setFlowPictureTaken && runningPictureTaken, QStringLiteral("no picture of the running match")) ||
      !picture(2, QStringLiteral("match-flow.png")))
    return fail(run.error);

  // The simulator's flow rig, with what the match just wrote still marked.
  if (!run.save(unfocused(*rig), QStringLiteral("flow-rig.png"))) return fail(run.error);

  // The +40 % point with the flow left at half of what the prompt asks: the
  // box that turns the match down.
  setTooLow = true;
  control<QPushButton>(w, "btnSet", 1)->click();
  if (!run.expect({QStringLiteral("SET FLOW"), QStringLiteral("FLOW OUTSIDE TOLLERENCE!")},
                  QStringLiteral("SET + 40% at half the flow")) ||
      !run.check(rejectionPictureTaken && control<QLabel>(w, "strActFlow", 1)->text() == kCleared,
                 QStringLiteral("the +40 % point was not turned down")))
    return fail(run.error);
  // +40 % matched as it should be, then both points verified as left.
  setTooLow = false;
  control<QPushButton>(w, "btnSet", 1)->click();
  if (!run.expect({QStringLiteral("SET FLOW")}, QStringLiteral("SET + 40%")) || !verify(0) || !verify(1) ||
      !run.check(control<QLabel>(w, "strVerifyStage", 0)->text() == QStringLiteral("as left"),
                 QStringLiteral("the second verification is not as left")) ||
      !picture(4, QStringLiteral("verify.png")))
    return fail(run.error);
  answerer.stop();

  // The Calibration Record tab: who and what typed in, the +20 % point's
  // run plotted, the -20 % point's run turned down.
  window::RecordTab& tab = *control<window::RecordTab>(w, "recordTab");
  control<QTabWidget>(w, "SSTab1")->setCurrentIndex(3);
  for (auto [name, text] :
       {std::pair{"txtTag", "FT-101"}, std::pair{"txtSerial", "7K4-20417"}, std::pair{"txtWorkOrder", "WO-5531"},
        std::pair{"txtMeterSerial", "9M2-0788"}, std::pair{"txtMeterDue", "2027-03-31"}}) {
    auto* field = control<QLineEdit>(tab, QLatin1String(name));
    field->setText(QString::fromLatin1(text));
    emit field->editingFinished();
  }
  tab.selectRow(0);
  // The certificate made below states what the record says the transmitter
  // holds: that must be what the rig's transmitter does hold.
  const record::report::Holdings held = record::report::transmitterHolds(recorder.session());
  const QMap<int, QString> rigHolds = sim.registers();
  QStringList differing;
  for (int i = 0; i < LinearTable::kSize; ++i) {
    const int reg = LinearTable::registerAt(i);
    const QString recorded = held.value(reg).value_or(QString()).trimmed();
    if (recorded != rigHolds.value(reg).trimmed() || held.unconfirmed(reg))
      differing << QStringLiteral("%1: record %2, rig %3").arg(reg).arg(recorded, rigHolds.value(reg));
  }
  if (!run.check(differing.isEmpty(), QStringLiteral("the record's table is not the rig's: ") + differing.join(", ")) ||
      !run.check(control<QTableWidget>(tab, "tblRecordSummary")->item(0, window::RecordTab::Match)->text() ==
                     QStringLiteral("Accepted"),
                 QStringLiteral("the record does not show the +20 % point accepted")) ||
      !picture(3, QStringLiteral("calibration-record.png")))
    return fail(run.error);
  // "Reading options…" on the tab: how a point's readings are taken.
  control<QPushButton>(w, "btnReadingOptions")->click();
  auto* optionsDialog = w.findChild<QDialog*>(QStringLiteral("dlgReadingOptions"));
  if (!run.check(optionsDialog && optionsDialog->isVisible(), QStringLiteral("no reading options dialog")) ||
      !run.save(unfocused(*optionsDialog), QStringLiteral("reading-options.png")))
    return fail(run.error);
  optionsDialog->close();

  // What the certificate states beside the measurements, entered through
  // the tab's dialogs as the lab would: its settings, the reference's
  // calibration data, the session's conditions; then a review and the
  // approval by a second person.
  auto* details = tab.findChild<window::CalibrationDetails*>();
  if (!run.check(details != nullptr, QStringLiteral("the Record tab has no Lab/Reference/Approve buttons")))
    return fail(run.error);
  record::store::Approval signature{record::store::Approval::Role::Reviewed,
                                    QStringLiteral("R. Patel"),
                                    {},
                                    {},
                                    record::store::defaultMeaning(record::store::Approval::Role::Reviewed), {}};
  details->setDialogs(
      {[](const record::store::LabSettings&) {
         return std::optional(record::store::LabSettings{
             QStringLiteral("Quernvale Flow Laboratory"), QStringLiteral("Unit 4, Weir Road, Quernvale QV1 2AB"),
             QStringLiteral("FP-7 Calibration of differential-pressure flow transmitters"), QStringLiteral("C"),
             metrology::DecisionRule::Guarded, true, QStringLiteral("GB")});
       },
       [](const window::ReferenceEntry& e) {
         window::ReferenceEntry r = e;
         r.due = QDate(2027, 3, 31);
         r.data = {QStringLiteral("UKAS 0412-26-1187"), QDate(2026, 3, 31), 0.25, 0.05, 2, 0.05};
         return std::optional(r);
       },
       [](const record::store::Conditions&) {
         return std::optional(record::store::Conditions{QStringLiteral("Quernvale Water, Works Lane"),
                                                        QStringLiteral("Good; no visible damage"), 20.8, 101.2, 46});
       },
       [&](const record::store::Approval&, const QString&, bool) {
         return std::optional(window::ApprovalEntry{signature, {}, {}});
       }});
  details->editLab();
  details->editReference();
  details->editConditions();
  // Each signature is confirmed in a box of its own.
  answerer.start();
  details->approve();
  signature = {record::store::Approval::Role::Approved,
               QStringLiteral("R. Patel"),
               {},
               {},
               record::store::defaultMeaning(record::store::Approval::Role::Approved), {}};
  details->approve();
  answerer.stop();
  // The zero as found, +20 % and +40 % each as found and as left.
  int verifications = 0;
  for (const record::store::OperationRecord& op : recorder.session().operations)
    if (op.verification && op.verification->result) ++verifications;
  if (!run.expect({QStringLiteral("CALIBRATION RECORD"), QStringLiteral("CALIBRATION RECORD")},
                  QStringLiteral("review and approval")) ||
      !run.check(verifications == 5,
                 QStringLiteral("the zero and the +20 % and +40 % points were not verified as they should be")) ||
      !run.check(recorder.session().approvals.size() == 2 && recorder.session().info.reference.k,
                 QStringLiteral("the review, the approval or the reference's data did not reach the record")))
    return fail(run.error);
  tab.refresh();
  tab.selectRow(0);
  QWidget* budget = details->openBudget();
  if (!run.check(budget != nullptr, QStringLiteral("no budget window"))) return fail(run.error);
  budget->resize(760, 720);
  if (!run.save(unfocused(*budget), QStringLiteral("budget.png"))) return fail(run.error);
  budget->close();

  // The record's own window: every point with its errors as found and as
  // left, the run, the curve, the error plot over the permissible band.
  control<QPushButton>(w, "btnRecordWindow")->click();
  auto* recordWindow = w.findChild<window::RecordWindow*>(QStringLiteral("recordWindow"));
  if (!run.check(recordWindow && recordWindow->isVisible(), QStringLiteral("no record window"))) return fail(run.error);
  recordWindow->resize(1100, 900);
  recordWindow->selectRow(0);
  if (!run.save(unfocused(*recordWindow), QStringLiteral("record-window.png")) ||
      !run.save(control<QWidget>(*recordWindow, "pltWindowErrors")->grab(), QStringLiteral("error-plot.png")))
    return fail(run.error);
  recordWindow->close();
  recorder.endSession();

  // "Traffic…" on the Record tab: the session's exchanges, the last "!M"
  // of the match selected with its bytes below.
  auto* trafficButton = tab.findChild<QPushButton*>(QStringLiteral("cmdTraffic"));
  if (!run.check(trafficButton != nullptr, QStringLiteral("the Record tab has no Traffic button")))
    return fail(run.error);
  trafficButton->click();
  auto* traffic = tab.findChild<window::TrafficWindow*>();
  if (!run.check(traffic && traffic->isVisible() && !traffic->shown().empty(),
                 QStringLiteral("the Traffic window shows nothing")))
    return fail(run.error);
  control<QCheckBox>(*traffic, "chkFollow")->setChecked(false);
  int lastMeasure = -1;
  for (int r = 0; r < int(traffic->shown().size()); ++r)
    if (traffic->shown()[std::size_t(r)].command() == QStringLiteral("!M")) lastMeasure = r;
  control<QTableView>(*traffic, "tblTransactions")->selectRow(lastMeasure);
  traffic->resize(820, 520);
  settle();
  if (!run.save(traffic->grab(), QStringLiteral("traffic.png"))) return fail(run.error);

  for (const QString& path : run.written) std::printf("%s\n", qPrintable(path));
  return 0;
}
