// Save Certificate… and Print… on the Calibration Record tab, offscreen,
// over a recorder on a real store. The file dialog is answered through the
// buttons' dialog hooks; the print dialog by a printer set to write a PDF,
// so that both paths are read back with pdftotext.

#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "record/Recorder.h"
#include "support/Controls.h"
#include "support/JournalScript.h"
#include "support/WindowHarness.h"
#include "window/CertificateButtons.h"
#include "window/RecordTab.h"

namespace {

QString pdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestCertificateButtons : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  record::Recorder recorder_;
  std::unique_ptr<RecordTab> tab_;  // shows recorder_'s session
  CertificateButtons* buttons_ = nullptr;
  QStringList told_;
  QString chosen_;        // what the file dialog answers
  QString suggested_;     // what it was offered
  QString printedTo_;     // where the "printer" writes; "" cancels the print dialog
  bool busy_ = false;     // an operation runs

  QStringList issued() {
    QSqlQuery q(QSqlDatabase::database(recorder_.store().connectionName()));
    QStringList numbers;
    if (!q.exec(QStringLiteral("SELECT number FROM certificates ORDER BY issued_utc, number"))) return {"<failed>"};
    while (q.next()) numbers << q.value(0).toString();
    return numbers;
  }

  CertificateButtons* attach(RecordTab& tab) {
    return new CertificateButtons(
        &tab, [this](const QString& text, const QString&) { told_ << text; }, [this] { return busy_; },
        {[this](const QString& suggested) {
           suggested_ = suggested;
           return chosen_;
         },
         [this](QPrinter& printer) {
           if (printedTo_.isEmpty()) return false;
           printer.setOutputFormat(QPrinter::PdfFormat);
           printer.setOutputFileName(printedTo_);
           return true;
         }});
  }

 private slots:
  void initTestCase() {
    QVERIFY(recorder_.beginSession(dir_.filePath(QStringLiteral("record.sqlite")), record::SessionInfo{}));
    std::vector<int> table(20);
    for (int i = 0; i < 20; ++i) table[i] = 1000 * (i + 1);
    journalscript::readSettings(recorder_, journalscript::snapshot(table), true);
    journalscript::matchRun(recorder_, journalscript::setupRow0(3), {199, 200, 201}, journal::MatchResult::Accepted);
    tab_ = std::make_unique<RecordTab>(nullptr);
    tab_->setRecorder(&recorder_);  // takes the tab's identity, so before ours
    buttons_ = attach(*tab_);
    record::Identity id;
    id.serial = QStringLiteral("SN4711");
    id.tag = QStringLiteral("FT-101");
    recorder_.setIdentity(id);
  }
  void init() {
    told_.clear();
    chosen_.clear();
    printedTo_.clear();
    busy_ = false;
  }

