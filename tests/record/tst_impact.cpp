// The impact of a reference found out of tolerance: a fixture of sessions
// with one reference meter (and one with another, one before the date);
// the report lists exactly those after the date, and a correction that
// moves one point across its permissible error changes exactly that
// decision, under the simple and the guarded rule. The CSV and the PDF name
// the certificates.

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/Impact.h"
#include "record/report/ImpactExport.h"
#include "support/SampleRecord.h"

using namespace record;
using metrology::Conformity;

namespace {

// A session of meter `meter` on `day` with two verified points of full
// scale 500 against a permissible error of 0.25 % FS: row 0 reads 100
// against an indicated 101 (+0.2 % FS), row 1 200 against 200.
report::ImpactSession session(qint64 id, const QString& meter, const QDate& day, metrology::DecisionRule rule) {
  report::ImpactSession s;
  store::SessionInfo& i = s.record.info;
  i.id = id;
  i.uid = QStringLiteral("uid-%1").arg(id);
  i.start = QDateTime(day, QTime(9, 0), Qt::UTC);
  i.identity.serial = QStringLiteral("7K4-%1").arg(id);
  i.identity.meterSerial = meter;
  i.identity.meterDue = QDate(2027, 1, 1);
  i.lab.rule = rule;
  i.reference.certificate = QStringLiteral("REF-1");
  i.reference.calibrated = QDate(2026, 1, 1);
  i.reference.percentOfReading = 0.02;
  i.reference.offset = 0.0;
  i.reference.k = 2;
  s.record.operations = {sample::verifiedPoint(0, i.start.addSecs(60), 100, 101, 0.25),
                         sample::verifiedPoint(1, i.start.addSecs(120), 200, 200, 0.25)};
  s.certificates = {QStringLiteral("CERT-%1").arg(id)};
  return s;
}

}  // namespace

class TestImpact : public QObject {
  Q_OBJECT
 private slots:
  void exactlyTheCrossingPointChanges_data() {
    QTest::addColumn<metrology::DecisionRule>("rule");
    QTest::newRow("simple") << metrology::DecisionRule::Simple;
    QTest::newRow("guarded") << metrology::DecisionRule::Guarded;
  }
  void exactlyTheCrossingPointChanges() {
    QFETCH(metrology::DecisionRule, rule);
    const QString meter = QStringLiteral("9M2-0815");
    const std::vector<report::ImpactSession> sessions = {
        session(1, meter, QDate(2026, 5, 31), rule),                  // before the last good calibration
        session(2, meter, QDate(2026, 6, 1), rule),                   // on its day
        session(3, QStringLiteral("9M2-0999"), QDate(2026, 7, 1), rule),  // another meter
        session(4, meter, QDate(2026, 8, 1), rule),
    };
    // The meter read 0.5 ltr/min high: the true flow is 0.5 less.
    const report::Impact impact =
        report::impactOf(sessions, meter, QDate(2026, 6, 1), report::ReferenceCorrection{0, -0.5});
    QCOMPARE(impact.sessions.size(), std::size_t(2));
    QCOMPARE(impact.sessions[0]->record.info.id, 2);
    QCOMPARE(impact.sessions[1]->record.info.id, 4);
    QCOMPARE(impact.points.size(), std::size_t(4));
    QCOMPARE(impact.changedDecisions(), 2);
    for (const report::ImpactPoint& p : impact.points) {
      QCOMPARE(p.stage, QStringLiteral("as found and as left"));
      if (p.label == QLatin1String("+ 20%")) {
        QCOMPARE(p.errorFs, 0.2);
        QVERIFY(qAbs(p.correctedErrorFs - 0.3) < 1e-12);
        QVERIFY(p.changed());
        QCOMPARE(p.decision, std::optional(Conformity::Pass));
        QCOMPARE(p.correctedDecision, std::optional(Conformity::Fail));
      } else {
        QCOMPARE(p.label, QStringLiteral("+ 40%"));
        QVERIFY(qAbs(p.correctedErrorFs - 0.1) < 1e-12);
        QVERIFY(!p.changed());
        QCOMPARE(p.decision, std::optional(Conformity::Pass));
      }
      // The U the certificate states, also after the correction.
      QVERIFY(p.expandedFs && p.correctedExpandedFs && *p.expandedFs > 0);
    }
    // Nothing recorded changed: the sessions' own results are as they were.
    QCOMPARE(sessions[1].record.operations[0].verification->result->errorFs, 0.2);

    const QStringList lines = report::impactLines(impact);
    QVERIFY2(lines.join('\n').contains(QLatin1String("certificates CERT-2")), qPrintable(lines.join('\n')));
    QVERIFY2(lines.join('\n').contains(QLatin1String("+ 20% as found and as left: error 0.200 -> 0.300 % FS")) &&
                 lines[1].contains(QLatin1String("0 % of reading - 0.5")),
             qPrintable(lines.join('\n')));
    QVERIFY(!lines.join('\n').contains(QLatin1String("CERT-1")));
    QVERIFY(!lines.join('\n').contains(QLatin1String("CERT-3")));
    const QString csv = QString::fromUtf8(report::impactCsv(impact));
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 5);
    QCOMPARE(csv.count(QStringLiteral(",yes\r\n")), 2);
    QVERIFY(csv.contains(QLatin1String("CERT-4")));
  }

  // The PDF, read back with pdftotext, names the meter, the changed
  // decision and the certificates.
  void pdfReport() {
    const QString meter = QStringLiteral("9M2-0815");
    const std::vector<report::ImpactSession> sessions = {
        session(7, meter, QDate(2026, 8, 1), metrology::DecisionRule::Simple)};
    const report::Impact impact =
        report::impactOf(sessions, meter, QDate(2026, 6, 1), report::ReferenceCorrection{0, -0.5});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impact.pdf"));
    QCOMPARE(report::saveImpact(impact, path), std::nullopt);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QLatin1String("9M2-0815")) && text.contains(QLatin1String("CERT-7")) &&
                 text.contains(QLatin1String("CHANGED")),
             qPrintable(text));
  }
};

QTEST_MAIN(TestImpact)
#include "tst_impact.moc"
