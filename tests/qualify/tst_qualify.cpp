// The qualification: on the build it passes, and writes a report that lists
// every check with its requirement; on a faulty simulator exactly the checks
// that cover the fault fail, and the exit status says so.

#include <QGuiApplication>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "qualify/CheckList.h"
#include "qualify/Qualification.h"
#include "qualify/Report.h"
#include "qualify/SimulatorProcess.h"
#include "support/DccSchema.h"

namespace {

QStringList failing(const qualify::Qualification& q) {
  QStringList ids;
  for (const qualify::Result& r : q.results)
    if (r.observed.verdict == qualify::Verdict::Fail) ids << QString::fromLatin1(r.check->id);
  return ids;
}

// What was observed of the checks whose verdict is not the one expected
// (QtTest cuts a long message short: the rest would hide them).
QString observations(const qualify::Qualification& q, const QStringList& fail = {}) {
  QString out;
  for (const qualify::Result& r : q.results)
    if ((r.observed.verdict == qualify::Verdict::Fail) != fail.contains(QLatin1String(r.check->id)))
      out += QStringLiteral("%1 %2 %3\n").arg(QLatin1String(r.check->id), qualify::verdictText(r.observed.verdict),
                                               r.observed.text);
  return out;
}

}  // namespace

class TstQualify : public QObject {
  Q_OBJECT

