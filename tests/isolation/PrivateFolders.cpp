#include "isolation/PrivateFolders.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

namespace {

class PrivateFolders {
 public:
  PrivateFolders() {
    QByteArray root = QDir::tempPath().toLocal8Bit() + "/vkr-test-XXXXXX";
    if (!mkdtemp(root.data())) {
      // Without a private folder a test could write the operator's files.
      std::perror("tests: cannot make a private folder");
      std::abort();
    }
    root_ = QString::fromLocal8Bit(root);
    owner_ = ::getpid();
    // Qt reads these when it first needs them, so they take effect for the
    // first QSettings, QStandardPaths and child process alike.
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, name] : folders) {
      const QByteArray path = root + '/' + name;
      if (::mkdir(path.constData(), 0700) != 0 || ::setenv(variable, path.constData(), 1) != 0) {
        std::perror("tests: cannot make a private folder");
        std::abort();
      }
    }
    // Test mode puts Qt's own per-user locations under the private home too.
    QStandardPaths::setTestModeEnabled(true);
  }
  ~PrivateFolders() {
    // A forked child that exits must not take its parent's folders along.
    if (::getpid() == owner_) QDir(root_).removeRecursively();
  }
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;

  const QString& root() const { return root_; }

 private:
  QString root_;
  pid_t owner_ = 0;
};

const PrivateFolders folders;

}  // namespace

QString testsupport::privateRoot() { return folders.root(); }
