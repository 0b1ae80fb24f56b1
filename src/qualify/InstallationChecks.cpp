// The installation: the program, the package's files as listed, the
// libraries it runs on, and the simulator the rig's checks need.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVersionNumber>

#include "common/Version.h"
#include "qualify/Installation.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"

namespace qualify {

// Works back from the program's real folder to the prefix, then forward to the list. With a bindir
// of "bin", /usr/bin/vkr7k4-flowmatch gives /usr/bin, then /usr, under which the list is looked
// for in the data folder.
std::optional<QString> packageFileList(const QString& program) {
  // <prefix>/<bindir>/vkr7k4-flowmatch and <prefix>/<datadir>/vkr7k4-flowmatch/installed-files.sha256
  const QString bin = QFileInfo(program).canonicalPath();
  QString prefix = bin;
  const QString binDir = QStringLiteral(VKR_INSTALL_BINDIR);
  // The slash belongs to the comparison: without it a folder such as /opt/sbin would pass for one
  // ending in "bin".
  if (!prefix.endsWith(QLatin1Char('/') + binDir)) return std::nullopt;
  // One more than the name's length, to take the slash off as well.
  prefix.chop(binDir.size() + 1);
  const QString list = prefix + QStringLiteral("/" VKR_INSTALL_DATADIR "/vkr7k4-flowmatch/installed-files.sha256");
  // A build tree may happen to end in the same folder name; without the list it still does not
  // count as an installation.
  if (!QFileInfo(list).isFile()) return std::nullopt;
  return list;
}

QString sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads the file through the device in pieces rather than loading it whole. A read error midway
  // gives "" as well, never the hash of a part.
  if (!hash.addData(&f)) return QString();
  // toHex() gives 64 lowercase digits, and the comparison with the package's list is
  // case-sensitive, so the list has to be in lowercase too.
  return QString::fromLatin1(hash.result().toHex());
}

QString buildDescription() {
  QString compiler;
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it has to be asked for first.
  compiler = QStringLiteral("Clang %1").arg(QLatin1String(__clang_version__));
#elif defined(__GNUC__)
  compiler = QStringLiteral("GCC %1").arg(QLatin1String(__VERSION__));
#else
  compiler = QStringLiteral("an unnamed compiler");
#endif
  return QStringLiteral("%1, %2, Qt %3").arg(compiler, QStringLiteral(VKR_BUILD_TYPE), QLatin1String(QT_VERSION_STR));
}

QString simulatorBeside(const QString& program) {
  const QString dir = QFileInfo(program).canonicalPath();
  // The program's own folder comes before the build tree's, so an installed simulator wins if both
  // exist.
  for (const QString& candidate : {dir + QStringLiteral("/vkr-sim"), dir + QStringLiteral("/../sim/vkr-sim")})
    if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).canonicalFilePath();
  return QString();
}

namespace {

// "<name> <version>" as the program prints it for --version; "" when it
// did not answer.
QString versionOf(const QString& program) {
  QProcess p;
  p.start(program, {QStringLiteral("--version")});
  // A program that does not start, runs past 30 seconds, crashes or exits with an error ends here.
  // Callers compare the text with an expected one, so "" fails their check.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString();
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

}  // namespace

// Holds three things against each other: the version compiled into this process, what the program
// file says when started afresh, and the heading of the package's list if there is one.
Observed versionAndBuild(Rig& rig) {
  const QString version = common::versionText();
  const QString self = versionOf(rig.options().program);
  const QString hash = sha256Of(rig.options().program);
  QStringList problems;
  if (self != QStringLiteral("vkr7k4-flowmatch ") + version)
    problems << QStringLiteral("%1 --version says \"%2\"").arg(rig.options().program, self);
  if (const std::optional<QString> list = packageFileList(rig.options().program)) {
    QFile f(*list);
    // A list that cannot be opened gives an empty heading, which fails the comparison below and is
    // reported there.
    const QString head = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readLine()).trimmed() : QString();
    // The colon closes the version, so that 1.2 does not match a list made for 1.20.
    if (!head.startsWith(QStringLiteral("# vkr7k4-flowmatch %1:").arg(version)))
      problems << QStringLiteral("the package's list is of another version: \"%1\"").arg(head);
  }
  if (hash.isEmpty()) problems << QStringLiteral("%1 cannot be read").arg(rig.options().program);
  return judged(problems.isEmpty(), problems.isEmpty() ? QStringLiteral("version %1; %2, SHA-256 %3; built with %4")
                                                             .arg(version, rig.options().program, hash, buildDescription())
                                                       : problems.join(QStringLiteral("; ")));
}

