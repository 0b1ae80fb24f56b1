// vkr-bench-program: the program under measurement, in a process of its
// own. It builds the window as the program's start-up does (real QSettings,
// real QtSerialPort on the devices VKR7K4_COM1 and VKR7K4_COM2 name, the
// event-loop clock) and clicks the operations vkr-bench asks for on standard
// input, one line each; it answers OK to every message box. vkr-bench
// measures its processor time from outside, all threads together.
//
//   vkr-bench-program [--spin] [--record] [--traffic-log] [--traffic-window] [--readings N]
//     --spin      the spin-polling clock instead of the event-loop wait
//     --record    keep the calibration record as the program does, in the
//                 data folder of the environment (vkr-bench gives a temporary one)
//     --traffic-log  every byte of both lines logged, as the program logs it;
//                 with --record also kept with the session, as the program keeps it
//     --traffic-window  the Traffic window open and following the log
//     --readings  the readings to average that the match makes (default 50)
//
// Requests and answers (one line each, fields separated by tabs):
//   tab TITLE        -> ok                   (the tab the operator clicks on)
//   read|reset|match|verify -> done <fields> (one click of the operation;
//                    match and verify: row 0)
//   settle           -> ok                   (once the lab database has sent what came before)
//   silent           -> done <fields>        (one exchange with a silent transmitter)
//   quit
// The fields of "done": wall_ns, the exchanges and characters of each port,
// full_scale (Display High), xbits0 (row 0's X bits), the titles of the
// boxes shown, every exchange as port:hex:lines, in order, and with the
// record kept: store (readings stored, median and 99th percentile ns of
// each), commit (the same of committing each into the database, in the
// wait after it) and record (ok or failed); with the Traffic window,
// window: the longest the window held the GUI thread in one event (its
// updates, paints and layouts), ns, how many events it handled, and the
// holds' median and 99th percentile, ns; window_longest: that event's type
// and receiver; tail:
// outside: ns from the click to the first command and from the last reply
// to the operation's return; gaps: how many gaps from a reply's last
// character to the next command, their median and 99th percentile, ns; wait: the first transmitter exchange's time from its command to its end
// and the whole process's processor time meanwhile, ns; tail: the last four transmitter
// exchanges (a match's read-back) as ns from the reply before them to their
// last character, and their characters.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaEnum>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "../CountingPort.h"
#include "common/Numbers.h"
#include "core/Station.h"
#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "link/TrafficTap.h"
#include "link/TransmitterCommands.h"
#include "record/lab/LabRecord.h"
#include "record/lab/LabSync.h"
#include "record/lab/LabTarget.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"
#include "support/Controls.h"
#include "support/SpinClock.h"
#include "window/Binding.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"
#include "window/traffic/TrafficWindow.h"

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

// Lets what the operation left for the event loop (paints, posted events)
// happen before the answer, so that it counts with the operation.
void drainEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Times each event the watched window handles, outermost only: how long it
// holds the GUI thread at a stretch.
class TimingApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  void watch(QObject* window) { watched_ = window; }
  void resetHold() {
    longestNs_ = events_ = 0;
    holds_.clear();
  }
  qint64 longestHoldNs() const { return longestNs_; }
  qint64 events() const { return events_; }
  // The holds' median and 99th percentile, ns.
  std::pair<qint64, qint64> holdSpread() const {
    std::vector<qint64> h = holds_;
    std::sort(h.begin(), h.end());
    if (h.empty()) return {0, 0};
    return {h[h.size() / 2], h[std::min(h.size() - 1, std::size_t(0.99 * double(h.size())))]};
  }
  bool notify(QObject* receiver, QEvent* event) override {
    if (!watched_ || inside_ || !belongs(receiver)) return QApplication::notify(receiver, event);
    inside_ = true;
    QElapsedTimer t;
    t.start();
    const bool done = QApplication::notify(receiver, event);
    if (t.nsecsElapsed() > longestNs_)
      longestWhat_ = QStringLiteral("%1 of %2")
                         .arg(QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())),
                              QLatin1String(receiver->metaObject()->className()));
    longestNs_ = std::max(longestNs_, t.nsecsElapsed());
    holds_.push_back(t.nsecsElapsed());
    ++events_;
    inside_ = false;
    return done;
  }

 private:
  bool belongs(const QObject* o) const {
    for (; o; o = o->parent())
      if (o == watched_) return true;
    return false;
  }
  QObject* watched_ = nullptr;
  bool inside_ = false;
  qint64 longestNs_ = 0;
  qint64 events_ = 0;
  std::vector<qint64> holds_;

 public:
  QString longestWhat_;
};