 private slots:
  // The program itself, as the lab runs it: every check passes on the
  // build (the installation's files do not apply to a build tree), the
  // report lists each check with its requirement and the lab's own IDs.
  void passesOnTheBuild() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The lab's IDs, provisioned as a file (QtTest points QSettings of its
    // own process elsewhere; the program reads the real place).
    {
      QFile conf(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/7K4 Quernvale.conf"));
      QVERIFY(conf.open(QIODevice::WriteOnly));
      conf.write("[Qualification]\nOQ-05=URS-12, URS-14\nOQ-14=URS-20 <b>bold</b>\n");
    }
    const QString pdf = dir.filePath(QStringLiteral("oq.pdf"));
    QProcess p;
    p.start(QStringLiteral(VKR_PROGRAM), {QStringLiteral("--qualify"), QStringLiteral("--output"), pdf});
    QVERIFY(p.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(out + QString::fromLocal8Bit(p.readAllStandardError())));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const qualify::Check& c : qualify::checkList()) {
      if (c.part == qualify::Part::RealInstruments) continue;  // not asked for
      // In the matrix, ID beside requirement, and in its own block.
      const QString id = QString::fromLatin1(c.id), req = QString::fromLatin1(c.requirement);
      QVERIFY2(t.contains(id + QLatin1Char(' ') + req), qPrintable(id + QStringLiteral(" in the matrix: ") + t));
      QVERIFY2(t.count(id) >= 2 && t.count(req) >= 2, qPrintable(id));
    }
    for (const char* expected : {"EVERY CHECK PASSED", "URS-12, URS-14", "URS-20", "Review and approval",
                                 "Reviewed by", "Approved by", "check list OQ-1"})
      QVERIFY2(t.contains(QLatin1String(expected)), qPrintable(QLatin1String(expected) + QStringLiteral(" in ") + t.left(3000)));
    // An ID the lab mistyped is named, not printed as one.
    QVERIFY2(t.contains(QStringLiteral("OQ-14: \"<b>bold</b>\" is no requirement ID")), qPrintable(t));
  }

  // Asked for, the lab's own instruments are read and verified through a
  // port that lets out nothing but reads (here a second simulator on the
  // COM ports as the program maps them), the flow set when the terminal
  // asks; the report says they were real and read only.
  void readOnlyOnTheLabsInstruments() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qualify::SimulatorProcess lab;
    QString why;
    QVERIFY2(lab.start(qEnvironmentVariable("VKR_SIM"), dir.filePath(QStringLiteral("lab")), &why), qPrintable(why));
    QVERIFY(lab.command(QStringLiteral("flow 300")));
    const QString pdf = dir.filePath(QStringLiteral("oq.pdf"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VKR7K4_COM1"), lab.transmitterPath());
    env.insert(QStringLiteral("VKR7K4_COM2"), lab.meterPath());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VKR_PROGRAM),
            {QStringLiteral("--qualify"), QStringLiteral("--instruments"), QStringLiteral("--output"), pdf});
    p.write("\n");  // the flow is set: OK
    QVERIFY(p.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(p.readAllStandardError())));
    QVERIFY2(out.contains(QStringLiteral("RI-01  PASS")) && out.contains(QStringLiteral("RI-02  PASS")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("SET FLOW: Please set a flow between 285 ltr/min  and  315 ltr/min")),
             qPrintable(out));
    const QByteArray tx = lab.received(true);
    QVERIFY(tx.contains("!VE 43\r") && tx.contains("!M\r"));
    for (const char* write : {"!SE", "!SU", "!SC", "!Z"}) QVERIFY2(!tx.contains(write), write);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(t.contains(QStringLiteral("On the lab's own instruments: read only")) && t.contains(QStringLiteral("RI-02")),
             qPrintable(t));
  }

  // The DCC the qualification made is valid against the PTB's schema.
  void itsDccIsValid() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qualify::QualificationOptions options;
    options.rig.program = QStringLiteral(VKR_PROGRAM);
    options.rig.simulator = qEnvironmentVariable("VKR_SIM");
    options.rig.evidence = dir.path();
    const qualify::Qualification q = qualify::qualify(options);
    QVERIFY2(failing(q).isEmpty(), qPrintable(observations(q)));
    const QString errors = dccSchemaErrors(dir.filePath(QStringLiteral("dcc.xml")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
  }

  // A simulator with a fault: the checks that cover it fail, the others
  // pass, and the exit status is 1.
  void faultsFailTheirChecks_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("fail");
    // Writes answered but not kept: each check whose writes change what the
    // transmitter holds, and the as-left error that rests on them.
    QTest::newRow("a write not kept") << QStringList{QStringLiteral("nostore on")}
                                      << QStringList{QStringLiteral("OQ-03"), QStringLiteral("OQ-05"),
                                                     QStringLiteral("OQ-06"), QStringLiteral("OQ-07"),
                                                     QStringLiteral("OQ-08"), QStringLiteral("OQ-09")};
    // Every reply of the meter after the 2 s limit: each check that takes
    // a reading, what rests on the matched point (the certificate and its
    // DCC need a finished run) and the chain's check, which edits a
    // reading. So late that none arrives while the qualification runs: the
    // meter's replies carry no sequence, so one a few seconds late is taken
    // up by a later request, and on a loaded machine (load average 40 on
    // 15 cores) the late replies of two requests in flight once carried a
    // whole verification through.
    QTest::newRow("a reply late") << QStringList{QStringLiteral("delay 9m2 300000")}
                                  << QStringList{QStringLiteral("OQ-02"), QStringLiteral("OQ-05"),
                                                 QStringLiteral("OQ-06"), QStringLiteral("OQ-07"),
                                                 QStringLiteral("OQ-08"), QStringLiteral("OQ-10"),
                                                 QStringLiteral("OQ-14"), QStringLiteral("OQ-15"),
                                                 QStringLiteral("OQ-16")};
  }
  void faultsFailTheirChecks() {
    QFETCH(QStringList, faults);
    QFETCH(QStringList, fail);
    qualify::QualificationOptions options;
    options.rig.program = QStringLiteral(VKR_PROGRAM);
    options.rig.simulator = qEnvironmentVariable("VKR_SIM");
    options.rig.faults = faults;
    const qualify::Qualification q = qualify::qualify(options);
    QCOMPARE(q.results.size(), qualify::checkList().size() - 2);  // not on the lab's instruments
    QVERIFY2(failing(q) == fail, qPrintable(failing(q).join(QLatin1Char(' ')) + QLatin1Char('\n') + observations(q, fail)));
    QCOMPARE(qualify::exitStatus(q), 1);
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  TstQualify t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_qualify.moc"
