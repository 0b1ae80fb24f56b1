// The record's folder on a small file system of its own (a tmpfs the test
// mounts) that fills up during a match, the real window on the simulated
// instruments: no reading is shown as taken that the record does not hold.
// While the file of pending rows has room (its blocks are the file's once it
// is made) the readings wait there and reach the database when space
// returns, at the next start at the latest; where not even that file can
// take a reading, the match stops at it, says which disk is full and where,
// and writes nothing to the transmitter.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/SimStation.h"

using core::journal::Outcome;
using sim::Instr;

namespace {

// A tmpfs of `kib` KiB mounted on a folder of a temporary one; unmounted at
// the end. fill() takes every byte left, free() gives them back.
class SmallDisk {
 public:
  explicit SmallDisk(int kib) {
    root_ = dir_.filePath(QStringLiteral("disk"));
    QDir().mkpath(root_);
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(kib) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(root_).constData(), "tmpfs", 0, options.constData()) == 0)
      mounted_ = true;
    else
      why_ = QString::fromLocal8Bit(std::strerror(errno));
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(root_).constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  QString why() const { return why_; }
  QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

  void fill() {
    QFile f(path(QStringLiteral("filler")));
    if (!f.open(QIODevice::Append)) return;
    for (qint64 chunk = 64 * 1024; chunk >= 1; chunk /= 4) {
      const QByteArray bytes(chunk, 'x');
      while (f.write(bytes) == chunk && f.flush()) {
      }
    }
  }
  void free() { QFile::remove(path(QStringLiteral("filler"))); }

 private:
  QTemporaryDir dir_;
  QString root_;
  bool mounted_ = false;
  QString why_;
};

const QString kRecordNotWritten = box::literal("CALIBRATION RECORD: The calibration record could not be written:") + ".*";

}  // namespace

class TestFullDiskE2E : public QObject {
  Q_OBJECT
 private slots:
  // Full from the fifth reading of ten to the program's end: every reading
  // is shown and kept, the point written; the next start, with space,
  // finds the session whole, ended and marked incomplete.
  void fullMidMatchLosesNothing() {
    SmallDisk disk(4096);
    if (!disk.mounted()) QSKIP(qPrintable("a tmpfs cannot be mounted here: " + disk.why()));
    const QString path = disk.path(QStringLiteral("record.sqlite"));
    QString uid;
    {
      record::store::Recorder recorder;
      QVERIFY(recorder.beginSession(path, {}));
      uid = recorder.session().info.uid;
      SimStation s({.recorder = &recorder});
      QVERIFY2(s.started, qPrintable(s.error));
      QVERIFY(s.prepare(10));
      s.port9M2.beforeWrite = [&](int i, const QString&) {
        if (i == 4) disk.fill();
      };
      s.run(Op::Match);
      QTRY_COMPARE(s.messages.size(), 2);
      QCOMPARE(BoxProblem(s, {box::kSetFlow, kRecordNotWritten}), QString());
      QCOMPARE(recorder.session().operations.back().match->readings.size(), std::size_t(10));
      QVERIFY(s.sim.received(Instr::Transmitter).contains("!SE 43 "));
      recorder.endSession();
    }
    disk.free();
    record::store::RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto session = store.sessions().loadUid(uid);
    QVERIFY(session);
    QVERIFY(session->info.incomplete);
    QVERIFY(!session->info.interrupted);
    QVERIFY(session->info.end);
    QVERIFY(!session->operations.empty());
    const auto& match = session->operations.back();
    QCOMPARE(match.outcome, std::optional(Outcome::Completed));
    QCOMPARE(match.match->readings.size(), std::size_t(10));
    for (std::size_t i = 0; i < 10; ++i) QCOMPARE(match.match->readings[i].index, int(i + 1));
  }

  // Full before the file of pending rows could be made: the first reading
  // cannot be kept anywhere, so the match stops at it, names the disk and
  // the folder, and sends nothing more. Space returns while the operator
  // reads it: the operation's end, with that message, and the session's
  // incomplete mark are written.
  void fullWithNoRoomStopsAtTheReading() {
    SmallDisk disk(4096);
    if (!disk.mounted()) QSKIP(qPrintable("a tmpfs cannot be mounted here: " + disk.why()));
    const QString path = disk.path(QStringLiteral("record.sqlite"));
    QString uid;
    {
      record::store::Recorder recorder;
      QVERIFY(recorder.beginSession(path, {}));
      uid = recorder.session().info.uid;
      disk.fill();  // before the program is idle, where it makes the file of pending rows
      SimStation s({.recorder = &recorder});
      QVERIFY2(s.started, qPrintable(s.error));
      QVERIFY(s.prepare(10));
      s.answer = [&](const window::MessageBoxRequest& r) {
        if (r.title == QStringLiteral("READING NOT KEPT!")) disk.free();
        return true;
      };
      s.run(Op::Match);
      QTRY_VERIFY(!s.messages.isEmpty() && s.messages.size() >= 2);
      QCOMPARE(s.messages[1].title, QStringLiteral("READING NOT KEPT!"));
      const QString text = s.messages[1].prompt;
      QVERIFY2(text.startsWith(QStringLiteral("Reading 1 could not be kept in the calibration record.\n")), qPrintable(text));
      QVERIFY2(text.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())), qPrintable(text));
      QVERIFY2(text.contains(QStringLiteral("is full")), qPrintable(text));
      QVERIFY2(text.endsWith(QStringLiteral("The readings stopped here; nothing was written to the transmitter.")),
               qPrintable(text));
      // One "!M", nothing written.
      const QByteArray sent = s.sim.received(Instr::Transmitter);
      QCOMPARE(sent.count("!M\r"), 1);
      QVERIFY(!sent.contains("!SE"));
      QCOMPARE(s.sim.received(Instr::Meter), QByteArray("T"));
      QVERIFY(recorder.session().operations.back().match->readings.empty());
      recorder.endSession();
    }
    record::store::RecordStore store;
    QVERIFY(store.open(path).usable());
    const auto session = store.sessions().loadUid(uid);
    QVERIFY(session);
    QVERIFY(session->info.incomplete);
    QVERIFY(session->info.end);
    QVERIFY(!session->operations.empty());
    const auto& match = session->operations.back();
    QCOMPARE(match.outcome, std::optional(Outcome::NotRecorded));
    QVERIFY2(match.message.contains(QStringLiteral("is full")), qPrintable(match.message));
    QVERIFY(!match.match || match.match->readings.empty());
  }
};

QTEST_MAIN(TestFullDiskE2E)
#include "tst_fulldisk_e2e.moc"
