// The certificate as a PDF, read back with poppler's own tools: its text is
// text, it holds every figure of the record, and a value the record lacks
// prints as missing.

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/Certificate.h"
#include "support/SampleRecord.h"

namespace {

QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(p.readAllStandardError()));
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestCertificate : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  QString pdf(const record::store::SessionRecord& s, const QPageSize& paper, const QString& name) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const record::report::CertificateIssue issue =
        record::report::issueByThisProgram(QStringLiteral("SN4711-20261231-1"), QDate(2026, 12, 31));
    if (!record::report::writeCertificatePdf(file, s, issue, paper)) return {};
    return path;
  }
  QString text(const QString& path) { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"}); }

 private slots:
  void everyFigureOfTheRecord_data() {
    QTest::addColumn<QPageSize>("paper");
    QTest::addColumn<QString>("pageSize");
    QTest::newRow("A4") << QPageSize(QPageSize::A4) << "595 x 842 pts (A4)";
    QTest::newRow("Letter") << QPageSize(QPageSize::Letter) << "612 x 792 pts (letter)";
  }
  void everyFigureOfTheRecord() {
    QFETCH(QPageSize, paper);
    QFETCH(QString, pageSize);
    const QString path = pdf(sample::session(), paper, QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(!path.isEmpty());
    QVERIFY2(run(QStringLiteral("pdfinfo"), {path}).contains(pageSize), qPrintable(run("pdfinfo", {path})));
    // Drawn, not pasted in: no picture anywhere (the list is its header only).
    QCOMPARE(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).trimmed().count(QLatin1Char('\n')), 1);

    const QString t = text(path);
    const QStringList figures = {
        // number, dates (calibration in the session's local time), identity
        "SN4711-20261231-1", "2026-12-30", "2026-12-31", "FT-101", "SN4711", "WO-2026-88", "Ann Tech",
        // transmitter as found and as left
        "-50 Pa .. 50 Pa", "-500 .. 500", "ltr/min", "CZ", "0.9876",
        // reference, overdue on the day
        "M9-0042", "2026-12-01", "OVERDUE",
        // +20 %: nominal, window, tolerance, N, average, s, error, X, Y, decision
        "95 .. 105", "1.0 %", "101", "0.5", "0.200", "5120", "5050", "PASS",
        // -20 %: rejected, nothing written
        "-95 .. -105", "-91.1", "0.1414", "1.780", "FAIL",
        // the program, its version, the session
        "Vkr7K4 Flow Matching Utility", "1.2", "rig-2", "5d0c7e52-8a43-4c9e-9a51-2f7b9e3c1a60", "Signature",
        // the plot's axes
        "X bits (transmitter)", "As found", "As left"};
    for (const QString& f : figures) QVERIFY2(t.contains(f), qPrintable(f + QStringLiteral(" missing in:\n") + t));
    QCOMPARE(t.count(QStringLiteral("not matched")), 8);
    // Both tables: as found all default, as left with the matched point.
    QVERIFY2(t.contains(QRegularExpression(
                 QStringLiteral("Positive X \\(43..47\\)\\s+5000\\s+10000\\s+15000\\s+20000\\s+25000"))),
             qPrintable(t));
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("Positive X \\(43..47\\)\\s+5120\\s+10000"))), qPrintable(t));
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("Positive Y \\(48..52\\)\\s+5050\\s+10000"))), qPrintable(t));
    QVERIFY(t.contains(QStringLiteral("Page 1 of")));
  }

  // A match whose writes were not read back: the as-left table takes the
  // answered writes, marked; an unanswered write is not taken, as the
  // transmitter may not hold it.
  void asLeftTakesLaterWrites_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("leftX");
    QTest::addColumn<QString>("leftY");
    QTest::newRow("answered") << true << "5120 \\*"
                              << "5050 \\*";
    QTest::newRow("no reply") << false << "5000"
                              << "5000";
  }
  void asLeftTakesLaterWrites() {
    QFETCH(bool, answered);
    QFETCH(QString, leftX);
    QFETCH(QString, leftY);
    record::store::SessionRecord s = sample::session();
    record::store::OperationRecord& match = s.operations[2];
    QVERIFY(match.match && match.written);
    for (core::journal::CommandSent& c : match.commands) c.answered = answered;
    match.readBacks.clear();  // the read-backs got no answer
    if (!answered) match.written.reset();
    const QString t = text(pdf(s, QPageSize(QPageSize::A4), QStringLiteral("left-%1.pdf").arg(answered)));
    const QString tables = t.section(QStringLiteral("Linearisation table"), 1);
    const QString found = tables.section(QStringLiteral("As left"), 0, 0);
    const QString left = tables.section(QStringLiteral("As left"), 1);
    QVERIFY2(found.contains(QRegularExpression(QStringLiteral("Positive X \\(43..47\\)\\s+5000\\s+10000"))),
             qPrintable(t));
    QVERIFY2(left.contains(QRegularExpression(QStringLiteral("Positive X \\(43..47\\)\\s+%1\\s+10000").arg(leftX))),
             qPrintable(t));
    QVERIFY2(left.contains(QRegularExpression(QStringLiteral("Positive Y \\(48..52\\)\\s+%1\\s+10000").arg(leftY))),
             qPrintable(t));
    QCOMPARE(t.contains(QStringLiteral("written in this session and not read back")), answered);
  }

  // Gain not read as found: a dash in its place, never 0.0000. A record
  // that holds nothing at all still gives a certificate that says so.
  void missingValuesPrintAsMissing() {
    const QString t = text(pdf(sample::session(), QPageSize(QPageSize::A4), QStringLiteral("found.pdf")));
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("Gain\\s+\u2014\\s+0\\.9876"))), qPrintable(t));

    const QString empty =
        text(pdf(record::store::SessionRecord{}, QPageSize(QPageSize::A4), QStringLiteral("empty.pdf")));
    QVERIFY2(empty.contains(QRegularExpression(QStringLiteral("Gain\\s+\u2014\\s+\u2014"))), qPrintable(empty));
    QVERIFY2(empty.contains(QRegularExpression(QStringLiteral("Serial number\\s+\u2014"))), qPrintable(empty));
    QCOMPARE(empty.count(QStringLiteral("not matched")), 10);
    QVERIFY2(!empty.contains(QStringLiteral("0.0000")) && !empty.contains(QStringLiteral("OVERDUE")),
             qPrintable(empty));
    QVERIFY(empty.contains(QStringLiteral("no table recorded")));
  }

  // The transmitter's error per point as its verifications measured it: +20 %
  // as found 0.48 % FS high (FAIL at 0.25 %), as left within the limit; -20 %
  // found only before the match; the other points never verified.
  void errorsAsFoundAndAsLeft() {
    record::store::SessionRecord s = sample::session();
    const auto verify = [](int row, double reference, double indicated) {
      return sample::verification(row, reference, indicated, 0.25);
    };
    s.operations.insert(s.operations.begin(), {verify(0, 100, 102.4), verify(5, -100, -101.1)});
    s.operations.push_back(verify(0, 100, 100.05));
    s.info.identity.meterDue = QDate(2027, 6, 1);  // in calibration: the decisions are given
    s.info.identity.meterOverdue = false;
    // The page sets "fi" as one glyph; its text is the ligature.
    const auto plain = [](QString t) { return t.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl")); };
    const QString t = plain(text(pdf(s, QPageSize(QPageSize::A4), QStringLiteral("verified.pdf"))));
    QVERIFY2(t.contains(QStringLiteral("Error of the transmitter at each point")), qPrintable(t));
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("\\+20 %\\s+0\\.480\\s+±0\\.25\\s+FAIL\\s+0\\.010\\s+"
                                                          "±0\\.25\\s+PASS"))),
             qPrintable(t));
    // One word for what no run verified: a stage, or the whole point.
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("-20 %\\s+-0\\.220\\s+±0\\.25\\s+PASS\\s+not verified"))),
             qPrintable(t));
    QCOMPARE(t.count(QRegularExpression(QStringLiteral("[+-]\\d+ %\\s+not verified"))), 8);
    QVERIFY(!t.contains(QStringLiteral("never verified")));
    QVERIFY(t.contains(QStringLiteral("through the linearisation table it held")));
    // The error plot's axes and legend, as text.
    for (const char* label : {"Error, % of full scale", "Flow, % of full scale", "±0.25 % permissible"})
      QVERIFY2(t.contains(QString::fromUtf8(label)), label);

    const QString none = plain(text(pdf(sample::session(), QPageSize(QPageSize::A4), QStringLiteral("unverified.pdf"))));
    QCOMPARE(none.count(QRegularExpression(QStringLiteral("[+-]\\d+ %\\s+not verified"))), 10);
    QVERIFY(none.contains(QStringLiteral("no point verified")));
  }

  // What the page shows is what its text holds: a direction override in a
  // serial (which would print "SN4321" as "SN1234") and a character beyond
  // U+FFFF both show as their codes, in the text layer too.
  void identityTextsPrintAsTheyAre_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("printed");
    QTest::newRow("right-to-left override") << QStringLiteral("SN\u202E4321") << QStringLiteral("SN[U+202E]4321");
    QTest::newRow("isolate") << QStringLiteral("SN\u20674321\u2069") << QStringLiteral("SN[U+2067]4321[U+2069]");
    QTest::newRow("beyond U+FFFF") << QStringLiteral("SN\U0001D7DC7") << QStringLiteral("SN[U+1D7DC]7");
  }
  void identityTextsPrintAsTheyAre() {
    QFETCH(QString, serial);
    QFETCH(QString, printed);
    record::store::SessionRecord s = sample::session();
    s.info.identity.serial = serial;
    const QString t = text(pdf(s, QPageSize(QPageSize::A4), QStringLiteral("%1.pdf").arg(QTest::currentDataTag())));
    QVERIFY2(t.contains(QRegularExpression(QStringLiteral("Serial number\\s+") + QRegularExpression::escape(printed))),
             qPrintable(t));
  }
};

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
