// The impact window: the fields read, the table filled with each verified
// point as recorded and as corrected, the changed decisions marked, a field
// that is no date or number said plainly, and the report saved.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "support/Controls.h"
#include "support/SampleRecord.h"
#include "window/dialogs/ImpactWindow.h"

using namespace record;

// Drives one window through a refused entry, a valid one and a save, in that order, because each
// stage checks state the previous one left. Two sessions differ in their reference meter, and only
// the one made with the meter asked about may reach the table and the saved CSV. A counter in the
// session source shows when the window fetches records.
class TestImpactWindow : public QObject {
  Q_OBJECT
 private slots:
  void showsAndSaves() {
    std::vector<report::ImpactSession> sessions(2);
    // n = 0 gives CERT-1 with meter 9M2-0815, n = 1 gives CERT-2 with 9M2-0999; the recorded
    // points use the same figures, so a row for CERT-2 would mean the meter was ignored.
    for (int n = 0; n < 2; ++n) {
      store::SessionInfo& i = sessions[n].record.info;
      i.id = n + 1;
      i.uid = QStringLiteral("uid-%1").arg(n + 1);
      i.start = QDateTime(QDate(2026, 7, 1 + n), QTime(9, 0), Qt::UTC);
      i.identity.serial = QStringLiteral("SN-%1").arg(n + 1);
      i.identity.meterSerial = n == 0 ? QStringLiteral("9M2-0815") : QStringLiteral("9M2-0999");
      sessions[n].record.operations = {sample::verifiedPoint(0, i.start, 100, 101, 0.25)};
      sessions[n].certificates = {QStringLiteral("CERT-%1").arg(n + 1)};
    }
    int asked = 0;
    // The callback holds `asked` and `sessions` by reference, so both are declared before the
    // window and outlive it.
    window::ImpactWindow w([&] {
      ++asked;
      return sessions;
    });
    w.show();
    w.setMeter(QStringLiteral("9M2-0815"), QDate(2026, 1, 1));
    auto* txtImpactOffset = control<QLineEdit>(w, "txtImpactOffset");
    // A decimal comma is refused before the source is called: `asked` stays 0 and there is nothing
    // to save.
    txtImpactOffset->setText(QStringLiteral("0,5"));
    QVERIFY(!w.showImpact());
    auto* lblImpact = control<QLabel>(w, "lblImpact");
    QVERIFY2(lblImpact->text().contains(QLatin1String("not a number")), qPrintable(lblImpact->text()));
    QCOMPARE(asked, 0);
    auto* btnImpactSave = control<QPushButton>(w, "btnImpactSave");
    QVERIFY(!btnImpactSave->isEnabled());

    txtImpactOffset->setText(QStringLiteral("-0.5"));
    control<QPushButton>(w, "btnImpactShow")->click();
    QCOMPARE(asked, 1);
    auto* tblImpact = control<QTableWidget>(w, "tblImpact");
    QCOMPARE(tblImpact->rowCount(), 1);
    QCOMPARE(tblImpact->item(0, window::ImpactWindow::Certificates)->text(), QStringLiteral("CERT-1"));
    const QTableWidgetItem* d = tblImpact->item(0, window::ImpactWindow::Decision);
    QVERIFY2(d->text() == QStringLiteral("PASS \u2192 FAIL  CHANGED") && d->font().bold(), qPrintable(d->text()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impact.csv"));
    w.setChoosePath([&](QWidget*) { return path; });
    QVERIFY(btnImpactSave->isEnabled());
    btnImpactSave->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    // Trimming drops the final line break, so the check lands on the last field of the last row.
    QVERIFY2(csv.contains(QLatin1String("CERT-1")) && csv.trimmed().endsWith(QLatin1String(",yes")), qPrintable(csv));
    QVERIFY(!csv.contains(QLatin1String("CERT-2")));
  }
};

QTEST_MAIN(TestImpactWindow)
#include "tst_impactwindow.moc"
