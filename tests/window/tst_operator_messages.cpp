// What the operator is told and asked: the reason behind "ERROR!" when a
// port will not open (a missing device, a device the user may not open),
// Escape on the real OK/Cancel boxes sending nothing to the instruments, and
// the guides' pictures being made by the screenshot driver.

#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "link/CommsClock.h"
#include "link/QtSerialPort.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/Pty.h"
#include "support/WindowHarness.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"

namespace {

uid_t NobodyUid() {
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}
gid_t NobodyGid() {
  const passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

// Root opens any device whatever its mode, so the check runs as nobody: real
// and effective ids (access() looks at the real one, open() at the
// effective), with root kept as the saved id to come back to.
class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser() {
    if (geteuid() != 0) {
      ok_ = true;  // already unprivileged
      return;
    }
    const uid_t uid = NobodyUid();
    const gid_t gid = NobodyGid();
    if (setresgid(gid, gid, 0) != 0) return;
    if (setresuid(uid, uid, 0) != 0) {
      setresgid(0, 0, 0);
      return;
    }
    dropped_ = ok_ = true;
  }
  ~AsUnprivilegedUser() {
    if (!dropped_) return;
    if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0) qFatal("cannot return to root");
  }
  explicit operator bool() const { return ok_; }

 private:
  bool ok_ = false;
  bool dropped_ = false;
};

// Startup on the real serial layer with both instruments mapped to one
// device; the boxes it showed.
QList<window::MessageBoxRequest> StartupOn(const QString& device, bool unprivileged, bool* ran) {
  comms::QtSerialPort port7K4([&](int) { return device; });
  comms::QtSerialPort port9M2([&](int) { return device; });
  MemorySettingsStore store;
  comms::EventLoopClock clock;
  StationParts parts(port7K4, port9M2, clock);
  window::FrmMain w({parts.station, parts.binding, store});
  QList<window::MessageBoxRequest> shown;
  w.setMessageSeam([&](const window::MessageBoxRequest& r) {
    shown << r;
    return true;
  });
  *ran = true;
  if (unprivileged) {
    AsUnprivilegedUser nobody;
    if (!nobody) {
      *ran = false;
      return shown;
    }
    w.Form_Load();
  } else {
    w.Form_Load();
  }
  return shown;
}

// Distinct colours of a picture: a blank or one-colour image has one or two.
int Colours(const QImage& image) {
  QSet<QRgb> seen;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) seen.insert(line[x]);
  }
  return int(seen.size());
}

}  // namespace

class TestOperatorMessages : public QObject {
  Q_OBJECT
 private slots:
  // The message stays as it is; "Show Details..." says what the system
  // reported, with what to do about it.
  void aPortThatWillNotOpenSaysWhy_data() {
    QTest::addColumn<bool>("withoutPermission");
    QTest::addColumn<QStringList>("reason");
    QTest::newRow("missing device") << false << QStringList{QStringLiteral("no such device")};
    QTest::newRow("no permission") << true
                                   << QStringList{QStringLiteral("permission denied"), QStringLiteral("dialout")};
  }
  void aPortThatWillNotOpenSaysWhy() {
    QFETCH(bool, withoutPermission);
    QFETCH(QStringList, reason);
    QTemporaryDir dir;
    QString device = dir.filePath(QStringLiteral("ttyUSB0"));  // nothing there
    std::unique_ptr<Pty> pty;
    if (withoutPermission) {
      pty = std::make_unique<Pty>();
      QVERIFY(!pty->path.isEmpty());
      QCOMPARE(::fchmod(pty->slave, 0), 0);  // no one but root may open it
      device = pty->path;
    }
    bool ran = false;
    const QList<window::MessageBoxRequest> shown = StartupOn(device, withoutPermission, &ran);
    if (!ran) QSKIP("cannot switch to an unprivileged user here (setresuid refused)");

    // One box for each instrument's port.
    QCOMPARE(shown.size(), 2);
    for (const window::MessageBoxRequest& m : shown) {
      QCOMPARE(m.title, QStringLiteral("ERROR!"));
      QCOMPARE(m.prompt, QStringLiteral("One or more of the COMM ports selected appear to be invalid"));
      QCOMPARE(m.buttons, window::MsgButtons::Ok);
      QVERIFY2(m.detail.startsWith(device), qPrintable(m.detail));
      for (const QString& words : reason) QVERIFY2(m.detail.contains(words), qPrintable(m.detail));
      QVERIFY2(!m.detail.contains(QStringLiteral("in use")), qPrintable(m.detail));
    }
  }

