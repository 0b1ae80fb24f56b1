// The record holds the technicians' names, the account and the computer:
// its folder and every file of it are the owner's alone whatever the
// umask, the settings file too; a record found readable by others is made
// private at the start, and the Record tab says so.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "common/AppInfo.h"
#include "common/SettingsStore.h"
#include "record/store/Recorder.h"
#include "support/JournalScript.h"

using record::store::Recorder;

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

// Sets the umask for the scope.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

}  // namespace

class TestRecordPrivacy : public QObject {
  Q_OBJECT
 private slots:
  // A session under umask 022, a point matched: each path the record has
  // and its mode, while the session runs.
  void privateWhateverTheUmask() {
    const Umask mask(022);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/vkr7k4-flowmatch"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    Recorder rec;
    QVERIFY(rec.beginSession(path, {}));
    QCoreApplication::processEvents();  // the file of pending rows is made when idle
    journalscript::matchRun(rec, journalscript::setupRow0(3), {200, 200, 200}, core::journal::MatchResult::Accepted);
    QTRY_VERIFY(!rec.operationRunning());
    QVERIFY(rec.tightened().isEmpty());  // made private, not found readable

    const QStringList pending = QDir(folder).entryList({QStringLiteral("record.sqlite.pending-*")}, QDir::Files);
    QCOMPARE(pending.size(), 1);
    const QString lock = folder + QStringLiteral("/record.sqlite.running/") + rec.session().info.uid + ".lock";
    const std::pair<QString, int> expected[] = {
        {folder, 0700},
        {path, 0600},
        {path + QStringLiteral("-wal"), 0600},
        {path + QStringLiteral("-shm"), 0600},
        {folder + u'/' + pending.value(0), 0600},
        {folder + QStringLiteral("/record.sqlite.running"), 0700},
        {lock, 0600},
    };
    for (const auto& [file, mode] : expected)
      QVERIFY2(modeOf(file) == mode,
               qPrintable(QStringLiteral("%1: %2, not %3").arg(file).arg(modeOf(file), 0, 8).arg(mode, 0, 8)));

    common::QSettingsStore settings;
    settings.save(common::kApplicationTitle, QStringLiteral("Startup"), QStringLiteral("Probe"), QStringLiteral("1"));
    const QString settingsFile = QSettings(QSettings::UserScope, common::kApplicationTitle).fileName();
    QVERIFY2(modeOf(settingsFile) == 0600, qPrintable(QString::number(modeOf(settingsFile), 8)));
  }

  // A record left readable (an older version of the program, a copy): the
  // next start takes the others' rights away and says which it changed.
  void foundReadableIsTightened() {
    const Umask mask(022);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/record.sqlite");
    {
      Recorder first;
      QVERIFY(first.beginSession(path, {}));
      first.endSession();
    }
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    Recorder rec;
    QVERIFY(rec.beginSession(path, {}));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(path), 0600);
    QVERIFY2(rec.tightened().contains(QFileInfo(folder).absoluteFilePath()), qPrintable(rec.tightened().join(' ')));
    QVERIFY2(rec.tightened().contains(QFileInfo(path).absoluteFilePath()), qPrintable(rec.tightened().join(' ')));
  }
};

QTEST_MAIN(TestRecordPrivacy)
#include "tst_recordprivacy.moc"