  // Saved and printed: each names its own number in the PDF, and the two
  // numbers differ.
  void savesAndPrintsTheShownSession() {
    CertificateButtons* buttons = buttons_;
    QCOMPARE(buttons->saveButton()->text(), QStringLiteral("Save Certificate\u2026"));
    QCOMPARE(buttons->printButton()->text(), QStringLiteral("Print\u2026"));
    QCOMPARE(buttons->saveButton()->parentWidget(), tab_.get());

    chosen_ = dir_.filePath(QStringLiteral("cert.pdf"));
    buttons->saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("Certificate SN4711-")) && told_[0].contains(chosen_),
             qPrintable(told_[0]));
    const QString saved = told_[0].section(QLatin1Char(' '), 1, 1);
    QString text = pdfText(chosen_);
    QVERIFY2(text.contains(saved) && text.contains(QStringLiteral("FT-101")), qPrintable(text));

    printedTo_ = dir_.filePath(QStringLiteral("printed.pdf"));
    buttons->printButton()->click();
    QCOMPARE(told_.size(), 1);  // a print that worked says nothing
    const QStringList numbers = issued();
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(numbers[0], saved);
    QVERIFY(numbers[1] != saved);
    text = pdfText(printedTo_);
    QVERIFY2(text.contains(numbers[1]) && text.contains(QStringLiteral("SN4711")), qPrintable(text));
  }

  // Cancelled, unwritable, busy: nothing, or told why; no number used up.
  void savesNothingItCannot() {
    CertificateButtons* buttons = buttons_;
    const QStringList before = issued();
    buttons->saveButton()->click();   // file dialog cancelled
    buttons->printButton()->click();  // print dialog cancelled
    QVERIFY(told_.isEmpty());
    chosen_ = dir_.filePath(QStringLiteral("no/such/folder/cert.pdf"));
    buttons->saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("The certificate was not saved: cannot write")), qPrintable(told_[0]));
    QVERIFY(!QFile::exists(chosen_));
    // While an operation runs: not a dialog, not a word.
    busy_ = true;
    chosen_ = dir_.filePath(QStringLiteral("while-busy.pdf"));
    printedTo_ = dir_.filePath(QStringLiteral("while-busy-printed.pdf"));
    buttons->saveButton()->click();
    buttons->printButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY(!QFile::exists(chosen_) && !QFile::exists(printedTo_));
    QCOMPARE(issued(), before);
  }

  // The file offered is named after the serial the operator typed, and
  // stays in the documents folder whatever the serial holds.
  void suggestsAFileInTheDocuments_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "SN4711" << "SN4711-certificate.pdf";
    QTest::newRow("none") << "" << "transmitter-certificate.pdf";
    QTest::newRow("folders") << "../../etc/x" << "_._.._etc_x-certificate.pdf";
    QTest::newRow("Windows' reserved") << "A\\B:C*?\"<>|" << "A_B_C______-certificate.pdf";
  }
  void suggestsAFileInTheDocuments() {
    QFETCH(QString, serial);
    QFETCH(QString, file);
    record::Identity id;
    id.serial = serial;
    recorder_.setIdentity(id);
    buttons_->saveButton()->click();  // and cancelled
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(suggested_, documents.filePath(file));
    id.serial = QStringLiteral("SN4711");
    id.tag = QStringLiteral("FT-101");
    recorder_.setIdentity(id);
    QVERIFY(told_.isEmpty());
  }

  // No record to certify from: told so, and no dialog is opened.
  void tellsWhenNothingIsRecorded_data() {
    QTest::addColumn<bool>("withRecorder");
    QTest::newRow("no recorder") << false;
    QTest::newRow("the store did not open") << true;
  }
  void tellsWhenNothingIsRecorded() {
    QFETCH(bool, withRecorder);
    record::Recorder unrecorded;
    unrecorded.setNotifier([](const QString&, const QString&) {});
    if (withRecorder) QVERIFY(!unrecorded.beginSession(dir_.path(), record::SessionInfo{}));  // a folder, no database
    RecordTab tab(nullptr);
    if (withRecorder) tab.setRecorder(&unrecorded);
    CertificateButtons* buttons = attach(tab);
    chosen_ = dir_.filePath(QStringLiteral("never.pdf"));
    printedTo_ = dir_.filePath(QStringLiteral("never-printed.pdf"));
    buttons->saveButton()->click();
    buttons->printButton()->click();
    QCOMPARE(told_.size(), 2);
    for (const QString& t : told_) QVERIFY2(t.contains(QStringLiteral("the calibration record is not open")), qPrintable(t));
    QVERIFY(!QFile::exists(chosen_) && !QFile::exists(printedTo_));
  }

  // The window puts the buttons on its Record tab and answers through its
  // one message seam.
  void theWindowHasThem() {
    WindowHarness h;
    FrmMain& w = h.start();
    auto* save = control<RecordTab>(w, "recordTab")->findChild<QPushButton*>(QStringLiteral("btnSaveCertificate"));
    QVERIFY(save && control<RecordTab>(w, "recordTab")->findChild<QPushButton*>(QStringLiteral("btnPrintCertificate")));
    QCOMPARE(control<CertificateButtons>(w, "certificateButtons")->saveButton(), save);
    const qsizetype before = h.messages.size();
    save->click();  // the harness records no session
    QCOMPARE(h.messages.size(), before + 1);
    QCOMPARE(h.titles().last(), QStringLiteral("CALIBRATION CERTIFICATE"));
    QVERIFY(h.prompts().last().contains(QStringLiteral("not open")));
  }
};

QTEST_MAIN(TestCertificateButtons)
#include "tst_certificatebuttons.moc"