class Driver {
 public:
  Driver(TimingApplication& app, bool spin, bool record, bool trafficLog, bool trafficWindow, int readings)
      : clock_(spin ? std::unique_ptr<comms::ICommsClock>(new SpinClock) : std::make_unique<comms::EventLoopClock>()),
        c7K4_(q7K4_, host_),
        c9M2_(q9M2_, host_),
        app_(app) {
    host_.start();
    settings_.save(common::keys::kApplication, common::keys::startup::kGroup, common::keys::startup::kAverages,
                   QString::number(readings - 1));
    c7K4_.onWrite = [this](const QString& c) { log(QStringLiteral("t"), c); };
    c9M2_.onWrite = [this](const QString& c) { log(QStringLiteral("m"), c); };
    if (record) {
      recorder_ = std::make_unique<record::store::Recorder>();
      recorder_->keepWriteTimes(true);
      recorder_->beginSession(QString(), {});
      // The lab database, when the environment names one, as the program
      // sends to it; its messages count as boxes.
      const QString uri = record::lab::chosenLabUri(QProcessEnvironment::systemEnvironment(), QString());
      if (!uri.isEmpty())
        lab_ = std::make_unique<record::lab::LabRecord>(
            *recorder_, uri, [this](const QString&, const QString&) { boxes_ << QStringLiteral("lab database"); });
    }
    comms::ISerialPort* ports[2] = {&c7K4_, &c9M2_};
    if (trafficLog) {
      log_ = std::make_unique<comms::traffic::TrafficLog>(*clock_);
      t7K4_ = std::make_unique<comms::TrafficTap>(c7K4_, *log_, comms::traffic::Line::Transmitter);
      t9M2_ = std::make_unique<comms::TrafficTap>(c9M2_, *log_, comms::traffic::Line::Meter);
      ports[0] = t7K4_.get();
      ports[1] = t9M2_.get();
      if (recorder_) sessionTraffic_ = std::make_unique<record::store::SessionTraffic>(*log_, *recorder_);
    }
    // The station and the window as the program's main builds them.
    station_ = std::make_unique<core::Station>(core::Station::Ports{ports[0], ports[1], clock_.get()}, binding_,
                                               binding_);
    if (recorder_) {
      station_->setJournal(recorder_.get());
      station_->setReadingsEstimator(record::report::budgetEstimator(*recorder_));
    }
    w_ = std::make_unique<window::FrmMain>(
        window::FrmMain::Parts{*station_, binding_, settings_, recorder_.get(), log_.get()});
    w_->setMessageSeam([this](const window::MessageBoxRequest& r) {
      boxes_ << r.title;
      return true;
    });
    if (trafficWindow && log_) {
      // As "Traffic..." opens it: a window of its own, following the log.
      traffic_ = new window::TrafficWindow(w_.get());
      traffic_->follow(log_.get());
      app_.watch(traffic_);
    }
  }

