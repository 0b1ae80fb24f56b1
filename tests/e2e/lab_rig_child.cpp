// One rig of a lab, in a process of its own: tst_lab_rigs_e2e runs three at
// once against one PostgreSQL server. It records a session as the program
// does (the recorder on its own SQLite file, the lab database chosen by
// VKR7K4_RECORD_DB, the password from PGPASSFILE), matches RUNS points of
// READINGS readings each, the flow of rig FLOW, and waits until the server
// has every row. Arguments: RECORD HOST RUNS READINGS FLOW. It reports on
// stdout:
//   UID <session uid>
//   TOLD <text>          every message for the operator
//   SENT <rows waiting>  once nothing waits any more (0), or when it gave up
// and exits 0 when everything was sent and nothing was told.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>

#include "record/lab/LabRecord.h"
#include "record/lab/LabTarget.h"
#include "record/store/Recorder.h"
#include "support/JournalScript.h"

using namespace record::store;
using namespace record::lab;

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + u'\n'), stdout);
  std::fflush(stdout);
}

// Lets the event loop run, as the program's does between readings.
void pause(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 6) return 64;
  const int runs = args[3].toInt();
  const int readings = args[4].toInt();
  const double flow = args[5].toDouble();

  Recorder rec;
  int told = 0;
  auto notify = [&](const QString& text, const QString&) {
    ++told;
    say(QStringLiteral("TOLD ") + text.simplified());
  };
  rec.setNotifier(notify);
  SessionInfo info;
  info.host = args[2];
  info.osUser = QStringLiteral("tech");
  info.version = QStringLiteral("1.2");
  if (!rec.beginSession(args[1], info)) return 2;
  Identity who;
  who.serial = QStringLiteral("SN-LAB-1");
  who.tag = args[2] + QStringLiteral("'s tag; \u00e9");
  rec.setIdentity(who);
  say(QStringLiteral("UID ") + rec.session().info.uid);
  LabRecord lab(rec, chosenLabUri(QProcessEnvironment::systemEnvironment(), QString()), notify,
                LabSync::Options{50, 500});
  if (!lab.active()) return 3;

  for (int r = 0; r < runs; ++r) {
    std::vector<double> flows;
    for (int i = 0; i < readings; ++i) flows.push_back(flow + 0.01 * i);
    journalscript::matchRun(rec, journalscript::setupRow0(readings), flows, core::journal::MatchResult::Accepted,
                            [](int) { pause(10); });
  }
  rec.endSession();
  const int last = lab.sync()->syncNow();  // the session's end

  QElapsedTimer waited;
  waited.start();
  auto done = [&] {
    const LabStatus s = lab.sync()->status();
    return s.answers >= last && s.state == LabStatus::State::UpToDate && s.waiting == 0;
  };
  while (!done() && waited.elapsed() < 30000) pause(20);
  say(QStringLiteral("SENT %1").arg(lab.sync()->status().waiting));
  return done() && told == 0 ? 0 : 1;
}
