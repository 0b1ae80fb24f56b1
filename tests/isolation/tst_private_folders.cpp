// No test touches the operator's own files, however it is started: test
// binaries run by hand, with the environment pointing at the operator's real
// folders, leave those folders exactly as they were.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "isolation/PrivateFolders.h"

namespace {

// Every file and folder below root with its size, time and contents.
QStringList snapshot(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    QString entry = QDir(root).relativeFilePath(info.filePath()) + u' ' + QString::number(info.size()) + u' ' +
                    QString::number(info.lastModified().toMSecsSinceEpoch());
    QFile f(info.filePath());
    if (info.isFile() && f.open(QIODevice::ReadOnly))
      entry += u' ' + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    entries << entry;
  }
  entries.sort();
  return entries;
}

void write(const QString& path, const QByteArray& bytes) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class TestPrivateFolders : public QObject {
  Q_OBJECT
 private slots:
  void thisProcessKeepsToItsPrivateFolders() {
    const QString root = testsupport::privateRoot() + u'/';
    QVERIFY(QFileInfo(root).isDir());
    QVERIFY(QSettings(QSettings::UserScope, QStringLiteral("7K4 Quernvale")).fileName().startsWith(root));
    for (auto location :
         {QStandardPaths::GenericConfigLocation, QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation,
          QStandardPaths::HomeLocation, QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation})
      QVERIFY2(QStandardPaths::writableLocation(location).startsWith(root),
               qPrintable(QStandardPaths::writableLocation(location)));
    QVERIFY(QDir::homePath().startsWith(root));
  }

  // Started by hand with the operator's folders in the environment: the
  // tests that save, clear and remove stored choices change nothing there,
  // and leave nothing behind in the temporary folder either.
  void testsRunByHandLeaveTheOperatorsFoldersAlone_data() {
    QTest::addColumn<QString>("binary");
    QTest::newRow("startup") << QStringLiteral(VKR_TST_STARTUP);
    QTest::newRow("ports end to end") << QStringLiteral(VKR_TST_PORTS_E2E);
  }
  void testsRunByHandLeaveTheOperatorsFoldersAlone() {
    QFETCH(QString, binary);
    QTemporaryDir user;
    QTemporaryDir tmp;
    QVERIFY(user.isValid() && tmp.isValid());
    const QString config = user.filePath(QStringLiteral("config"));
    const QString data = user.filePath(QStringLiteral("data"));
    const QString home = user.filePath(QStringLiteral("home"));
    const QByteArray choices = "[Startup]\nCOMM7K4=3\nCOMM9M2=4\nFLOWTOL=7\nAVER7K4=12\n";
    write(config + QStringLiteral("/7K4 Quernvale.conf"), choices);
    write(home + QStringLiteral("/.config/7K4 Quernvale.conf"), choices);
    write(home + QStringLiteral("/.qttest/config/7K4 Quernvale.conf"), choices);
    write(data + QStringLiteral("/records/keep"), "recorded");
    const QStringList before = snapshot(user.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    QProcess test;
    test.setProcessEnvironment(env);
    test.setProcessChannelMode(QProcess::MergedChannels);
    test.start(binary, {});
    QVERIFY(test.waitForFinished(120000));
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0, test.readAll().constData());

    QCOMPARE(snapshot(user.path()), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  }
};

QTEST_MAIN(TestPrivateFolders)
#include "tst_private_folders.moc"