  // Escape on the window's own question box answers Cancel: nothing reaches
  // either instrument and the window is left as it was.
  void escapeOnAQuestionSendsNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("Reset Linear Table") << QStringLiteral("btnResetLin") << QStringLiteral("CONFIRM!");
    QTest::newRow("SET + 20%") << QStringLiteral("btnSet_0") << QStringLiteral("SET FLOW");
  }
  void escapeOnAQuestionSendsNothing() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    WindowHarness h;
    ScriptedTransmitter tx(h.port7K4);
    tx.loadDefaults();
    ScriptedMeter meter(h.port9M2);
    meter.setFlow(200);
    window::FrmMain& w = h.start();
    QVERIFY(h.messages.isEmpty());
    w.station().model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1000"));
    w.station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    w.setMessageSeam({});  // the real QMessageBox from here on

    QString seenTitle;
    QString seenText;
    bool escapeClosedIt = false;
    QTimer operatorHand;
    operatorHand.setInterval(5);
    connect(&operatorHand, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      operatorHand.stop();
      seenTitle = box->windowTitle();
      seenText = box->text();
      // The key goes where a real one would: to the focused control.
      QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
      escapeClosedIt = !box->isVisible();
      // Never leave the test hanging on a box that Escape did not close.
      if (!escapeClosedIt) box->button(QMessageBox::Cancel)->click();
    });
    operatorHand.start();
    auto* target = w.findChild<QPushButton*>(button);
    QVERIFY(target);
    target->click();
    operatorHand.stop();

    QCOMPARE(seenTitle, title);
    QVERIFY2(!seenText.isEmpty(), "the box showed no question");
    QVERIFY(escapeClosedIt);
    QVERIFY2(h.port7K4.writes.isEmpty(), qPrintable(h.port7K4.writes.join(QLatin1Char('|'))));
    QVERIFY2(h.port9M2.writes.isEmpty(), qPrintable(h.port9M2.writes.join(QLatin1Char('|'))));
    QVERIFY(tx.commands.isEmpty());
    QCOMPARE(control<QLabel>(w, "LinBits", 0)->text(), QStringLiteral("00000"));
    QCOMPARE(control<QLabel>(w, "strActFlow", 0)->text(), QStringLiteral(" ----------"));
    QCOMPARE(control<QProgressBar>(w, "pbaResetLin")->value(), 0);
    QVERIFY(control<QPushButton>(w, "btnAbort")->isHidden());
    QVERIFY(!w.operationRunning());
  }

  // ./dev screenshots runs this driver under Xvfb; here it runs offscreen.
  void theReadmePicturesAreMade() {
#ifndef VKR_SCREENSHOTS_EXE
    QSKIP("vkr-screenshots is not part of this build");
#else
    QTemporaryDir out;
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    driver.setProcessEnvironment(env);
    driver.start(QStringLiteral(VKR_SCREENSHOTS_EXE), {QStringLiteral("--out"), out.path()});
    QVERIFY2(driver.waitForFinished(60000), "the driver did not finish");
    QVERIFY2(driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0,
             driver.readAllStandardError().constData());

    const QSize window(487, 552);  // 7305 x 8280 twips
    const struct {
      const char* name;
      bool ofTheWindow;
    } pictures[] = {{"comm-settings.png", true}, {"match-flow-covered.png", true},
                    {"7k4-settings.png", true},  {"match-running.png", true},
                    {"match-flow.png", true},    {"set-flow.png", false},
                    {"flow-rig.png", false},     {"flow-outside-tolerance.png", false},
                    {"calibration-record.png", true}, {"traffic.png", false}};
    for (const auto& p : pictures) {
      const QImage image(out.filePath(QString::fromLatin1(p.name)));
      QVERIFY2(!image.isNull(), p.name);
      if (p.ofTheWindow) QCOMPARE(image.size(), window);
      QVERIFY2(image.width() >= 200 && image.height() >= 50, p.name);
      QVERIFY2(Colours(image) >= 16, p.name);  // text and controls, not a blank
    }
    // Each state looks different from the others.
    QSet<QByteArray> distinct;
    for (const auto& p : pictures) {
      QFile f(out.filePath(QString::fromLatin1(p.name)));
      QVERIFY(f.open(QIODevice::ReadOnly));
      distinct.insert(f.readAll());
    }
    QCOMPARE(int(distinct.size()), int(std::size(pictures)));
#endif
  }
};

QTEST_MAIN(TestOperatorMessages)
#include "tst_operator_messages.moc"
