// Certificate numbers from a real store file: never the same twice, on one
// rig, on two rigs sharing the file, and past a number taken meanwhile; a
// number is one certificate: reprinted while the session stands, replaced
// once it changed; a session that cannot be certified gets none.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/CertificateNumbers.h"
#include "record/report/Exports.h"
#include "record/store/Recorder.h"
#include "record/store/RecordStore.h"
#include "support/JournalScript.h"
#include "support/PdfText.h"
#include "support/SqlPeek.h"

namespace {

// A recorder's session: a read, then an accepted +20 % run.
void readAndMatch(record::store::Recorder& rec) {
  // Twenty entries rising evenly, entry i being 1000 * (i + 1): 1000 at index 0, 20000 at index
  // 19.
  std::vector<int> table(20);
  for (int i = 0; i < 20; ++i) table[size_t(i)] = 1000 * (i + 1);
  journalscript::readSettings(rec, journalscript::snapshot(table), true);
  // The argument of setupRow0 equals the number of readings that follow it, here 3 for 199, 200,
  // 201; the runs of two readings further down pass 2.
  journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
}

}  // namespace

// The slots that issue numbers keep their stores apart: record.sqlite and one.sqlite lie in the
// shared directory, and each refusal row makes a directory of its own. The expected counters and
// row counts rely on that, so a new test needs its own file name.
class TestCertificateNumbers : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Fixed, so that the date part of each expected number is 20261231 whatever day the test runs.
  const QDate day_{2026, 12, 31};

  // Leaves the store open with session uid-1 in it. The first store on the file begins the
  // session; for a second one a refused begin still counts as success as long as the uid can be
  // loaded, so both rigs issue for the same session.
  bool openWithSession(record::store::RecordStore& store) {
    if (!store.open(dir_.filePath(QStringLiteral("record.sqlite"))).usable()) return false;
    record::store::SessionInfo info;
    info.uid = QStringLiteral("uid-1");
    info.start = QDateTime(day_, QTime(8, 0), Qt::UTC);
    return store.sessions().begin(info) || store.sessions().loadUid(info.uid).has_value();
  }

 private slots:
  void prefix_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << "SN4711"
                           << "rig2"
                           << "SN4711-20261231-RIG2-";
    // The host is cut at its first dot and upper-cased, and its hyphen becomes an underscore:
    // rig-2.lab.example gives RIG_2. Hyphens are thus left to separate serial, date, host and
    // counter.
    QTest::newRow("domain dropped") << "SN4711"
                                    << "rig-2.lab.example"
                                    << "SN4711-20261231-RIG_2-";
    // Outer blanks of the serial are trimmed, while the slash and the inner blank each become an
    // underscore.
    QTest::newRow("odd characters") << " A/B 7 "
                                    << "r"
                                    << "A_B_7-20261231-R-";
    // Empty parts get a placeholder, so the number keeps its four fields.
    QTest::newRow("no serial, no host") << ""
                                        << ""
                                        << "NOSERIAL-20261231-RIG-";
  }
  void prefix() {
    QFETCH(QString, serial);
    QFETCH(QString, host);
    QFETCH(QString, prefix);
    QCOMPARE(record::report::certificatePrefix(serial, day_, host), prefix);
  }

  void neverTheSameTwice() {
    record::store::RecordStore rigA, rigB;
    QVERIFY(openWithSession(rigA));
    QVERIFY(openWithSession(rigB));  // a second rig on the same database
    // A failure comes back as text holding the error, so the QCOMPARE that expected a number
    // prints the reason.
    auto issue = [&](record::store::RecordStore& s, const QString& host) {
      QString error;
      const auto n = record::report::issueCertificateNumber(s.certificates(), QStringLiteral("uid-1"),
                                                            QStringLiteral("SN4711"), day_, host, &error);
      return n ? *n : QStringLiteral("<failed: %1>").arg(error);
    };
    QCOMPARE(issue(rigA, QStringLiteral("rigA")), QStringLiteral("SN4711-20261231-RIGA-1"));
    QCOMPARE(issue(rigA, QStringLiteral("rigA")), QStringLiteral("SN4711-20261231-RIGA-2"));
    // The counter belongs to the prefix: two numbers already issued for RIGA leave RIGB starting
    // at 1.
    QCOMPARE(issue(rigB, QStringLiteral("rigB")), QStringLiteral("SN4711-20261231-RIGB-1"));
    // A number taken out of turn (by another rig between count and insert):
    // the next free one is given.
    const SqlPeek peek(rigB.path());
    QSqlQuery q(peek.db());
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) "
                              "VALUES ('SN4711-20261231-RIGB-2', 'uid-1', '2026-12-31T09:00:00.000Z')")));
    // With RIGB-1 gone, one RIGB number is left, so counting points to 2, which the inserted row
    // holds. Without this delete the count would lead straight to 3 and the collision would not be
    // exercised.
    QVERIFY(q.exec(QStringLiteral("DELETE FROM certificates WHERE number = 'SN4711-20261231-RIGB-1'")));
    QCOMPARE(issue(rigB, QStringLiteral("rigB")), QStringLiteral("SN4711-20261231-RIGB-3"));

    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT number) FROM certificates")) && q.next());
    // RIGA-1, RIGA-2, RIGB-2 and RIGB-3 remain; as many distinct numbers as rows means none was
    // given twice.
    QCOMPARE(q.value(0).toInt(), 4);
    QCOMPARE(q.value(1).toInt(), 4);
  }

  void oneNumberOneCertificate() {
    record::store::Recorder rec;
    QVERIFY(rec.beginSession(dir_.filePath(QStringLiteral("one.sqlite")), record::store::SessionInfo{}));
    record::store::Identity id;
    id.serial = QStringLiteral("SN9");
    rec.setIdentity(id);
    readAndMatch(rec);
    // Loads the session from the store anew at each call, so a run recorded between two saves is
    // part of what the next one certifies.
    auto save = [&](const QString& name) {
      const auto session = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
      return session
                 ? record::report::saveCertificate(rec.finishedStore().certificates(), *session, dir_.filePath(name),
                                                   QPageSize(QPageSize::A4), QStringLiteral("rig"))
                 : record::report::ExportResult{};
    };
    const record::report::ExportResult first = save(QStringLiteral("first.pdf"));
    QVERIFY2(first.ok, qPrintable(first.error));
    QVERIFY(!first.reprint && first.replaces.isEmpty());
    // The same session again: the same number, the same certificate.
    const record::report::ExportResult again = save(QStringLiteral("again.pdf"));
    QVERIFY2(again.ok && again.reprint, qPrintable(again.error));
    QCOMPARE(again.number, first.number);
    const QString firstText = pdfText(dir_.filePath(QStringLiteral("first.pdf")));
    QVERIFY(firstText.contains(first.number) && !firstText.contains(QStringLiteral("Replaces")));
    // Compares the extracted text, not the bytes of the two PDFs.
    QCOMPARE(pdfText(dir_.filePath(QStringLiteral("again.pdf"))), firstText);
    // The reprint added no entry to the issued certificates.
    QCOMPARE(record::report::issuedCertificates(rec.finishedStore().certificates(), rec.session().info.uid).size(),
             std::size_t(1));

    // One more run: a new number that names the one it replaces.
    journalscript::matchRun(rec, journalscript::setupRow0(2), {200, 200}, core::journal::MatchResult::Accepted);
    const record::report::ExportResult changed = save(QStringLiteral("changed.pdf"));
    QVERIFY2(changed.ok && !changed.reprint, qPrintable(changed.error));
    QVERIFY(changed.number != first.number);
    QCOMPARE(changed.replaces, first.number);
    const QString text = pdfText(dir_.filePath(QStringLiteral("changed.pdf")));
    QVERIFY2(text.contains(changed.number) && text.contains(QStringLiteral("Replaces certificate ") + first.number),
             qPrintable(text));
    // Oldest first: the replaced certificate stays at the front, and its successor at the back
    // names it.
    const auto issued = record::report::issuedCertificates(rec.finishedStore().certificates(), rec.session().info.uid);
    QCOMPARE(issued.size(), std::size_t(2));
    QCOMPARE(issued.back().replaces, first.number);
    // A replaced certificate can still be looked up by its number, with its content intact.
    QCOMPARE(record::report::issuedCertificate(rec.finishedStore().certificates(), first.number)->content,
             issued.front().content);
    // And that one is reprinted in turn.
    QCOMPARE(save(QStringLiteral("changed-again.pdf")).number, changed.number);
  }

  // Refused with what is missing: no number, no file.
  void refusedWithoutSerialOrFinishedRun_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("result");  // of the one run; -1: no run
    QTest::addColumn<QStringList>("missing");
    const QString serial = QStringLiteral("no serial number");
    const QString run = QStringLiteral("no finished point run");
    QTest::newRow("no serial") << "" << int(core::journal::MatchResult::Accepted) << QStringList{serial};
    QTest::newRow("no run") << "SN9" << -1 << QStringList{run};
    QTest::newRow("only an aborted run") << "SN9" << int(core::journal::MatchResult::Aborted) << QStringList{run};
    // A serial of blanks alone counts as none, and both reasons must be named together.
    QTest::newRow("neither") << "  " << -1 << QStringList{serial, run};
  }
  void refusedWithoutSerialOrFinishedRun() {
    QFETCH(QString, serial);
    QFETCH(int, result);
    QFETCH(QStringList, missing);
    // A fresh directory per row, so neither a session nor a c.pdf from an earlier row can affect
    // the checks.
    QTemporaryDir dir;
    record::store::Recorder rec;
    QVERIFY(rec.beginSession(dir.filePath(QStringLiteral("r.sqlite")), record::store::SessionInfo{}));
    record::store::Identity id;
    id.serial = serial;
    rec.setIdentity(id);
    std::vector<int> table(20, 5000);
    journalscript::readSettings(rec, journalscript::snapshot(table), true);
    // Row value -1 skips the run; other values are cast back to the MatchResult they were made
    // from.
    if (result >= 0)
      journalscript::matchRun(rec, journalscript::setupRow0(2), {200, 200}, core::journal::MatchResult(result));
    const auto session = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QVERIFY(session);
    const QString path = dir.filePath(QStringLiteral("c.pdf"));
    const record::report::ExportResult r =
        record::report::saveCertificate(rec.finishedStore().certificates(), *session, path, QPageSize(QPageSize::A4));
    QVERIFY(!r.ok && r.number.isEmpty());
    for (const QString& m : missing) QVERIFY2(r.error.contains(m), qPrintable(r.error));
    // The converse of the loop above: a row that has a serial must not be told that it lacks one.
    QCOMPARE(r.error.contains(QStringLiteral("serial")), missing.contains(QStringLiteral("no serial number")));
    QVERIFY(!QFile::exists(path));
    // A refusal must not use up a number either, so the session has no issued certificate
    // afterwards.
    QVERIFY(record::report::issuedCertificates(rec.finishedStore().certificates(), session->info.uid).empty());
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestCertificateNumbers)
#include "tst_certificatenumbers.moc"