  bool start() {
    QElapsedTimer t;
    t.start();
    w_->Form_Load();
    if (traffic_) traffic_->show();
    while (!(w_->windowHandle() && w_->windowHandle()->isExposed()) && t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainEvents();
    const bool ok = w_->windowHandle() && w_->windowHandle()->isExposed() && boxes_.isEmpty();
    say(QStringLiteral("ready\tstartup_ns=%1\tok=%2\tboxes=%3")
            .arg(t.nsecsElapsed())
            .arg(ok ? 1 : 0)
            .arg(boxes_.join(u',')));
    return ok;
  }

  void handle(const QString& line) {
    const QString verb = line.section(u' ', 0, 0);
    if (verb == QLatin1String("quit")) {
      QCoreApplication::quit();
    } else if (verb == QLatin1String("tab")) {
      const QString title = line.section(u' ', 1);
      for (int i = 0; i < control<QTabWidget>(*w_, "SSTab1")->count(); ++i)
        if (control<QTabWidget>(*w_, "SSTab1")->tabText(i) == title)
          control<QTabWidget>(*w_, "SSTab1")->setCurrentIndex(i);
      drainEvents();
      say(QStringLiteral("ok"));
    } else if (verb == QLatin1String("read")) {
      measure([this] { w_->btnGet7K4_Click(); });
    } else if (verb == QLatin1String("reset")) {
      measure([this] { w_->btnResetLin_Click(); });
    } else if (verb == QLatin1String("match")) {
      measure([this] { w_->btnSet_Click(0); });
    } else if (verb == QLatin1String("verify")) {
      measure([this] { w_->btnVerify_Click(0); });
    } else if (verb == QLatin1String("settle")) {
      // The lab database's sending of what came before is its own work,
      // not the next measurement's: it is let finish first.
      settleLab();
      say(QStringLiteral("ok"));
    } else if (verb == QLatin1String("silent")) {
      measure([this] {
        core::Station& station = w_->station();
        station.exchange(station.transmitter(), comms::tx::ReadCommand(comms::tx::kRegGain), 2, 2);
      });
    } else {
      say(QStringLiteral("error\tunknown request ") + line);
    }
  }

 private:
  void settleLab() {
    if (!lab_ || !lab_->sync()) return;
    QElapsedTimer t;
    t.start();
    while (lab_->sync()->status().state != record::lab::LabStatus::State::UpToDate && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drainEvents();
  }

  void log(const QString& port, const QString& command) {
    // Transmitter commands await their echo and a reply line, "!Z" its echo
    // only; the meter's request one line.
    const int lines = port == QLatin1String("m") || command == comms::tx::ZeroCommand() ? 1 : 2;
    exchanges_ << QStringLiteral("%1:%2:%3").arg(port, QString::fromLatin1(command.toLatin1().toHex())).arg(lines);
  }

  template <class F>
  void measure(F op) {
    c7K4_.resetCounts();
    c9M2_.resetCounts();
    exchanges_.clear();
    boxes_.clear();
    const std::size_t stored0 = recorder_ ? recorder_->readingWriteTimes().size() : 0;
    const std::size_t committed0 = recorder_ ? recorder_->readingCommitTimes().size() : 0;
    app_.resetHold();
    const qint64 t0 = host_.nsecsElapsed();
    op();
    const qint64 wall = host_.nsecsElapsed() - t0;
    drainEvents();
    const CountingPort::Counts t = c7K4_.counts(), m = c9M2_.counts();
    QString record;
    if (recorder_) {
      const auto spread = [](const std::vector<qint64>& all, std::size_t from) {
        std::vector<qint64> ns(all.begin() + qsizetype(from), all.end());
        std::sort(ns.begin(), ns.end());
        const auto at = [&](double q) {
          return ns.empty() ? 0 : ns[std::min(ns.size() - 1, std::size_t(q * double(ns.size())))];
        };
        return QStringLiteral("%1,%2,%3").arg(ns.size()).arg(at(0.5)).arg(at(0.99));
      };
      record = QStringLiteral("\tstore=%1\tcommit=%2\trecord=%3")
                   .arg(spread(recorder_->readingWriteTimes(), stored0),
                        spread(recorder_->readingCommitTimes(), committed0),
                        recorder_->recording() && !recorder_->session().info.incomplete ? QStringLiteral("ok")
                                                                                        : QStringLiteral("failed"));
    }
    if (traffic_)
      record += QStringLiteral("\twindow=%1,%2,%3,%4")
                    .arg(app_.longestHoldNs())
                    .arg(app_.events())
                    .arg(app_.holdSpread().first)
                    .arg(app_.holdSpread().second) +
                QStringLiteral("\twindow_longest=") + app_.longestWhat_;
    // Before the first command and after the last reply: what the
    // operation does outside its exchanges.
    {
      qint64 firstWrite = -1, lastInput = -1;
      for (const CountingPort* p : {&c7K4_, &c9M2_})
        for (const CountingPort::Exchange& x : p->exchanges()) {
          if (firstWrite < 0 || x.writeNs < firstWrite) firstWrite = x.writeNs;
          lastInput = std::max(lastInput, x.lastInputNs);
        }
      if (firstWrite >= 0 && lastInput >= 0)
        record += QStringLiteral("\toutside=%1,%2").arg(firstWrite - t0).arg(t0 + wall - lastInput);
      // Each gap from a reply's last character to the next command, on
      // either line: what the program does in the critical path.
      std::vector<std::pair<qint64, qint64>> marks;  // write, last input
      for (const CountingPort* p : {&c7K4_, &c9M2_})
        for (const CountingPort::Exchange& x : p->exchanges()) marks.emplace_back(x.writeNs, x.lastInputNs);
      std::sort(marks.begin(), marks.end());
      std::vector<qint64> gaps;
      for (std::size_t i = 1; i < marks.size(); ++i)
        if (marks[i - 1].second >= 0 && marks[i].first > marks[i - 1].second)
          gaps.push_back(marks[i].first - marks[i - 1].second);
      std::sort(gaps.begin(), gaps.end());
      if (!gaps.empty())
        record += QStringLiteral("\tgaps=%1,%2,%3")
                      .arg(gaps.size())
                      .arg(gaps[gaps.size() / 2])
                      .arg(gaps[std::min(gaps.size() - 1, std::size_t(0.99 * double(gaps.size())))]);
    }
    // The first exchange's wait alone: from its command to its end.
    const auto& first = c7K4_.exchanges();
    if (!first.empty() && first.front().endNs >= 0)
      record += QStringLiteral("\twait=%1,%2")
                    .arg(first.front().endNs - first.front().writeNs)
                    .arg(qint64((first.front().processCpuAtEndS - first.front().processCpuAtWriteS) * 1e9));
    constexpr std::size_t kTail = 4;
    const auto& x = c7K4_.exchanges();
    QString tail;
    if (x.size() > kTail && x.back().lastInputNs >= 0 && x[x.size() - kTail - 1].lastInputNs >= 0) {
      qint64 chars = 0;
      for (std::size_t i = x.size() - kTail; i < x.size(); ++i) chars += x[i].requestBytes + x[i].replyBytes;
      tail = QStringLiteral("\ttail=%1,%2").arg(x.back().lastInputNs - x[x.size() - kTail - 1].lastInputNs).arg(chars);
    }
    say(QStringLiteral(
            "done\twall_ns=%1\ttx=%2,%3,%4\tmeter=%5,%6,%7\tfull_scale=%8\txbits0=%9\tboxes=%10\texchanges=%11")
            .arg(wall)
            .arg(t.exchanges)
            .arg(t.requestBytes)
            .arg(t.replyBytes)
            .arg(m.exchanges)
            .arg(m.requestBytes)
            .arg(m.replyBytes)
            .arg(common::num::LeadingNumber(control<QLabel>(*w_, "dblDISP_HI")->text()))
            .arg(control<QLabel>(*w_, "strXBits", 0)->text().trimmed(), boxes_.join(u','), exchanges_.join(u' ')) +
        record + tail);
  }

  QElapsedTimer host_;
  common::QSettingsStore settings_;
  std::unique_ptr<comms::ICommsClock> clock_;
  std::unique_ptr<record::store::Recorder> recorder_;  // outlives the window
  std::unique_ptr<record::lab::LabRecord> lab_;
  comms::QtSerialPort q7K4_, q9M2_;
  CountingPort c7K4_, c9M2_;
  std::unique_ptr<comms::traffic::TrafficLog> log_;  // with --traffic-log only
  std::unique_ptr<comms::TrafficTap> t7K4_, t9M2_;
  std::unique_ptr<record::store::SessionTraffic> sessionTraffic_;  // with --record --traffic-log
  window::Binding binding_;
  std::unique_ptr<core::Station> station_;
  std::unique_ptr<window::FrmMain> w_;
  window::TrafficWindow* traffic_ = nullptr;  // with --traffic-window; the window's child
  TimingApplication& app_;
  QStringList boxes_;
  QStringList exchanges_;
};

}  // namespace

int main(int argc, char** argv) {
  TimingApplication app(argc, argv);
  bool spin = false;
  bool record = false;
  bool trafficLog = false;
  bool trafficWindow = false;
  int readings = 50;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--spin"))
      spin = true;
    else if (args[i] == QLatin1String("--record"))
      record = true;
    else if (args[i] == QLatin1String("--traffic-log"))
      trafficLog = true;
    else if (args[i] == QLatin1String("--traffic-window"))
      trafficWindow = true;
    else if (args[i] == QLatin1String("--readings") && i + 1 < args.size())
      readings = qBound(1, args[++i].toInt(), 50);
  }
  Driver driver(app, spin, record, trafficLog, trafficWindow, readings);
  if (!driver.start()) return 1;

  // Requests come on standard input; each is handled from the event loop,
  // so that the operation runs as a click does.
  QSocketNotifier input(0, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[4096];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buf, n);
    for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
      pending.remove(0, nl + 1);
      if (!line.isEmpty()) driver.handle(line);
    }
  });
  return app.exec();
}
