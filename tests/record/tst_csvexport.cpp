// The CSV export read back by Python's csv module, a reader that knows
// nothing of how it was written: tricky texts, a negative flow and missing
// values come back as they went in, with either separator.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/CsvExport.h"
#include "support/SampleRecord.h"

namespace {

const char* const kReader =
    "import csv, json, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))\n";

// The rows as Python's reader gives them.
QList<QStringList> readBack(const QByteArray& csv, QChar separator, QString& error) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("export.csv")));
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) return {};
  file.close();
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QString::fromLatin1(kReader), file.fileName(), QString(separator)});
  python.waitForFinished(30000);
  error = QString::fromUtf8(python.readAllStandardError());
  QList<QStringList> rows;
  for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
    QStringList fields;
    for (const QJsonValue& f : row.toArray()) fields << f.toString();
    rows << fields;
  }
  return rows;
}

// The lines of one kind, as column name -> field.
QList<QHash<QString, QString>> linesOf(const QList<QStringList>& rows, const QString& kind) {
  QList<QHash<QString, QString>> lines;
  for (const QStringList& r : rows.mid(1)) {
    if (r.value(0) != kind) continue;
    QHash<QString, QString> line;
    for (int c = 0; c < rows[0].size(); ++c) line[rows[0][c]] = r.value(c);
    lines << line;
  }
  return lines;
}

}  // namespace

