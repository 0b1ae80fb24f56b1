// Review / Approve… with the lab database on a real PostgreSQL server of
// the test's own: the signer's own login and password checked by logging
// in to it as them, the role it let in recorded as who signed, the
// second-person rule on the lab database's roles, and the password found
// nowhere in the record.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "record/lab/LabLogin.h"
#include "record/lab/LabRecord.h"
#include "record/store/Recorder.h"
#include "support/MemorySettingsStore.h"
#include "support/PgServer.h"
#include "window/record/CalibrationDetails.h"
#include "window/record/RecordTab.h"

using namespace record::store;

namespace {

const QString kApp = QStringLiteral("7K4 Quernvale");
const QString kSigner = QStringLiteral("alice");
const QString kSignersPassword = QStringLiteral("alice's own, 'quoted' secret");

// The password the server's password file holds for `role`.
QString passwordOf(const PgServer& server, const QString& role) {
  QFile f(server.passFile());
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split(':');
    if (parts.size() == 5 && QString::fromUtf8(parts[3]) == role) return QString::fromUtf8(parts[4]);
  }
  return {};
}

}  // namespace

class TestApprovalLab : public QObject {
  Q_OBJECT
  std::unique_ptr<PgServer> server_;
  QTemporaryDir dir_;
  MemorySettingsStore settings_;
  QStringList told_;
  std::optional<window::ApprovalEntry> answer_;
  bool askedLogin_ = false;

  struct Rig {
    Recorder recorder;
    std::unique_ptr<record::lab::LabRecord> lab;
    std::unique_ptr<window::RecordTab> tab;
    window::CalibrationDetails* details = nullptr;
  };

  void start(Rig& rig) {
    SessionInfo info;
    info.osUser = QStringLiteral("root");
    QVERIFY(rig.recorder.beginSession(dir_.filePath(QStringLiteral("record.sqlite")), info));
    rig.lab = std::make_unique<record::lab::LabRecord>(rig.recorder, server_->uri(), [](const QString&, const QString&) {});
    QVERIFY(rig.lab->active());
    rig.tab = std::make_unique<window::RecordTab>(&settings_);
    rig.tab->setRecorder(&rig.recorder);
    rig.tab->setLab(rig.lab.get());
    window::CalibrationDetails::Dialogs dialogs;
    dialogs.approve = [this](const Approval&, const QString&, bool withLogin) {
      askedLogin_ = withLogin;
      return answer_;
    };
    rig.details = new window::CalibrationDetails(
        rig.tab.get(), &settings_, [this](const QString& text, const QString&) { told_ << text; }, {}, dialogs);
  }

  // Signs as `person`, logging in as `login` with `password`.
  void sign(Rig& rig, Approval::Role role, const QString& login, const QString& password) {
    told_.clear();
    answer_ = window::ApprovalEntry{{role, QStringLiteral("Alice Ng"), {}, {}, QString(), {}}, login, password};
    rig.details->approve();
  }

  std::vector<Approval> approvals(Rig& rig) {
    const auto s = rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
    return s ? s->approvals : std::vector<Approval>{};
  }

 private slots:
  void initTestCase() {
    server_ = std::make_unique<PgServer>();
    PG_SERVER_REQUIRED(*server_);
    QCOMPARE(server_->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                               .arg(kSigner, QString(kSignersPassword).replace(QLatin1Char('\''), QStringLiteral("''")))),
             QString());
  }
  void init() {
    QCOMPARE(server_->nextTest(true), QString());
    QCOMPARE(server_->exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(server_->lab(), kSigner)), QString());
    told_.clear();
    settings_.values.clear();
  }
  void cleanupTestCase() { server_.reset(); }

  // A wrong password is refused by the server and nothing is recorded; the
  // right one is recorded with the role the server let in, and the
  // password is nowhere in the record.
  void theSignersOwnLogin() {
    Rig rig;
    start(rig);
    sign(rig, Approval::Role::Approved, kSigner, QStringLiteral("not the password"));
    QVERIFY(askedLogin_);
    QCOMPARE(told_.size(), qsizetype(1));
    QVERIFY2(told_[0].startsWith(QStringLiteral("The signature was not recorded: the lab database did not let alice in")),
             qPrintable(told_[0]));
    QVERIFY(approvals(rig).empty());

    sign(rig, Approval::Role::Approved, kSigner, kSignersPassword);
    QVERIFY2(told_.value(0).contains(QStringLiteral("authenticated as alice")), qPrintable(told_.join('\n')));
    const auto a = approvals(rig);
    QCOMPARE(a.size(), std::size_t(1));
    QCOMPARE(a[0].authenticatedAs, std::optional<QString>(kSigner));
    QCOMPARE(a[0].person, QStringLiteral("Alice Ng"));
    for (const QString& file : QDir(dir_.path()).entryList(QDir::Files)) {
      QFile f(dir_.filePath(file));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QVERIFY2(!f.readAll().contains(kSignersPassword.toUtf8()), qPrintable(file));
    }
  }

  // A server that lets someone in without asking a password proves nothing
  // (here the cluster's superuser, trusted on its socket).
  void aLoginWithoutAPasswordProvesNothing() {
    Rig rig;
    start(rig);
    sign(rig, Approval::Role::Reviewed, PgServer::superuser(), QStringLiteral("anything"));
    QVERIFY2(told_.value(0).contains(QStringLiteral("without asking for a password")), qPrintable(told_.join('\n')));
    QVERIFY(approvals(rig).empty());
  }

  // The second person is another role than the one this rig's record goes
  // to the lab database as; the typed names do not count.
  void theSecondPersonIsAnotherRole() {
    settings_.values.insert(kApp + QStringLiteral("/Lab/SecondPersonApproval"), QStringLiteral("true"));
    Rig rig;
    start(rig);
    const QString rigPassword = passwordOf(*server_, PgServer::kRig);
    QVERIFY(!rigPassword.isEmpty());
    QCOMPARE(record::lab::RecordRole(*rig.tab->labTarget()).role, std::optional<QString>(PgServer::kRig));
    sign(rig, Approval::Role::Approved, PgServer::kRig, rigPassword);
    QVERIFY2(told_.value(0).contains(QStringLiteral("other than the technician: calib is the lab database role")),
             qPrintable(told_.join('\n')));
    QVERIFY(approvals(rig).empty());
    // The technician may review; another role approves.
    sign(rig, Approval::Role::Reviewed, PgServer::kRig, rigPassword);
    sign(rig, Approval::Role::Approved, kSigner, kSignersPassword);
    const auto a = approvals(rig);
    QCOMPARE(a.size(), std::size_t(2));
    QCOMPARE(a[0].authenticatedAs, std::optional<QString>(PgServer::kRig));
    QCOMPARE(a[1].authenticatedAs, std::optional<QString>(kSigner));
  }
};

QTEST_MAIN(TestApprovalLab)
#include "tst_approval_lab.moc"
