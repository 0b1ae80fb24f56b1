// Save Certificate…, Print… and Export CSV… on the Calibration Record tab,
// offscreen, over a recorder on a real store. The file dialogs are answered
// through the buttons' dialog hooks; the print dialog by a printer set to
// write a PDF, so that both paths are read back with pdftotext.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "link/TrafficLog.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/FakeClock.h"
#include "support/MemorySettingsStore.h"
#include "support/DccSchema.h"
#include "support/JournalScript.h"
#include "support/PdfText.h"
#include "support/SqlPeek.h"
#include "support/WindowHarness.h"
#include "window/record/CertificateButtons.h"
#include "window/record/RecordTab.h"
#include "window/traffic/TrafficWindow.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

class TestCertificateButtons : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  MemorySettingsStore settings_;  // the lab's, as the tab reads them
  FakeClock clock_;
  comms::traffic::TrafficLog traffic_{clock_};
  record::store::Recorder recorder_;
  std::unique_ptr<window::RecordTab> tab_;  // shows recorder_'s session
  window::CertificateButtons* buttons_ = nullptr;
  QStringList told_;
  QString chosen_;        // what the folder or file dialog answers
  QString suggested_;     // what it was offered
  QString printedTo_;     // where the "printer" writes; "" cancels the print dialog
  QChar separatorOffered_;  // what the CSV dialog offered
  QChar separatorChosen_;   // what it answers
  bool busy_ = false;     // an operation runs

  QStringList issued() {
    const SqlPeek peek(recorder_.finishedStore().path());
    QSqlQuery q(peek.db());
    QStringList numbers;
    if (!q.exec(QStringLiteral("SELECT number FROM certificates ORDER BY issued_utc, number"))) return {"<failed>"};
    while (q.next()) numbers << q.value(0).toString();
    return numbers;
  }

  window::CertificateButtons* attach(window::RecordTab& tab) {
    return new window::CertificateButtons(
        &tab, [this](const QString& text, const QString&) { told_ << text; }, [this] { return busy_; }, hooks());
  }

  // The dialogs, answered by the members above.
  window::CertificateButtons::Dialogs hooks() {
    return {[this](const QString& suggested) {
           suggested_ = suggested;
           return chosen_;
         },
         [this](QPrinter& printer) {
           if (printedTo_.isEmpty()) return false;
           printer.setOutputFormat(QPrinter::PdfFormat);
           printer.setOutputFileName(printedTo_);
           return true;
         },
         [this](const QString& suggested, QChar& separator) {
           suggested_ = suggested;
           separatorOffered_ = separator;
           separator = separatorChosen_;
           return chosen_;
         }};
  }

 private slots:
  void initTestCase() {
    QVERIFY(recorder_.beginSession(dir_.filePath(QStringLiteral("record.sqlite")), record::store::SessionInfo{}));
    std::vector<int> table(20);
    for (int i = 0; i < 20; ++i) table[i] = 1000 * (i + 1);
    journalscript::readSettings(recorder_, journalscript::snapshot(table), true);
    journalscript::matchRun(recorder_, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    tab_ = std::make_unique<window::RecordTab>(&settings_);
    tab_->setRecorder(&recorder_);  // takes the tab's identity, so before ours
    buttons_ = attach(*tab_);
    window::addTrafficButton(*tab_, &traffic_);
    record::store::Identity id;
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

  // Saved and printed: the session has not changed in between, so the print
  // is the same certificate under the same number.
  void savesAndPrintsTheShownSession() {
    window::CertificateButtons* buttons = buttons_;
    QCOMPARE(buttons->saveButton()->text(), QStringLiteral("Save Certificate\u2026"));
    QCOMPARE(buttons->printButton()->text(), QStringLiteral("Print\u2026"));
    QCOMPARE(buttons->saveButton()->parentWidget(), tab_.get());

    chosen_ = dir_.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(chosen_));
    buttons->saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("Certificate SN4711-")) && told_[0].contains(chosen_),
             qPrintable(told_[0]));
    const QString saved = told_[0].section(QLatin1Char(' '), 1, 1);
    // Unapproved, without the lab's or the reference's data: a draft, whose
    // PDF is named by its number and which has no DCC, as the operator is told.
    QVERIFY2(told_[0].contains(QStringLiteral("No DCC was written: the certificate of session")) &&
                 told_[0].contains(QStringLiteral("a draft")),
             qPrintable(told_[0]));
    QVERIFY(!QFile::exists(QDir(chosen_).filePath(saved + QStringLiteral(".xml"))));
    QString text = pdfText(QDir(chosen_).filePath(saved + QStringLiteral(".pdf")));
    QVERIFY2(text.contains(saved) && text.contains(QStringLiteral("FT-101")), qPrintable(text));

    printedTo_ = dir_.filePath(QStringLiteral("printed.pdf"));
    buttons->printButton()->click();
    QCOMPARE(told_.size(), 1);  // a print that worked says nothing
    QCOMPARE(issued(), QStringList{saved});
    text = pdfText(printedTo_);
    QVERIFY2(text.contains(saved) && text.contains(QStringLiteral("SN4711")), qPrintable(text));
  }

  // The CSV of the shown session, with the separator chosen, which the
  // next export offers again.
  void exportsTheShownSessionAsCsv() {
    QCOMPARE(buttons_->csvButton()->text(), QStringLiteral("Export CSV\u2026"));
    QCOMPARE(buttons_->csvButton()->objectName(), QStringLiteral("btnExportCsv"));
    const QStringList before = issued();
    QChar offered = QLatin1Char(',');
    for (const QChar separator : {QLatin1Char(';'), QLatin1Char(',')}) {
      told_.clear();
      separatorChosen_ = separator;
      chosen_ = dir_.filePath(QStringLiteral("session-%1.csv").arg(separator == u';' ? 1 : 2));
      buttons_->csvButton()->click();
      QCOMPARE(separatorOffered_, offered);
      QCOMPARE(told_.size(), 1);
      QVERIFY2(told_[0].contains(chosen_), qPrintable(told_[0]));
      QFile f(chosen_);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QList<QByteArray> lines = f.readAll().split('\n');
      QVERIFY(lines[0].startsWith(QByteArray("kind") + char(separator.unicode())));
      int readings = 0;
      for (const QByteArray& l : lines) {
        if (l.startsWith(QByteArray("reading") + char(separator.unicode()))) {
          ++readings;
          QVERIFY2(l.contains("SN4711") && l.endsWith('\r'), l.constData());
        }
      }
      QCOMPARE(readings, 3);
      offered = separator;
    }
    QCOMPARE(issued(), before);  // a CSV is not a certificate: no number
  }

  // The window's own save dialog: it starts in the documents folder, its
  // file types are the two separators, and the one chosen is the one used.
  void theSaveDialogChoosesTheSeparator() {
    buttons_->setDialogs({});
    const QString path = dir_.filePath(QStringLiteral("from-the-dialog.csv"));
    QString folder;
    QStringList filters;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answer.stop();
      folder = dialog->directory().absolutePath();
      filters = dialog->nameFilters();
      dialog->selectNameFilter(filters.value(1));
      dialog->setDirectory(dir_.path());
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
      QMetaObject::invokeMethod(dialog, "accept");
    });
    answer.start();
    buttons_->csvButton()->click();
    buttons_->setDialogs(hooks());
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(filters.size(), 2);
    QVERIFY2(filters[0].contains(QStringLiteral("commas")) && filters[1].contains(QStringLiteral("semicolons")),
             qPrintable(filters.join(QLatin1Char('|'))));
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].contains(path), qPrintable(told_[0]));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readLine().startsWith("kind;"));
  }

  // Cancelled, unwritable, busy: nothing, or told why; no number used up.
  void savesNothingItCannot() {
    window::CertificateButtons* buttons = buttons_;
    const QStringList before = issued();
    buttons->saveButton()->click();   // file dialog cancelled
    buttons->printButton()->click();  // print dialog cancelled
    buttons->csvButton()->click();    // file dialog cancelled
    QVERIFY(told_.isEmpty());
    chosen_ = dir_.filePath(QStringLiteral("no/such/folder"));
    buttons->saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("The certificate was not saved: cannot write")), qPrintable(told_[0]));
    QVERIFY(!QFile::exists(chosen_));
    chosen_ = dir_.filePath(QStringLiteral("no/such/folder/session.csv"));
    separatorChosen_ = QLatin1Char(',');
    buttons->csvButton()->click();
    QCOMPARE(told_.size(), 2);
    QVERIFY2(told_[1].startsWith(QStringLiteral("The CSV table was not saved: ")), qPrintable(told_[1]));
    QVERIFY(!QFile::exists(chosen_));
    // While an operation runs: not a dialog, not a word.
    busy_ = true;
    chosen_ = dir_.filePath(QStringLiteral("while-busy"));
    printedTo_ = dir_.filePath(QStringLiteral("while-busy-printed.pdf"));
    buttons->saveButton()->click();
    buttons->printButton()->click();
    buttons->csvButton()->click();
    QCOMPARE(told_.size(), 2);
    QVERIFY(!QFile::exists(chosen_) && !QFile::exists(printedTo_));
    QCOMPARE(issued(), before);
  }

  // The certificate's folder offered is the documents folder; the CSV file
  // offered is named after the serial the operator typed, and stays in the
  // documents folder whatever the serial holds.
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
    record::store::Identity id;
    id.serial = serial;
    recorder_.setIdentity(id);
    QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(documents.removeRecursively());  // a fresh home has none: made for the dialog
    buttons_->saveButton()->click();  // and cancelled
    QCOMPARE(suggested_, documents.path());
    QVERIFY(documents.exists());
    buttons_->csvButton()->click();  // and cancelled
    QCOMPARE(suggested_, documents.filePath(file.replace(QStringLiteral("-certificate.pdf"), QStringLiteral("-session.csv"))));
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
    record::store::Recorder unrecorded;
    unrecorded.setNotifier([](const QString&, const QString&) {});
    if (withRecorder)
      QVERIFY(!unrecorded.beginSession(dir_.path(), record::store::SessionInfo{}));  // a folder, no database
    window::RecordTab tab(nullptr);
    if (withRecorder) tab.setRecorder(&unrecorded);
    window::CertificateButtons* buttons = attach(tab);
    chosen_ = dir_.filePath(QStringLiteral("never.pdf"));
    printedTo_ = dir_.filePath(QStringLiteral("never-printed.pdf"));
    buttons->saveButton()->click();
    buttons->printButton()->click();
    buttons->csvButton()->click();
    QCOMPARE(told_.size(), 3);
    for (const QString& t : told_) QVERIFY2(t.contains(QStringLiteral("the calibration record is not open")), qPrintable(t));
    QVERIFY(!QFile::exists(chosen_) && !QFile::exists(printedTo_));
  }

  // Approved, with the lab's and the reference's data: the PDF and its DCC
  // side by side, each named by the number; the DCC validates.
  void savesTheDccBesideThePdf() {
    recorder_.setLab({QStringLiteral("Quernvale Flow Laboratory"), QStringLiteral("1 Weir Road"),
                      QStringLiteral("FP-7"), QStringLiteral("C"), metrology::DecisionRule::Simple, false, QString()});
    recorder_.setReference({QStringLiteral("DKD-K-12345/2026"), QDate::currentDate().addMonths(-2), 0.5, 0, 2,
                            std::nullopt});
    record::store::Identity id = recorder_.session().info.identity;
    id.meterSerial = QStringLiteral("M9-0042");
    id.meterDue = QDate::currentDate().addYears(1);
    recorder_.setIdentity(id);
    QString why;
    QVERIFY2(recorder_.addApproval(recorder_.session().info.uid,
                                   {record::store::Approval::Role::Approved, QStringLiteral("Bob Jones"),
                                    QStringLiteral("bob"), QDateTime::currentDateTimeUtc().addSecs(5),
                                    record::store::defaultMeaning(record::store::Approval::Role::Approved)},
                                   &why),
             qPrintable(why));
    chosen_ = dir_.filePath(QStringLiteral("approved"));
    QVERIFY(QDir().mkpath(chosen_));
    buttons_->saveButton()->click();
    QCOMPARE(told_.size(), 1);
    const QString number = told_[0].section(QLatin1Char(' '), 1, 1);
    const QString pdf = QDir(chosen_).filePath(number + QStringLiteral(".pdf"));
    const QString xml = QDir(chosen_).filePath(number + QStringLiteral(".xml"));
    QVERIFY2(told_[0].contains(pdf) && told_[0].contains(QStringLiteral("with its DCC ") + xml) &&
                 !told_[0].contains(QStringLiteral("No DCC")),
             qPrintable(told_[0]));
    QVERIFY(pdfText(pdf).contains(number));
    const QString errors = dccSchemaErrors(xml);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
  }

  // Each of the tab's exports through its own Save button, under the rules
  // of every export: a folder that is not there is refused; a new file is
  // the owner's alone, or readable by the group the lab's settings name
  // (one that does not exist is refused before anything is written); a
  // read-only file is replaced only where the dialog asked (the CSV's and
  // the traffic's), never by a certificate saved into a folder.
  void exportsFollowThePathRules_data() {
    QTest::addColumn<QString>("what");
    for (const char* what : {"certificate", "csv", "traffic"}) QTest::newRow(what) << QString::fromLatin1(what);
  }
  void exportsFollowThePathRules() {
    QFETCH(QString, what);
    const bool certificate = what == QLatin1String("certificate");
    QTemporaryDir out;
    QStringList failed;  // what the traffic window told
    // Saves into `folder`; returns the files written (none: refused, and
    // the operator told why in `told_` or `failed`).
    const auto save = [&](const QString& folder) -> QStringList {
      told_.clear();
      failed.clear();
      if (certificate) {
        chosen_ = folder;
        buttons_->saveButton()->click();
        if (told_.size() != 1 || !told_[0].startsWith(QStringLiteral("Certificate "))) return {};
        const QString number = told_[0].section(QLatin1Char(' '), 1, 1);
        QStringList files{QDir(folder).filePath(number + QStringLiteral(".pdf"))};
        if (told_[0].contains(QStringLiteral(" with its DCC "))) files << QDir(folder).filePath(number + QStringLiteral(".xml"));
        return files;
      }
      const QString path = QDir(folder).filePath(what + QStringLiteral(".txt"));
      if (what == QLatin1String("csv")) {
        chosen_ = path;
        separatorChosen_ = QLatin1Char(',');
        buttons_->csvButton()->click();
        return told_.size() == 1 && told_[0].contains(QStringLiteral(" was saved as ")) ? QStringList{path} : QStringList{};
      }
      tab_->findChild<QPushButton*>(QStringLiteral("cmdTraffic"))->click();
      auto* w = tab_->findChild<window::TrafficWindow*>();
      if (!w) return {QStringLiteral("<no traffic window>")};
      w->askSavePath = [&] { return path; };
      w->tellSaveFailed = [&](const QString& why) { failed << why; };
      w->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
      w->close();
      return failed.isEmpty() ? QStringList{path} : QStringList{};
    };
    const auto mode = [](const QString& path) {
      struct stat st {};
      return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const auto groupOf = [](const QString& path) {
      struct stat st {};
      return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
    };
    const QString groupKey = QStringLiteral("%1/%2/%3").arg(common::keys::kApplication, common::keys::lab::kGroup,
                                                           common::keys::lab::kExportGroup);
    const QStringList before = issued();

    // A folder that is not there.
    QVERIFY(save(out.filePath(QStringLiteral("nosuch/deeper"))).isEmpty());
    QVERIFY2((told_ + failed).join(u'|').contains(QStringLiteral("does not exist")) ||
                 (told_ + failed).join(u'|').contains(QStringLiteral("cannot write")),
             qPrintable((told_ + failed).join(u'|')));
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("nosuch"))));

    // A group the lab names that the computer does not know: refused, no
    // number used up.
    settings_.values[groupKey] = QStringLiteral("no-such-group-h7q");
    QVERIFY(save(out.path()).isEmpty());
    QVERIFY2((told_ + failed).join(u'|').contains(QStringLiteral("there is no group no-such-group-h7q to share it with")),
             qPrintable((told_ + failed).join(u'|')));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(issued(), before);

    // New files: the owner's alone, then the group's too.
    settings_.values.remove(groupKey);
    QVERIFY(QDir(out.path()).mkpath(QStringLiteral("alone")) && QDir(out.path()).mkpath(QStringLiteral("shared")));
    const QStringList alone = save(out.filePath(QStringLiteral("alone")));
    QVERIFY2(!alone.isEmpty(), qPrintable((told_ + failed).join(u'|')));
    for (const QString& f : alone) QCOMPARE(mode(f), 0600);
    const struct group* own = ::getgrgid(::getegid());
    QVERIFY(own);
    settings_.values[groupKey] = QStringLiteral(" %1 ").arg(QString::fromLocal8Bit(own->gr_name));
    const QStringList shared = save(out.filePath(QStringLiteral("shared")));
    QVERIFY2(!shared.isEmpty(), qPrintable((told_ + failed).join(u'|')));
    QCOMPARE(shared.size(), certificate ? 2 : 1);  // approved above: the DCC beside the PDF
    for (const QString& f : shared) {
      QCOMPARE(mode(f), 0640);
      QCOMPARE(groupOf(f), own->gr_gid);
    }
    settings_.values.remove(groupKey);

    // Read-only: the same files again, made read-only.
    for (const QString& f : shared) QVERIFY(QFile::setPermissions(f, QFileDevice::ReadOwner));
    QFile first(shared[0]);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray was = first.readAll();
    first.close();
    const QStringList again = save(out.filePath(QStringLiteral("shared")));
    if (certificate) {
      QVERIFY(again.isEmpty());
      QVERIFY2(told_.join(u'|').contains(QStringLiteral("read-only")), qPrintable(told_.join(u'|')));
      QVERIFY(first.open(QIODevice::ReadOnly));
      QCOMPARE(first.readAll(), was);
    } else {
      QCOMPARE(again, shared);  // the dialog asked
      QCOMPARE(mode(shared[0]), 0400);  // a replaced file keeps its mode
    }
  }

  // The window puts the buttons on its Record tab and answers through its
  // one message seam.
  void theWindowHasThem() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    auto* save =
        control<window::RecordTab>(w, "recordTab")->findChild<QPushButton*>(QStringLiteral("btnSaveCertificate"));
    QVERIFY(save &&
            control<window::RecordTab>(w, "recordTab")->findChild<QPushButton*>(QStringLiteral("btnPrintCertificate")));
    QCOMPARE(control<window::CertificateButtons>(w, "certificateButtons")->saveButton(), save);
    const qsizetype before = h.messages.size();
    save->click();  // the harness records no session
    QCOMPARE(h.messages.size(), before + 1);
    QCOMPARE(h.titles().last(), QStringLiteral("CALIBRATION CERTIFICATE"));
    QVERIFY(h.prompts().last().contains(QStringLiteral("not open")));

    // Export CSV… beside them, reached and pressed from the keyboard.
    auto* csv = control<window::RecordTab>(w, "recordTab")->findChild<QPushButton*>(QStringLiteral("btnExportCsv"));
    QVERIFY(csv);
    QCOMPARE(control<window::CertificateButtons>(w, "certificateButtons")->csvButton(), csv);
    QCOMPARE(csv->parentWidget(), control<window::RecordTab>(w, "recordTab"));
    QVERIFY(csv->focusPolicy() & Qt::TabFocus);
    QCOMPARE(control<QPushButton>(w, "btnPrintCertificate")->nextInFocusChain(), csv);
    control<QTabWidget>(w, "SSTab1")->setCurrentWidget(control<window::RecordTab>(w, "recordTab"));
    csv->setFocus();
    QTest::keyClick(csv, Qt::Key_Space);
    QCOMPARE(h.messages.size(), before + 2);
    QCOMPARE(h.titles().last(), QStringLiteral("CSV EXPORT"));
    QVERIFY(h.prompts().last().contains(QStringLiteral("not open")));
  }
};

QTEST_MAIN(TestCertificateButtons)
#include "tst_certificatebuttons.moc"
