// The Save Certificate… button on a real store, offscreen, its file dialog
// and message boxes answered through its hooks. (Print… ends in the
// platform's print dialog, which has no offscreen form; it draws with the
// same renderer as the PDF.)

#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/RecordStore.h"
#include "window/CertificateButtons.h"
#include "support/SampleRecord.h"

class TestCertificateButtons : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  record::RecordStore store_;
  QStringList told_;
  QString chosen_;  // what the file dialog answers

  int issued() {
    QSqlQuery q(QSqlDatabase::database(store_.connectionName()));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM certificates")) && q.next() ? q.value(0).toInt() : -1;
  }

  CertificateButtons::Hooks hooks(bool recording) {
    return {[this, recording]() { return recording ? &store_ : nullptr; },
            [this]() { return store_.loadUid(QStringLiteral("uid-now")); },
            [this](const QString& text, const QString&) { told_ << text; },
            [this](const QString&) { return chosen_; }, [](QPrinter&) { return false; }};
  }

 private slots:
  void initTestCase() {
    QVERIFY(store_.open(dir_.filePath(QStringLiteral("record.sqlite"))).usable());
    QVERIFY(sample::writeSession(store_, QStringLiteral("uid-now"), QStringLiteral("SN4711"),
                                 QDateTime(QDate(2026, 12, 30), QTime(9, 0), Qt::UTC), 5120));
  }
  void init() { told_.clear(); }

  void savesTheShownSession() {
    QWidget tab;
    CertificateButtons buttons(&tab, hooks(true));
    QCOMPARE(buttons.saveButton()->text(), QStringLiteral("Save Certificate\u2026"));
    chosen_ = dir_.filePath(QStringLiteral("cert.pdf"));
    buttons.saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("Certificate SN4711-")) && told_[0].contains(chosen_),
             qPrintable(told_[0]));
    const QString number = told_[0].section(QLatin1Char(' '), 1, 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {chosen_, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(number));
  }

  // Cancelled, unwritable, not recording: told why, and no number used up.
  void savesNothingItCannot() {
    QWidget tab;
    const int before = issued();
    CertificateButtons buttons(&tab, hooks(true));
    chosen_.clear();
    buttons.saveButton()->click();
    QVERIFY(told_.isEmpty());
    buttons.printButton()->click();  // print dialog cancelled
    QVERIFY(told_.isEmpty());
    chosen_ = dir_.filePath(QStringLiteral("no/such/folder/cert.pdf"));
    buttons.saveButton()->click();
    QCOMPARE(told_.size(), 1);
    QVERIFY2(told_[0].startsWith(QStringLiteral("The certificate was not saved: cannot write")), qPrintable(told_[0]));
    CertificateButtons notRecording(&tab, hooks(false));
    notRecording.saveButton()->click();
    QCOMPARE(told_.size(), 2);
    QVERIFY(told_[1].contains(QStringLiteral("not open")));
    QCOMPARE(issued(), before);
  }
};

QTEST_MAIN(TestCertificateButtons)
#include "tst_certificatebuttons.moc"
