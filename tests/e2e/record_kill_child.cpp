// A program that tst_record_e2e kills with SIGKILL in the middle of a run:
// the real window against the in-process simulator at the wire's pace,
// keeping its record in the file named by its argument. It matches row 0
// over 30 readings and says on stdout, once each reading is in the store
// (the recorder's journal call has returned):
//   STORED <i>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "record/store/Recorder.h"
#include "support/SimStation.h"

namespace {

// Hands each call to the recorder, then tells that a reading was stored.
class Tee final : public core::journal::IJournal {
 public:
  explicit Tee(record::store::Recorder& r) : r_(r) {}
  void operationStarted(core::journal::Operation o) override { r_.operationStarted(o); }
  void registerRead(const core::journal::RegisterRead& x) override { r_.registerRead(x); }
  void settingsRead(const core::journal::TransmitterSnapshot& x, bool full) override { r_.settingsRead(x, full); }
  void commandSent(const core::journal::CommandSent& x) override { r_.commandSent(x); }
  void snapshotBeforeWrite(const core::journal::TransmitterSnapshot& x) override { r_.snapshotBeforeWrite(x); }
  void readBack(const core::journal::ReadBack& x) override { r_.readBack(x); }
  void matchStarted(const core::journal::MatchSetup& x) override { r_.matchStarted(x); }
  bool readingTaken(const core::journal::Reading& x) override {
    const bool kept = r_.readingTaken(x);
    std::printf("STORED %d\n", x.index);
    std::fflush(stdout);
    return kept;
  }
  void matchEnded(const core::journal::MatchEnd& x) override { r_.matchEnded(x); }
  void operationEnded(core::journal::Outcome o, const QString& m) override { r_.operationEnded(o, m); }

 private:
  record::store::Recorder& r_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  record::store::Recorder recorder;
  if (!recorder.beginSession(QString::fromLocal8Bit(argv[1]), {})) return 3;
  SimStationOptions options;
  options.pacing = true;
  options.recorder = &recorder;
  SimStation s(options);
  if (!s.started || !s.prepare(30)) return 4;
  Tee tee(recorder);
  s.w->station().setJournal(&tee);
  QTimer::singleShot(0, s.w.get(), [&] { s.run(Op::Match); });
  return app.exec();
}
