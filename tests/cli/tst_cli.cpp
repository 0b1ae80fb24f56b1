// The command-line verbs, run as the lab's systems run them: the program
// itself, in a process of its own, without a display, on a record store in
// a private folder.

#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "support/DccSchema.h"
#include "support/SampleRecord.h"
#include "support/SqlPeek.h"

namespace {

// One finished run. A program that crashed has the status -1, which matches none of the statuses
// the tests expect.
struct Result {
  int status = -1;
  QString out;
  QString err;
};

}  // namespace

// The tests share one store under data_ and run in the order they are declared. Certificates
// issued by one test, and the session added for the DCC, stay for the later ones, while tests that
// edit a record or take its write permission away use a store of their own. The "out" folder that
// several tests write to is made in verbs_data().
class TestCli : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString data_;  // XDG_DATA_HOME with the store
  QString config_;  // XDG_CONFIG_HOME: the settings the program reads, the test's own
  // Appended to a data home, hence the leading slash. It is where the program looks when no
  // --record is given.
  const QString storeFile_ = QStringLiteral("/vkr7k4-flowmatch/record.sqlite");

  // The program without a display; `display` names one (that may not be
  // there). As nobody, when root runs the tests: a file that its mode keeps
  // from being written is then not written.
  Result program(const QStringList& args, const QString& dataHome, const QString& display = QString(),
                 bool asNobody = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_);
    // Settings of the machine that runs the tests must not reach the program. A QT_QPA_PLATFORM of
    // "offscreen", for one, would let the window open where the tests expect the message that
    // there is no display.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VKR7K4_RECORD_DB"})
      env.remove(QString::fromLatin1(v));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    // Without root the program runs as the test's own user, for whom file modes count anyway.
    if (asNobody && geteuid() == 0)
      p.setChildProcessModifier([] {
        // The group goes first, since the process has no right to change it once the user has
        // changed. Exit 9 is a status that no test expects, so a failed change shows.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
      });
    p.start(QStringLiteral(VKR_PROGRAM), args);
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // Every file of a folder with its bytes.
  static std::map<QString, QByteArray> folderContents(const QString& folder) {
    // Looks at one level and includes hidden files, so a journal or temporary file left beside the
    // store shows up as a new name. A folder that does not exist gives an empty map.
    std::map<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
      QFile file(f.filePath());
      // An unreadable file keeps its name in the map, so that its coming or going is still
      // noticed.
      out[f.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return out;
  }
  static QStringList keys(const std::map<QString, QByteArray>& m) {
    QStringList out;
    for (const auto& [k, v] : m) out << k;
    return out;
  }

  // Counts in the shared store under data_, whichever store the program was run on. The result is
  // -1 when the store cannot be opened or queried.
  int certificatesIssued() {
    record::store::RecordStore store;
    if (!store.open(data_ + storeFile_).usable()) return -1;
    const SqlPeek peek(store.path());
    QSqlQuery q(peek.db());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM certificates")) && q.next() ? q.value(0).toInt() : -1;
  }

 private slots:
  void initTestCase() {
    data_ = dir_.filePath(QStringLiteral("data"));
    config_ = dir_.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config_));
    record::store::RecordStore store;
    QVERIFY(store.open(data_ + storeFile_).usable());
    const QDateTime day(QDate(2026, 12, 30), QTime(9, 0), Qt::UTC);
    // The order of these three calls fixes the record IDs used throughout: 1 is the earlier SN4711
    // session, 2 is SN9999 and 3 is the newest SN4711. The last argument turns up again in the
    // exports, 5120 in the certificate of session 3 and 5101 in the history part of its CSV.
    QVERIFY(sample::writeSession(store, QStringLiteral("uid-earlier"), QStringLiteral("SN4711"), day.addDays(-365), 5101));
    QVERIFY(sample::writeSession(store, QStringLiteral("uid-other"), QStringLiteral("SN9999"), day.addDays(-1), 5000));
    QVERIFY(sample::writeSession(store, QStringLiteral("uid-now"), QStringLiteral("SN4711"), day, 5120));
    // A store of the first version, as an older program left it.
    QDir().mkpath(dir_.filePath(QStringLiteral("old/vkr7k4-flowmatch")));
    const QString old = dir_.filePath(QStringLiteral("old")) + storeFile_;
    QVERIFY(QFile::copy(QStringLiteral(VKR_RECORD_FIXTURES "/record-v1.sqlite"), old));
    // QFile::copy takes over the mode of the fixture, which may be read-only. With write
    // permission for the owner, an unchanged file shows that the program left it alone and not
    // that it could not write.
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner));
    // A store that is no database at all.
    QDir().mkpath(dir_.filePath(QStringLiteral("damaged/vkr7k4-flowmatch")));
    QFile junk(dir_.filePath(QStringLiteral("damaged")) + storeFile_);
    // 4096 times the same letter: there is no SQLite header at the start. Comparing the count
    // makes a short write fail the set-up.
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(4096, 'x')) == 4096);
  }

  void verbs_data() {
    QTest::addColumn<QStringList>("args");
    // "old" is possible too. Names other than "good" are folders under dir_, and "none" is one
    // that is not created.
    QTest::addColumn<QString>("store");  // good, none, damaged
    // 0 is success, 1 a well-formed request that could not be carried out, 2 a wrong command line
    // or a missing precondition such as a display or the name of the lab database.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");  // on standard output when 0, on standard error otherwise
    const QString out = dir_.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // This folder is not created, so a write below it must fail.
    const QString missingDir = dir_.filePath(QStringLiteral("no/such/folder/"));
    QTest::newRow("help") << QStringList{"--help"} << "good" << 0 << "--export-certificate <ID>";
    QTest::newRow("version") << QStringList{"--version"} << "good" << 0 << "vkr7k4-flowmatch 1.2";
    QTest::newRow("list") << QStringList{"--list-records"} << "good" << 0 << "SN9999";
    // No record yet: nothing recorded, where it looked, and nothing made.
    QTest::newRow("list, no store") << QStringList{"--list-records"} << "none" << 0
                                    << "No session is recorded: there is no calibration record at " +
                                           dir_.filePath(QStringLiteral("none")) + storeFile_;
    // The program's default store is missing here, so SN9999 can only come from the file named
    // with --record.
    QTest::newRow("list, another store") << QStringList{"--list-records", "--record", data_ + storeFile_} << "none"
                                         << 0 << "SN9999";
    QTest::newRow("list, another store missing")
        << QStringList{"--list-records", "--record", out + "/nothing.sqlite"} << "good" << 0
        << "there is no calibration record at " + out + "/nothing.sqlite";
    // For a list a missing store is an answer, namely that nothing is recorded, with status 0. For
    // an export it is a failure, since there is no session 3 to write.
    QTest::newRow("csv, another store missing")
        << QStringList{"--export-csv", "3", "--record", out + "/nothing.sqlite", "--output", out + "/z.csv"} << "good"
        << 1 << "there is no calibration record at " + out + "/nothing.sqlite";
    QTest::newRow("record without a verb") << QStringList{"--record", data_ + storeFile_} << "good" << 2
                                           << "--record belongs to --list-records, --export-certificate, --export-dcc";
    // The argument may be a record ID or a certificate number; this one has the look of a number
    // but belongs to no certificate.
    QTest::newRow("certificate, unknown number")
        << QStringList{"--export-certificate", "SN4711-20200101-X-9", "--output", out + "/n.pdf"} << "good" << 1
        << "neither a record ID nor a certificate number";
    QTest::newRow("list, damaged store") << QStringList{"--list-records"} << "damaged" << 1 << "is damaged";
    // An empty text is contained in any output, so rows with "" check the status and the unchanged
    // store, not the wording.
    QTest::newRow("csv") << QStringList{"--export-csv", "3", "--output", out + "/s.csv"} << "good" << 0 << "";
    QTest::newRow("csv ;") << QStringList{"--export-csv", "3", "--output", out + "/t.csv", "--separator", ";"} << "good"
                           << 0 << "";
    // Refused as a mistake on the command line, with status 2, not as a failed export.
    QTest::newRow("csv, bad separator") << QStringList{"--export-csv", "3",           "--output",
                                                       out + "/u.csv", "--separator", "\t"}
                                        << "good" << 2 << "--separator takes";
    QTest::newRow("csv, ID not a number")
        << QStringList{"--export-csv", "x3", "--output", out + "/v.csv"} << "good" << 1 << "\"x3\" is not a record ID";
    QTest::newRow("csv, unknown ID") << QStringList{"--export-csv", "999", "--output", out + "/w.csv"} << "good" << 1
                                     << "no recorded session with ID 999";
    QTest::newRow("csv, unwritable") << QStringList{"--export-csv", "3", "--output", missingDir + "x.csv"} << "good"
                                     << 1 << "cannot write";
    QTest::newRow("csv, no output") << QStringList{"--export-csv", "3"} << "good" << 2 << "--output FILE";
    // "0" is turned down as an ID in itself, unlike 999 above, which is a proper ID that no
    // session has.
    QTest::newRow("certificate, unknown ID") << QStringList{"--export-certificate", "0", "--output", out + "/c.pdf"}
                                             << "good" << 1 << "\"0\" is not a record ID";
    // The output is the existing folder itself, so the path is there but cannot be written as a
    // file.
    QTest::newRow("certificate, output a folder")
        << QStringList{"--export-certificate", "3", "--output", out} << "good" << 1 << "cannot write";
    // A bad paper size ends the run with status 2, and verbs() checks that no certificate number
    // was used up on the way.
    QTest::newRow("certificate, bad paper")
        << QStringList{"--export-certificate", "3", "--output", out + "/d.pdf", "--paper", "A5"} << "good" << 2
        << "A4 or Letter";
    // A draft (not approved, no lab or reference data) has no DCC, and is
    // given no number for one.
    QTest::newRow("dcc of a draft") << QStringList{"--export-dcc", "3", "--output", out + "/draft.xml"} << "good" << 1
                                    << "the certificate of session 3 is a draft, and a draft has no DCC: it has not "
                                       "been approved since its last operation";
    QTest::newRow("dcc, bad paper") << QStringList{"--export-dcc", "3", "--output", out + "/p.xml", "--paper", "A3"}
                                    << "good" << 2 << "A4 or Letter";
    QTest::newRow("dcc, no output") << QStringList{"--export-dcc", "3"} << "good" << 2 << "--output FILE";
    QTest::newRow("unknown option") << QStringList{"--list-records", "--colour"} << "good" << 2 << "colour";
    QTest::newRow("two verbs") << QStringList{"--list-records", "--export-csv", "3"} << "good" << 2 << "one verb";
    // Without a verb the window would start: no display here, so these
    // must be told before any.
    QTest::newRow("output without a verb") << QStringList{"--output", out + "/x.csv"} << "good" << 2
                                           << "--output belongs to --export-certificate, --export-dcc, --export-csv, "
                                              "--export-traffic, --impact or --qualify; give the verb";
    // --serial only narrows a list, so without its verb it is refused and does not open the
    // window.
    QTest::newRow("serial without a verb") << QStringList{"--serial", "SN4711"} << "good" << 2 << "--serial";
    QTest::newRow("unknown option alone") << QStringList{"--bogus"} << "good" << 2 << "bogus";
    // An option of another verb is a mistake, named with the verb it is for.
    QTest::newRow("list with a separator") << QStringList{"--list-records", "--separator", ";"} << "good" << 2
                                           << "--separator belongs to --export-csv, not to --list-records";
    QTest::newRow("csv with a paper") << QStringList{"--export-csv", "3", "--output", out + "/p.csv", "--paper", "A4"}
                                      << "good" << 2
                                      << "--paper belongs to --export-certificate, --export-dcc or --qualify, not to "
                                         "--export-csv";
    QTest::newRow("list with an output")
        << QStringList{"--list-records", "--output", out + "/l.txt"} << "good" << 2
        << "--output belongs to --export-certificate, --export-dcc, --export-csv, --export-traffic, --impact or "
           "--qualify, not to --list-records";
    // The qualification takes its own options only; it runs on a record of
    // its own.
    QTest::newRow("qualify with a record")
        << QStringList{"--qualify", "--output", out + "/q.pdf", "--record", data_ + storeFile_} << "good" << 2
        << "not to --qualify";
    QTest::newRow("instruments without the qualification")
        << QStringList{"--list-records", "--instruments"} << "good" << 2
        << "--instruments belongs to --qualify, not to --list-records";
    QTest::newRow("traffic with a serial")
        << QStringList{"--export-traffic", "3", "--output", out + "/t.jsonl", "--serial", "SN4711"} << "good" << 2
        << "--serial belongs to --list-records, not to --export-traffic";
    QTest::newRow("lab set-up with a record")
        << QStringList{"--lab-setup", "--record", data_ + storeFile_} << "good" << 2
        << "--record belongs to --list-records, --export-certificate, --export-dcc, --export-csv";
    QTest::newRow("lab set-up, no lab database named") << QStringList{"--lab-setup"} << "good" << 2
                                                       << "no lab database is named: set VKR7K4_RECORD_DB";
    // The window without a display says so, and which verbs need none.
    QTest::newRow("window, no display") << QStringList{} << "good" << 2
                                        << "no display to open the window on (DISPLAY or WAYLAND_DISPLAY is not set)";
    // -platform is Qt's own option, not one of the program's. It must get past the check for
    // unknown options and still end in the message about the display.
    QTest::newRow("window on X11, no display") << QStringList{"-platform", "xcb"} << "good" << 2
                                               << "DISPLAY is not set): start the window in a desktop session";
    // An older store is read as it is, and left so.
    QTest::newRow("list, older store") << QStringList{"--list-records"} << "old" << 0 << "7K4-0042";
    // ID 1 is a session of the copied fixture, not of the store written in initTestCase(). verbs()
    // also checks that reading it leaves the file byte for byte the same.
    QTest::newRow("csv, older store") << QStringList{"--export-csv", "1", "--output", out + "/old.csv"} << "old" << 0
                                      << "";
    QTest::newRow("verify") << QStringList{"--verify-record"} << "good" << 0 << "is whole";
    QTest::newRow("impact, no date") << QStringList{"--impact", "9M2-0815"} << "good" << 2 << "--since yyyy-mm-dd";
    // A decimal comma is not accepted: "0,5" is refused where 0.5 is meant.
    QTest::newRow("impact, a correction not a number")
        << QStringList{"--impact", "9M2-0815", "--since", "2026-01-01", "--correction-offset", "0,5"} << "good" << 2
        << "--correction-offset takes a number";
    // An instrument that nobody used is a valid answer with a count of zero, so the status is 0.
    // An unknown serial given to --interval below is a failure with status 1.
    QTest::newRow("impact, none used it") << QStringList{"--impact", "9M2-NONE", "--since", "2020-01-01"} << "good"
                                          << 0 << "0 sessions used it since then";
    // The two are sessions 1 and 3; session 2 belongs to another transmitter and does not count.
    QTest::newRow("interval") << QStringList{"--interval", "SN4711"} << "good" << 0 << "Calibration interval for "
                                                                                       "transmitter SN4711 (2 sessions";
    QTest::newRow("interval, unknown serial") << QStringList{"--interval", "SN0000"} << "good" << 1
                                              << "no session of transmitter SN0000";
    // The target is a fraction, so 95 percent has to be given as 0.95.
    QTest::newRow("interval, bad target") << QStringList{"--interval", "SN4711", "--target", "95"} << "good" << 2
                                          << "--target takes a number between 0 and 1";
    // Rows from before the chain do not make the check fail: the status is 0 and the text says
    // which part is not covered.
    QTest::newRow("verify, older store") << QStringList{"--verify-record"} << "old" << 0 << "not chained before 20";
    QTest::newRow("verify, damaged store") << QStringList{"--verify-record"} << "damaged" << 1 << "is damaged";
    QTest::newRow("csv, damaged store") << QStringList{"--export-csv", "1", "--output", out + "/y.csv"} << "damaged"
                                        << 1 << "is damaged";
    QTest::newRow("certificate, damaged store")
        << QStringList{"--export-certificate", "1", "--output", out + "/y.pdf"} << "damaged" << 1 << "is damaged";
  }
  void verbs() {
    QFETCH(QStringList, args);
    QFETCH(QString, store);
    QFETCH(int, status);
    QFETCH(QString, says);
    // Counted before the folder is read, and again only after its second reading, so that what the
    // test's own opening of the store may do is not put down to the program.
    const int issued = certificatesIssued();
    // "good" stands for data_; the other names are used as folder names under dir_.
    const QString home = store == QLatin1String("good") ? data_ : dir_.filePath(store);
    const std::map<QString, QByteArray> before = folderContents(home + QStringLiteral("/vkr7k4-flowmatch"));
    const Result r = program(args, home);
    // Nothing in the data folder changes, a damaged store included; only a
    // certificate that was issued adds its number to the store.
    const std::map<QString, QByteArray> after = folderContents(home + QStringLiteral("/vkr7k4-flowmatch"));
    if (status == 0 && args.contains(QStringLiteral("--export-certificate"))) {
      QCOMPARE(keys(after), keys(before));
    } else {
      QVERIFY2(after == before, qPrintable(keys(after).join(QLatin1Char(' '))));
    }
    QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1, stderr: %2").arg(r.status).arg(r.err)));
    // The text must be on the right stream: an error message on standard output fails the row, and
    // so does a result on standard error.
    QVERIFY2((status == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    // A script that takes standard output as the result must get nothing from a failed run.
    if (status != 0) QVERIFY(r.out.isEmpty());
    QCOMPARE(certificatesIssued(), issued);  // a failed export issues no number
  }

  // A record changed with sqlite3 after the program wrote it: the verb
  // names the row and fails; the record is left as it is.
  void verifyNamesAnEditedRow() {
    // Works on a store of its own, because the edit below would spoil the shared one for the tests
    // that follow.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    {
      // The block ends the session and destroys the recorder before the program reads the file.
      record::store::Recorder rec;
      QVERIFY(sample::recordS9(rec, path));
      rec.endSession();
    }
    // The first run shows that the record is whole as written, so the failure further down can
    // only come from the edit.
    Result r = program({QStringLiteral("--verify-record"), QStringLiteral("--record"), path}, dir.path());
    QVERIFY2(r.status == 0 && r.out.contains(QLatin1String("is whole")), qPrintable(r.out + r.err));
    {
      const SqlPeek peek(path);
      QSqlQuery q(peek.db());
      // Plain SQL goes past the program's own writing code, so the reading's new value no longer
      // agrees with what was stored to check it.
      QVERIFY(q.exec(QStringLiteral("UPDATE readings SET flow = 200 WHERE reading_index = 3")));
    }
    r = program({QStringLiteral("--verify-record"), QStringLiteral("--record"), path}, dir.path());
    // The status is 1, but the finding is on standard output, unlike the errors in verbs(): it is
    // the result that was asked for.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(QLatin1String(": first change: readings ")) && r.out.contains(QLatin1String("was changed")),
             qPrintable(r.out + r.err));
  }

  // An export that cannot be finished leaves the file it would replace as
  // it was, says why, exits 1 and issues no number: a full disk (a small
  // tmpfs, where one can be mounted) and a target that is no regular file.
  void failedExportsKeepTheOldFile_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("target");  // full-disk or fifo
    QTest::addColumn<QString>("says");
    QTest::newRow("csv, full disk") << "--export-csv"
                                    << "full-disk"
                                    << "No space left on device";
    QTest::newRow("certificate, full disk") << "--export-certificate"
                                            << "full-disk"
                                            << "No space left on device";
    QTest::newRow("csv onto a pipe") << "--export-csv"
                                     << "fifo"
                                     << "not a regular file";
    QTest::newRow("certificate onto a pipe") << "--export-certificate"
                                             << "fifo"
                                             << "not a regular file";
  }
  void failedExportsKeepTheOldFile() {
    QFETCH(QString, verb);
    QFETCH(QString, target);
    QFETCH(QString, says);
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + QStringLiteral("/old.file");
    // Declared after `place`, so it is destroyed first and the tmpfs is unmounted before
    // QTemporaryDir removes the folder. That also holds when a failed check returns early. `at`
    // stays empty until a mount has succeeded.
    struct Unmount {
      QString at;
      ~Unmount() {
        if (!at.isEmpty()) QProcess::execute(QStringLiteral("umount"), {at});
      }
    } unmount;
    const QByteArray old = "the file as it was\n";
    if (target == QLatin1String("full-disk")) {
      if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) != 0)
        QSKIP("no tmpfs can be mounted here (not root)");
      unmount.at = folder;
      QFile f(path);
      // The old file is written while there is still room, so that it is whole before the disk
      // fills up.
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
      f.close();
      // Fill what is left.
      QFile filler(folder + QStringLiteral("/filler"));
      // Unbuffered, so each write reaches the file system at once and its return value tells when
      // the space is gone. With a buffer the failure would come later.
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(1024, 'f');
      // Ends at the first short or failed write. With 64 KiB in total and 1 KiB a block that is
      // after 64 full blocks at most.
      while (filler.write(block) == block.size()) {
      }
      filler.close();
    } else {
      // Nothing reads from this pipe, so a program that simply opened it for writing would hang.
      // It has to look at the kind of file first.
      path = folder + QStringLiteral("/pipe");
      QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    }
    // Hidden files are listed too, so a temporary file that the failed export left behind would
    // make the second listing differ.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const int issued = certificatesIssued();
    const Result r = program({verb, "3", "--output", path}, data_);
    QVERIFY2(r.status == 1, qPrintable(QStringLiteral("status %1: %2").arg(r.status).arg(r.err)));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(certificatesIssued(), issued);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);  // no leftovers
    if (target == QLatin1String("full-disk")) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), old);
    } else {
      // The pipe must still be a pipe: the export may not have put a regular file in its place.
      QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }
  }

  // --output resolved as the shell and the kernel resolve it, for each
  // export: a folder on the way must exist; ".." after a link leads out of
  // the folder the link names; a read-only file is replaced only with
  // --replace. What is written is the owner's alone under umask 022.
  void outputPathsAsTheSystemResolvesThem_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("output");   // under the test's folder
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("written");  // where the file lands; "" refused
    QTest::addColumn<QString>("says");
    for (const char* verb : {"--export-csv", "--export-certificate"}) {
      const QString v = QString::fromLatin1(verb);
      // mid(9) cuts off "--export-", so the rows are called "csv: a new file" and so on. newRow()
      // copies the name, which lets the temporary byte array go at the end of the statement.
      const auto name = [&](const char* what) { return (v.mid(9) + QStringLiteral(": ") + QLatin1String(what)).toUtf8(); };
      QTest::newRow(name("a new file").constData()) << v << "out/new.file" << false << "out/new.file" << "";
      // Shortened as text this path would be out/x.file and would work. The kernel looks up nosuch
      // first and fails, and the program must do the same.
      QTest::newRow(name("through a missing folder").constData())
          << v << "out/nosuch/../x.file" << false << "" << "the folder " ;
      // out/lnk leads to elsewhere/deep, whose parent is elsewhere. The file therefore lands in
      // elsewhere/x.file and not in out/x.file.
      QTest::newRow(name(".. after a link").constData()) << v << "out/lnk/../x.file" << false << "elsewhere/x.file" << "";
      // When root runs the tests, no file mode stops a write, so the program has to look at the
      // mode itself to refuse.
      QTest::newRow(name("a read-only file").constData()) << v << "out/ro.file" << false << "" << "is read-only";
      QTest::newRow(name("a read-only file, --replace").constData()) << v << "out/ro.file" << true << "out/ro.file" << "";
    }
  }
  void outputPathsAsTheSystemResolvesThem() {
    QFETCH(QString, verb);
    QFETCH(QString, output);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    QFETCH(QString, says);
    QTemporaryDir place;
    const QString root = place.path() + u'/';
    QVERIFY(QDir().mkpath(root + QStringLiteral("out")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("elsewhere/deep")));
    // The first argument is the existing folder, the second the link to be made.
    QVERIFY(QFile::link(root + QStringLiteral("elsewhere/deep"), root + QStringLiteral("out/lnk")));
    const QByteArray old = "the file as it was\n";
    {
      QFile ro(root + QStringLiteral("out/ro.file"));
      QVERIFY(ro.open(QIODevice::WriteOnly) && ro.write(old) == old.size());
    }
    QVERIFY(QFile::setPermissions(root + QStringLiteral("out/ro.file"),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The program inherits this umask. A file created in the ordinary way would come out as 0644,
    // so the 0600 expected below has to be set by the program.
    const mode_t mask = ::umask(022);
    const auto restore = qScopeGuard([mask] { ::umask(mask); });
    QStringList args{verb, QStringLiteral("3"), QStringLiteral("--output"), root + output};
    if (replace) args << QStringLiteral("--replace");
    const Result r = program(args, data_);
    if (written.isEmpty()) {
      QVERIFY2(r.status == 1, qPrintable(QStringLiteral("status %1: %2").arg(r.status).arg(r.err)));
      QVERIFY2(r.err.contains(says), qPrintable(r.err));
      // For the row with the missing folder this proves that the path was not shortened and
      // written after all.
      QVERIFY(!QFileInfo::exists(root + QStringLiteral("out/x.file")));
      QFile ro(root + QStringLiteral("out/ro.file"));
      QVERIFY(ro.open(QIODevice::ReadOnly));
      // Checked in each refused row, but it matters most for the read-only file, which must keep
      // its old content.
      QCOMPARE(ro.readAll(), old);
      return;
    }
    QVERIFY2(r.status == 0, qPrintable(QStringLiteral("status %1: %2").arg(r.status).arg(r.err)));
    QFile f(root + written);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(written));
    QVERIFY(f.readAll() != old);
    // In the row with the link, a file here would mean that ".." had been resolved as text.
    if (written != QLatin1String("out/x.file")) QVERIFY(!QFileInfo::exists(root + QStringLiteral("out/x.file")));
    // A new file is the owner's alone; one replaced keeps its mode.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Qt's User flags tell what the current user may do and so depend on who runs the test.
    // Without them the comparison covers owner, group and others: 0444 for the replaced file, 0600
    // for a new one.
    QCOMPARE(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             replace ? readOnly : own);
  }

  // Exports readable by the group the lab's settings name: 0640 and that
  // group's; without one the owner's alone; a group the computer does not
  // know is refused, nothing written.
  void exportsReadableByTheLabsGroup_data() {
    QTest::addColumn<QString>("group");  // the setting; "(own)" the test's own group
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mode");
    // This row still writes the settings file, with an empty ExportGroup, which has to count as no
    // group.
    QTest::newRow("none") << "" << 0 << 0600;
    QTest::newRow("the test's own group") << "(own)" << 0 << 0640;
    QTest::newRow("a group not there") << "no-such-group-h7q" << 1 << 0;
  }
  void exportsReadableByTheLabsGroup() {
    QFETCH(QString, group);
    QFETCH(int, status);
    QFETCH(int, mode);
    // The result lies in storage that libc reuses, and it is read again in the last check of the
    // loop. Another group lookup in between could overwrite it.
    const struct group* own = ::getgrgid(::getegid());
    QVERIFY(own);
    // The name of the test's group is known only at run time, so the table holds a placeholder.
    if (group == QLatin1String("(own)")) group = QString::fromLocal8Bit(own->gr_name);
    const QString conf = config_ + QStringLiteral("/7K4 Quernvale.conf");
    // The settings folder is shared by the whole class. A file left here would change the mode of
    // later exports or make them fail, so it goes on early returns too.
    const auto forget = qScopeGuard([&] { QFile::remove(conf); });
    {
      // The block closes the file, and with that writes it out, before the program reads it.
      QFile f(conf);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QStringLiteral("[Lab]\nExportGroup=%1\n").arg(group).toUtf8());
    }
    QTemporaryDir out;
    for (const char* verb : {"--export-csv", "--export-certificate"}) {
      const QString path = out.filePath(QString::fromLatin1(verb).mid(9) + QStringLiteral(".file"));
      const Result r = program({QString::fromLatin1(verb), QStringLiteral("3"), QStringLiteral("--output"), path}, data_);
      QVERIFY2(r.status == status, qPrintable(QStringLiteral("%1: status %2: %3").arg(verb).arg(r.status).arg(r.err)));
      if (status != 0) {
        // The message must name the group, so that a misspelt setting can be found.
        QVERIFY2(r.err.contains(QStringLiteral("there is no group %1 to share it with").arg(group)), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(path));
        continue;
      }
      struct stat st {};
      QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
      // The mask removes the file type and keeps the permission bits together with setuid, setgid
      // and sticky, so an extra bit would fail as well.
      QCOMPARE(int(st.st_mode & 07777), mode);
      QCOMPARE(st.st_gid, own->gr_gid);
    }
  }

  // A display that is named but not there: Qt finds that out as the window
  // starts, and the program says what to do instead of aborting.
  void windowOnADisplayThatIsNotThere() {
    // DISPLAY is set this time, so a check for a missing variable finds nothing wrong and the
    // failure comes from connecting. An abort would give the status -1 in place of 2.
    const Result r = program({}, data_, QStringLiteral(":9731"));
    QVERIFY2(r.status == 2, qPrintable(QStringLiteral("status %1: %2").arg(r.status).arg(r.err)));
    QVERIFY2(r.err.contains(QStringLiteral("the window cannot start: no display could be opened")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("--list-records, --export-certificate")), qPrintable(r.err));
  }

  // A record its user may only read exports: the CSV and a reprint of an
  // issued certificate only read it. A certificate that needs a new number
  // (kept in the record) is refused, with that as the reason.
  void readOnlyRecordExports() {
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString home = place.filePath(QStringLiteral("data"));
    const QString folder = home + QStringLiteral("/vkr7k4-flowmatch");
    QVERIFY(QDir().mkpath(folder));
    // A copy, so that the certificate issued here does not enter the shared store and the
    // permissions can be taken away.
    QVERIFY(QFile::copy(data_ + storeFile_, home + storeFile_));
    const QString out = place.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // Issued while the copy can still be written. Its number is the one that the reprints below
    // have to give.
    const Result issued = program({"--export-certificate", "3", "--output", out + "/first.pdf"}, home);
    QVERIFY2(issued.status == 0, qPrintable(issued.err));
    // Anyone may read and enter; nobody may write but the owner.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir lets in nobody but its owner, so the way down to the store has to be opened
    // for the other user. Only `out` may be written by others.
    for (const QString& f : {place.path(), home, out})
      QVERIFY(QFile::setPermissions(f, open | (f == out ? QFile::WriteOther : QFile::Permissions())));
    // The folder loses its write permission too, since SQLite puts journal files next to the
    // database. Reading must work without them.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(home + storeFile_, QFile::ReadOwner | QFile::ReadOther));
    // Without root, QTemporaryDir could not delete the store from a folder it may not write to.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, open); });
    const std::map<QString, QByteArray> before = folderContents(folder);

    // The last argument makes the program run as another user when root runs the tests; root
    // itself would not be held back by these modes.
    const Result csv = program({"--export-csv", "3", "--output", out + "/s.csv"}, home, QString(), true);
    QVERIFY2(csv.status == 0, qPrintable(csv.err));
    const Result reprint = program({"--export-certificate", "3", "--output", out + "/again.pdf"}, home, QString(), true);
    QVERIFY2(reprint.status == 0, qPrintable(reprint.err));
    // Standard output holds the certificate's number, so equal output means the same number.
    QCOMPARE(reprint.out, issued.out);
    const Result byNumber =
        program({"--export-certificate", issued.out.trimmed(), "--output", out + "/n.pdf"}, home, QString(), true);
    QVERIFY2(byNumber.status == 0, qPrintable(byNumber.err));
    // The tests before this one issue certificates for session 3 only, so session 1 has no number
    // yet and would need a write to the record.
    const Result fresh = program({"--export-certificate", "1", "--output", out + "/new.pdf"}, home, QString(), true);
    QCOMPARE(fresh.status, 1);
    // The message must give the reason in the program's own words; SQLite's "readonly database"
    // may not come through.
    QVERIFY2(fresh.err.contains(QStringLiteral("session 1 needs a new certificate number, which is kept in the "
                                               "calibration record, and ")) &&
                 fresh.err.contains(QStringLiteral("cannot be written")) && !fresh.err.contains("readonly database"),
             qPrintable(fresh.err));
    QVERIFY(!QFileInfo::exists(out + "/new.pdf"));
    // The refused export and the three that worked leave the folder as it was, without so much as
    // a journal file.
    QVERIFY(folderContents(folder) == before);
  }

  // An unchanged session's certificate is reprinted under its number, by
  // its ID or by the number itself; nothing new is issued.
  void reprintsAnIssuedNumber() {
    const QString out = dir_.filePath(QStringLiteral("out"));
    // May issue a number or reprint one from an earlier test. The count is therefore taken after
    // this run, and the two that follow must not raise it.
    const Result first = program({"--export-certificate", "3", "--output", out + "/r1.pdf"}, data_);
    QVERIFY2(first.status == 0, qPrintable(first.err));
    const QString number = first.out.trimmed();
    const int issued = certificatesIssued();
    const Result again = program({"--export-certificate", "3", "--output", out + "/r2.pdf"}, data_);
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QCOMPARE(again.out.trimmed(), number);
    // The printed number is itself a valid argument, so a certificate can be found again without
    // its record ID.
    const Result byNumber = program({"--export-certificate", number, "--output", out + "/r3.pdf"}, data_);
    QVERIFY2(byNumber.status == 0, qPrintable(byNumber.err));
    QCOMPARE(byNumber.out.trimmed(), number);
    QCOMPARE(certificatesIssued(), issued);
    QFile a(out + "/r1.pdf"), b(out + "/r3.pdf");
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.size(), b.size());
  }

  // An approved session's DCC: a valid DCC 3.3.0 under the number the PDF
  // gets too, by ID and by number.
  void exportsTheDccOfAnApprovedSession() {
    const QString out = dir_.filePath(QStringLiteral("out"));
    {
      // The block closes the store before the program opens the same file.
      record::store::RecordStore store;
      QVERIFY(store.open(data_ + storeFile_).usable());
      const QDateTime day(QDate(2026, 12, 30), QTime(9, 0), Qt::UTC);
      QVERIFY(sample::writeSession(store, QStringLiteral("uid-signed"), QStringLiteral("SN5150"), day.addSecs(600), 5120));
      const record::store::SessionRecord signedSample = sample::signedSession();
      record::store::SessionInfo info = store.sessions().loadUid(QStringLiteral("uid-signed"))->info;
      // Lab, reference and conditions come from the signed sample. The verbs() row for a draft
      // shows that a session without such data and an approval gets no DCC.
      info.lab = signedSample.info.lab;
      info.reference = signedSample.info.reference;
      info.conditions = signedSample.info.conditions;
      info.identity.meterSerial = QStringLiteral("M9-0042");
      info.identity.meterDue = QDate(2027, 6, 1);
      QVERIFY(store.sessions().updateIdentity(info.uid, info.identity) &&
              store.sessions().updateContext(info.uid, info));
      // Added last, after the identity and context it is to cover.
      QVERIFY(store.approvals().add(info.uid, signedSample.approvals.back()));
    }
    const Result listed = program({"--list-records", "--serial", "SN5150"}, data_);
    const QString id = listed.out.section(QLatin1Char('\n'), 1, 1).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(!id.isEmpty(), qPrintable(listed.out + listed.err));
    const Result dcc = program({"--export-dcc", id, "--output", out + "/signed.xml"}, data_);
    QVERIFY2(dcc.status == 0, qPrintable(dcc.err));
    const QString number = dcc.out.trimmed();
    QVERIFY(number.startsWith(QStringLiteral("SN5150-")));
    // An empty text means that the check against the schema found nothing wrong.
    const QString errors = dccSchemaErrors(out + "/signed.xml");
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QFile xml(out + "/signed.xml");
    QVERIFY(xml.open(QIODevice::ReadOnly));
    // The number printed for the user must be the one inside the document.
    QVERIFY(xml.readAll().contains(("<dcc:uniqueIdentifier>" + number + "</dcc:uniqueIdentifier>").toUtf8()));
    // The PDF of the same session gets the same number; so does the DCC
    // asked for by that number.
    const Result pdf = program({"--export-certificate", id, "--output", out + "/signed.pdf"}, data_);
    QVERIFY2(pdf.status == 0 && pdf.out.trimmed() == number, qPrintable(pdf.out + pdf.err));
    const Result byNumber = program({"--export-dcc", number, "--output", out + "/by-number.xml"}, data_);
    QVERIFY2(byNumber.status == 0 && byNumber.out.trimmed() == number, qPrintable(byNumber.out + byNumber.err));
    QVERIFY(dccSchemaErrors(out + "/by-number.xml").isEmpty());
  }

  void listsBySerial() {
    const Result r = program({"--list-records", "--serial", "SN4711"}, data_);
    QCOMPARE(r.status, 0);
    // trimmed() drops the final line break, which would otherwise add an empty fourth line to the
    // split.
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);  // the header and the two sessions, newest first
    QVERIFY(lines[0].startsWith(QStringLiteral("id\tstart_utc")));
    // Session 3 comes before session 1, so the order is by start and not by ID. The sample session
    // starts at 09:00 UTC and ends an hour later.
    QVERIFY2(lines[1].startsWith(QStringLiteral("3\t2026-12-30T09:00:00Z\t2026-12-30T10:00:00Z\tended\tSN4711")),
             qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith(QStringLiteral("1\t2025-12-30T09:00:00Z")));
  }

  // The certificate's number is printed, kept in the store and in the PDF;
  // the CSV carries the serial's earlier session.
  void exportsHoldTheSession() {
    const QString pdf = dir_.filePath(QStringLiteral("out/cert.pdf"));
    // "letter" in lower case is accepted, although the message for a bad paper size writes it
    // "Letter".
    const Result r = program({"--export-certificate", "3", "--output", pdf, "--paper", "letter"}, data_);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString number = r.out.trimmed();
    // The middle part of the number is the day of issue, that is today, and not the day of the
    // session, 2026-12-30.
    QVERIFY2(number.startsWith(QStringLiteral("SN4711-%1-").arg(QDate::currentDate().toString("yyyyMMdd"))),
             qPrintable(number));
    QProcess text;
    // Needs the pdftotext program on the machine; "-" sends the text to standard output. Searching
    // the bytes of the PDF would not do, as its text is usually compressed.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(t.contains(number) && t.contains(QStringLiteral("5120")), qPrintable(t));

    const QString csv = dir_.filePath(QStringLiteral("out/s2.csv"));
    QCOMPARE(program({"--export-csv", "3", "--output", csv}, data_).status, 0);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    // Session 3 is exported, and session 1 must appear as history because it has the same serial
    // and an earlier start.
    QVERIFY2(all.contains(QStringLiteral("history,1,2025-12-30T09:00:00.000Z,SN4711,FT-101,0,20,")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral(",5101,")));
    // Session 2 is also earlier than session 3, but it belongs to another transmitter and has to
    // stay out.
    QVERIFY(!all.contains(QStringLiteral("SN9999")));
  }
};

// Runs the tests with a QCoreApplication, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
