// The earlier sessions of the shown serial on the Calibration Record tab,
// each with the X bits its accepted runs wrote: sessions recorded on a real
// store, one after another, as on a rig over the years.

#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/JournalScript.h"
#include "window/record/HistoryXBits.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using namespace record::store;

namespace {

QDateTime at(int day) { return QDateTime(QDate(2026, 1, 1).addDays(day), QTime(9, 0), Qt::UTC); }

void setSerial(Recorder& rec, const QString& serial) {
  Identity id;
  id.serial = serial;
  rec.setIdentity(id);
}

// One earlier session: row 0 matched with `row0`, row 2 rejected.
void recordEarlier(const QString& path, int day, const QString& serial, core::journal::MatchResult row0) {
  Recorder rec;
  rec.setClock([day] { return at(day); });
  QVERIFY(rec.beginSession(path, SessionInfo{}));
  setSerial(rec, serial);
  journalscript::matchRun(rec, journalscript::setupRow0(2), {199, 201}, row0);
  auto row2 = journalscript::setupRow0(2);
  row2.row = 2;
  journalscript::matchRun(rec, row2, {650, 652}, core::journal::MatchResult::RejectedOutsideWindow);
}

}  // namespace

class TestHistoryXBits : public QObject {
  Q_OBJECT
 private slots:
  void showsEachEarlierSessionsXBits() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    recordEarlier(path, 0, QStringLiteral("S-9"), core::journal::MatchResult::Accepted);
    recordEarlier(path, 100, QStringLiteral("S-9"), core::journal::MatchResult::Aborted);
    recordEarlier(path, 150, QStringLiteral("OTHER"), core::journal::MatchResult::Accepted);

    Recorder rec;
    rec.setClock([] { return at(200); });
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    window::RecordTab tab(nullptr);
    new window::HistoryXBits(&tab);
    tab.setRecorder(&rec);
    setSerial(rec, QStringLiteral("S-9"));

    const QString dash = QStringLiteral("\u2013");
    const QString none = QStringList(10, dash).join(u' ');
    const struct {
      QString xBits;  // newest first
      QString firstTip;
    } expected[] = {
        {none, QStringLiteral("  20 %: X ") + dash},                // aborted: nothing written
        {QStringLiteral("10001 ") + QStringList(9, dash).join(u' '),  // row 0 written, row 2 rejected
         QStringLiteral("  20 %: X 10001")},
    };
    auto* lstHistory = control<QListWidget>(*tab.recordWindow(), "lstHistory");
    QCOMPARE(lstHistory->count(), 2);
    for (int i = 0; i < 2; ++i) {
      const QListWidgetItem* item = lstHistory->item(i);
      QVERIFY2(item->text().endsWith(QStringLiteral("   X: ") + expected[i].xBits), qPrintable(item->text()));
      QStringList tip = item->toolTip().split(u'\n');
      if (!lstHistory->toolTip().isEmpty()) QCOMPARE(tip.takeFirst(), lstHistory->toolTip());
      QCOMPARE(tip.size(), 11);
      QCOMPARE(tip[1], expected[i].firstTip);
      QCOMPARE(tip[10], QStringLiteral("-100 %: X ") + dash);
    }

    // Each refresh builds the list anew: the bits are added once, not again.
    tab.refresh();
    QCOMPARE(lstHistory->item(1)->text().count(QStringLiteral("X: ")), 1);
  }
};

QTEST_MAIN(TestHistoryXBits)
#include "tst_historyxbits.moc"