// Hashes the files the list names and compares them one by one. It goes on after a bad line or
// file, so the report names what is wrong in one run.
Observed installedFiles(Rig& rig) {
  const std::optional<QString> list = packageFileList(rig.options().program);
  if (!list)
    return {Verdict::NotApplicable,
            QStringLiteral("%1 does not run from an installation (no package list beside it): a build tree")
                .arg(rig.options().program)};
  QFile f(*list);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return judged(false, QStringLiteral("%1 cannot be read").arg(*list));
  // Two folders up from the list's own: /usr/share/vkr7k4-flowmatch/../.. is /usr. This holds for
  // a data folder one level below the prefix; a deeper one would need more steps up.
  const QString prefix = QFileInfo(*list).absolutePath() + QStringLiteral("/../..");
  QStringList problems;
  int files = 0;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QString hash = line.section(QStringLiteral("  "), 0, 0);
    // Everything after the first double space, so a path that itself contains two spaces stays
    // whole.
    const QString path = line.section(QStringLiteral("  "), 1);
    // The list names files under the prefix only.
    if (hash.size() != 64 || path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral(".."))) {
      problems << QStringLiteral("a line of the list is not \"hash  path\": %1").arg(line.left(120));
      continue;
    }
    // Counts well-formed lines, whether or not their file is then found intact.
    ++files;
    const QString found = sha256Of(QDir::cleanPath(prefix + QLatin1Char('/') + path));
    // sha256Of() gives "" for an unreadable file as well, so such a file is reported as missing
    // too.
    if (found.isEmpty())
      problems << QStringLiteral("%1 is missing").arg(path);
    else if (found != hash)
      problems << QStringLiteral("%1 differs from the package (SHA-256 %2)").arg(path, found);
  }
  // Without this a list of nothing but comments would pass, as no file in it could differ.
  if (files == 0) problems << QStringLiteral("the list names no file");
  return judged(problems.isEmpty(), problems.isEmpty() ? QStringLiteral("%1 files as %2 lists them").arg(files).arg(*list)
                                                       : problems.join(QStringLiteral("; ")));
}

Observed libraries(Rig&) {
  QStringList problems;
  // The Qt loaded now, whereas QT_VERSION_STR was fixed when the program was compiled. A later
  // minor release may run it; an earlier one or another major version is a problem.
  const QString runtime = QString::fromLatin1(qVersion());
  const QVersionNumber built = QVersionNumber::fromString(QLatin1String(QT_VERSION_STR));
  const QVersionNumber running = QVersionNumber::fromString(runtime);
  // Qt keeps binary compatibility forward within a major version.
  if (running.majorVersion() != built.majorVersion() || running < built)
    problems << QStringLiteral("Qt %1 runs a program built with Qt %2").arg(runtime, built.toString());
  // Stays as it is unless the query below answers, and lacks the "SQLite " prefix tested
  // afterwards, so it serves both as the failure's mark and as text for the report.
  QString sqlite = QStringLiteral("no SQLite driver");
  {
    // A fresh name, because addDatabase() replaces a connection that already has the name given.
    const QString name = QStringLiteral("qualify-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      // In memory, so the query leaves no file behind.
      db.setDatabaseName(QStringLiteral(":memory:"));
      if (db.isValid() && db.open()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT sqlite_version()")) && q.next()) sqlite = QStringLiteral("SQLite ") + q.value(0).toString();
      }
    }
    // Comes after the inner block on purpose: the database handle and the query must be gone
    // before their connection is removed, or Qt warns that it is still in use.
    QSqlDatabase::removeDatabase(name);
  }
  if (!sqlite.startsWith(QLatin1String("SQLite "))) problems << QStringLiteral("the record's SQLite driver does not load");
  // Asks whether Qt has the driver, without connecting to a server.
  const bool lab = QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
  const QString text = QStringLiteral("Qt %1 (built with %2); %3; the lab database's PostgreSQL driver %4")
                           .arg(runtime, built.toString(), sqlite,
                                lab ? QStringLiteral("available") : QStringLiteral("missing"));
  if (!lab) problems << QStringLiteral("the PostgreSQL driver is missing");
  // The versions are given on failure as well, in brackets after the problems.
  return judged(problems.isEmpty(), problems.isEmpty() ? text : problems.join(QStringLiteral("; ")) + QStringLiteral(" (") + text + QLatin1Char(')'));
}

Observed simulatorInstalled(Rig& rig) {
  const QString sim = rig.options().simulator;
  if (sim.isEmpty()) return judged(false, QStringLiteral("there is no vkr-sim beside %1").arg(rig.options().program));
  const QString said = versionOf(sim);
  const QString want = QStringLiteral("vkr-sim ") + common::versionText();
  // Must match in full, so a simulator of another version fails, as does one that gave no answer.
  // The text is the same either way and shows what it said.
  return judged(said == want, QStringLiteral("%1 says \"%2\"; SHA-256 %3").arg(sim, said, sha256Of(sim)));
}

}  // namespace qualify