class TestCsvExport : public QObject {
  Q_OBJECT
 private slots:
  // A text that a spreadsheet would run as a formula is read as text; a
  // number that starts the same way stays a number.
  void formulasAreNeutralised_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("=") << "=HYPERLINK(\"http://x\",\"SN1\")"
                       << "\"'=HYPERLINK(\"\"http://x\"\",\"\"SN1\"\")\"";
    QTest::newRow("+") << "+cmd|'/C calc'!A0"
                       << "'+cmd|'/C calc'!A0";
    QTest::newRow("@") << "@SUM(1+1)"
                       << "'@SUM(1+1)";
    QTest::newRow("-, not a number") << "-2+3"
                                     << "'-2+3";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("negative number") << "-200.25"
                                     << "-200.25";
    QTest::newRow("signed number") << "+5"
                                   << "+5";
    QTest::newRow("plain") << "SN4711"
                           << "SN4711";
  }
  void formulasAreNeutralised() {
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(record::report::csvField(field, QLatin1Char(',')), written);
  }

  void roundTrip_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("tag");
    QTest::newRow("comma and quote, ','") << ","
                                          << "Tank \"A\", line 2";
    QTest::newRow("comma and quote, ';'") << ";"
                                          << "Tank \"A\", line 2";
    QTest::newRow("semicolon, ';'") << ";"
                                    << "FT;101";
    QTest::newRow("line break, ','") << ","
                                     << "FT-101\r\nspare";
    QTest::newRow("non-ASCII, ';'") << ";" << QString::fromUtf8("Düse 3 ³");
  }
  void roundTrip() {
    QFETCH(QString, separator);
    QFETCH(QString, tag);
    record::store::SessionRecord s = sample::session();
    s.info.identity.tag = tag;
    // A single reading of a negative flow: no standard deviation.
    record::store::OperationRecord single =
        sample::matchRun(6, -195, -205, {-200.25}, {-10020}, core::journal::MatchResult::Accepted,
                         {{54, QStringLiteral("10020")}, {59, QStringLiteral("10012")}});
    single.match->stats->stdDev.reset();
    s.operations.push_back(single);
    record::store::SessionSummary earlier;
    earlier.id = 3;
    earlier.start = QDateTime(QDate(2025, 12, 29), QTime(14, 0, 5, 250), Qt::UTC);
    earlier.serial = QStringLiteral("SN4711");
    earlier.tag = tag;
    std::array<std::optional<QString>, 10> xBits;
    xBits[0] = QStringLiteral("5101");

    QString error;
    const QList<QStringList> rows =
        readBack(record::report::sessionCsv(s, {{earlier, xBits}}, separator[0]), separator[0], error);
    QVERIFY2(error.isEmpty() && !rows.isEmpty(), qPrintable(error));
    QCOMPARE(rows[0].value(0), QStringLiteral("kind"));
    for (const QStringList& r : rows) QCOMPARE(r.size(), rows[0].size());

    const auto readings = linesOf(rows, QStringLiteral("reading"));
    QCOMPARE(readings.size(), 3 + 2 + 1);
    for (const auto& r : readings) QCOMPARE(r["tag"], tag);
    QCOMPARE(readings[0]["time"], QStringLiteral("2026-12-30T09:20:00.000Z"));
    QCOMPARE(readings[0]["flow"], QStringLiteral("100.5"));
    QCOMPARE(readings[0]["meter_field"], QStringLiteral("  100.50"));
    QCOMPARE(readings[0]["transmitter_reply"], QStringLiteral("M READING    :  5110"));
    QCOMPARE(readings[5]["flow"], QStringLiteral("-200.25"));
    QCOMPARE(readings[5]["y_bits"], QStringLiteral("-10013"));
    QCOMPARE(readings[5]["run"], QStringLiteral("3"));

    const auto points = linesOf(rows, QStringLiteral("point"));
    QCOMPARE(points.size(), 10);
    QCOMPARE(points[0]["average_flow"], QStringLiteral("101"));
    QCOMPARE(points[0]["std_dev"], QStringLiteral("0.5"));
    QCOMPARE(points[0]["x_bits_written"], QStringLiteral("5120"));
    QCOMPARE(points[0]["result"], QStringLiteral("PASS"));
    QCOMPARE(points[5]["window_high"], QStringLiteral("-105"));
    QCOMPARE(points[5]["x_bits_written"], QString());  // rejected: nothing written
    QCOMPARE(points[6]["std_dev"], QString());         // one reading: no s, never 0
    QCOMPARE(points[6]["error_pct_fs"], QStringLiteral("-0.05"));
    QCOMPARE(points[1]["average_flow"], QString());  // never matched
    QCOMPARE(points[1]["result"], QStringLiteral("not matched"));

    // What the transmitter holds for each point: +20 % read back, -40 %
    // written and not read back.
    QCOMPARE(points[0]["x_bits_left"], QStringLiteral("5120"));
    QCOMPARE(points[0]["y_bits_left"], QStringLiteral("5050"));
    QCOMPARE(points[6]["x_bits_left"], QStringLiteral("10020*"));
    QCOMPARE(points[1]["x_bits_left"], QStringLiteral("10000"));  // as read
    // The session's own lines carry its work order, reference and units.
    for (const auto& l : {points[0], readings[0]}) {
      QCOMPARE(l["work_order"], QStringLiteral("WO-2026-88"));
      QCOMPARE(l["reference_serial"], QStringLiteral("M9-0042"));
      QCOMPARE(l["reference_due"], QStringLiteral("2026-12-01"));
      QCOMPARE(l["flow_unit"], QStringLiteral("ltr/min"));
    }
    QCOMPARE(points[0]["tolerance"], QStringLiteral("1.0 %"));
    QCOMPARE(points[0]["tolerance_pct"], QStringLiteral("1"));

    // One line a run, the rejected one included, with its own result.
    const auto runs = linesOf(rows, QStringLiteral("run"));
    QCOMPARE(runs.size(), 3);
    const QStringList results = {"PASS", "FAIL", "PASS"};
    const QStringList runRows = {"0", "5", "6"};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(runs[i]["run"], QString::number(i + 1));
      QCOMPARE(runs[i]["row"], runRows[i]);
      QCOMPARE(runs[i]["result"], results[i]);
    }
    QCOMPARE(runs[1]["average_flow"], QStringLiteral("-91.1"));
    QCOMPARE(runs[1]["x_bits_written"], QString());

    const auto history = linesOf(rows, QStringLiteral("history"));
    QCOMPARE(history.size(), 10);
    QCOMPARE(history[0]["work_order"], QString());  // an earlier session's is not this one's
    QCOMPARE(history[0]["session_start"], QStringLiteral("2025-12-29T14:00:05.250Z"));
    QCOMPARE(history[0]["x_bits_written"], QStringLiteral("5101"));
    QCOMPARE(history[1]["x_bits_written"], QString());
  }

  // A verification before the sample's writes and one aborted: each run on
  // a line, each reading pair on one of its own.
  void verificationsAndTheirReadings() {
    record::store::SessionRecord s = sample::session();
    record::store::OperationRecord verify;
    verify.kind = core::journal::Operation::Verify;
    record::store::VerificationRun v;
    v.setup.point = {0, 20, 190, 210, 2, QStringLiteral("1.0 %"), 1000, QStringLiteral("ltr/min"), false};
    v.setup.permissibleError = QStringLiteral("0.5 %");
    v.setup.mpe = 0.5;
    for (int i = 0; i < 2; ++i) {
      record::store::VerificationReading p;
      p.reading = {i + 1, QDateTime(QDate(2026, 12, 30), QTime(9, 0, i), Qt::UTC), QStringLiteral("  200.00"), 200.0 + i,
                   5000.0 + 25 * i, 5120, QStringLiteral("M READING    :  5120")};
      p.indicated = 204.8;
      v.readings.push_back(p);
    }
    v.end = core::journal::VerificationEnd::Completed;
    v.result = record::store::verificationResult(v.setup, v.readings, v.end);
    verify.verification = v;
    s.operations.insert(s.operations.begin(), verify);
    record::store::OperationRecord aborted = verify;
    aborted.verification->end = core::journal::VerificationEnd::Aborted;
    aborted.verification->result.reset();
    aborted.verification->readings.resize(1);
    s.operations.push_back(aborted);

    QString error;
    const QList<QStringList> rows =
        readBack(record::report::sessionCsv(s, {}, QLatin1Char(';')), QLatin1Char(';'), error);
    QVERIFY2(error.isEmpty() && !rows.isEmpty(), qPrintable(error));
    for (const QStringList& r : rows) QCOMPARE(r.size(), rows[0].size());
    const auto runs = linesOf(rows, QStringLiteral("verification"));
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0]["average_flow"], QStringLiteral("200.5"));
    QCOMPARE(runs[0]["indicated_flow"], QStringLiteral("204.8"));
    QCOMPARE(runs[0]["error_pct_fs"].toDouble(), 0.43);
    QCOMPARE(runs[0]["permissible_error_pct_fs"], QStringLiteral("0.5"));
    QCOMPARE(runs[0]["stage"], QStringLiteral("as found"));
    QCOMPARE(runs[0]["result"], QStringLiteral("PASS"));
    QCOMPARE(runs[0]["error_std_dev_pct_fs"].toDouble(), std::sqrt(0.005));
    // The transmitter's error in a column of its own, the lab's decision
    // (the sample's meter is past its due date: none) beside PASS by the
    // error alone, and the readings taken.
    QCOMPARE(runs[0]["transmitter_error_pct_fs"], runs[0]["error_pct_fs"]);
    QCOMPARE(runs[0]["lab_decision"], QStringLiteral("no decision"));
    QCOMPARE(runs[0]["n"], QStringLiteral("2"));
    QCOMPARE(runs[0]["target_u_pct_fs"], QString());
    QCOMPARE(runs[1]["n"], QStringLiteral("1"));
    QCOMPARE(runs[1]["result"], QStringLiteral("aborted"));
    QCOMPARE(runs[1]["error_pct_fs"], QString());  // no figure for a run that did not end
    // Run and point lines keep the set-flow deviation in error_pct_fs, and
    // have no transmitter's error.
    for (const auto& l : linesOf(rows, QStringLiteral("run"))) QCOMPARE(l["transmitter_error_pct_fs"], QString());
    const auto pairs = linesOf(rows, QStringLiteral("verification_reading"));
    QCOMPARE(pairs.size(), 3);
    QCOMPARE(pairs[1]["flow"], QStringLiteral("201"));
    QCOMPARE(pairs[1]["indicated_flow"], QStringLiteral("204.8"));
    QCOMPARE(pairs[1]["error_pct_fs"].toDouble(), 0.38);
    QCOMPARE(pairs[1]["transmitter_error_pct_fs"].toDouble(), 0.38);
    QCOMPARE(pairs[2]["run"], QStringLiteral("2"));
  }
};

QTEST_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
