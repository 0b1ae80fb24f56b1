// What the session left in the transmitter, end to end on the simulator:
// a full read, the +20 % point matched (written and read back), then the
// table restored to what was found. The Record tab, the certificate's text,
// the CSV and the history of a later session all give what the rig's
// transmitter holds; the restore is on the certificate, and the point it
// took away is not reported as left.

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "link/RegisterTable.h"
#include "record/report/CsvExport.h"
#include "record/report/Exports.h"
#include "record/report/Holdings.h"
#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/MemorySettingsStore.h"
#include "support/PdfText.h"
#include "support/SimStation.h"
#include "window/dialogs/RestoreDialog.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using comms::tx::LinearTable;

namespace {

// The CSV's lines of one kind, as header -> field.
QList<QMap<QString, QString>> csvLines(const QByteArray& csv, const QString& kind) {
  const QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QStringList header = lines.value(0).split(QLatin1Char(','));
  QList<QMap<QString, QString>> out;
  for (const QString& l : lines) {
    const QStringList fields = l.split(QLatin1Char(','));  // the fields below hold no comma
    if (fields.value(0) != kind) continue;
    QMap<QString, QString> m;
    for (int i = 0; i < header.size(); ++i) m[header[i]] = fields.value(i);
    out << m;
  }
  return out;
}

// "Positive X (43..47) a b c d e" of the certificate's table after `after`.
QString tableRow(const QString& text, const QString& after, const QString& name, int first) {
  const QString from = text.section(after, 1);
  QString row = QStringLiteral("%1 (%2..%3)").arg(name).arg(first).arg(first + 4);
  const qsizetype at = from.indexOf(row);
  return at < 0 ? QString() : from.mid(at).section(QLatin1Char(' '), 0, 7);
}

}  // namespace

class TestAsLeftE2E : public QObject {
  Q_OBJECT
 private slots:
  void everyViewGivesWhatTheTransmitterHolds() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.sqlite"));
    record::store::Recorder recorder;
    QVERIFY(recorder.beginSession(path, {}));
    record::store::Identity id;
    id.serial = QStringLiteral("7K4-0077");
    SimStationOptions options;
    options.recorder = &recorder;
    SimStation s(options);
    QVERIFY2(s.started, qPrintable(s.error));
    recorder.setIdentity(id);
    QVERIFY(s.prepare());
    const QMap<int, QString> found = s.sim.registers();

    // +20 %: written, saved, committed and read back.
    s.run(Op::Match);
    QVERIFY(s.sim.registers().value(43) != found.value(43));
    {
      const record::report::Holdings held = record::report::transmitterHolds(recorder.session());
      for (int reg : {43, 48, 53, 58}) {
        QCOMPARE(held.value(reg).value_or(QString()), s.sim.registers().value(reg));
        QVERIFY(!held.unconfirmed(reg));
      }
    }

    // Restore the table as found.
    s.w->setDialogSeam([&](QDialog& d) {
      auto& dialog = static_cast<window::RestoreDialog&>(d);
      // Only the choosing dialog has the list.
      if (const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lstSnapshots")))
        for (int i = 0; i < list->count(); ++i)
          if (list->item(i)->text().startsWith(QStringLiteral("As found, this session"))) dialog.choose(i);
      return true;
    });
    control<QPushButton>(*s.w, "btnRestore")->click();
    QCOMPARE(s.messages.last().title, QStringLiteral("RESTORED"));
    const QMap<int, QString> rig = s.sim.registers();
    QCOMPARE(rig.value(43), found.value(43));

    const std::optional<record::store::SessionRecord> session =
        recorder.finishedStore().sessions().loadUid(recorder.session().info.uid);
    QVERIFY(session);
    // What the record says it holds, from memory and from the file alike.
    for (const record::store::SessionRecord* rec : {&recorder.session(), &*session}) {
      const record::report::Holdings held = record::report::transmitterHolds(*rec);
      for (int i = 0; i < LinearTable::kSize; ++i)
        QCOMPARE(held.value(LinearTable::registerAt(i)).value_or(QString()), rig.value(LinearTable::registerAt(i)));
    }

    // The Record tab.
    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.showSession(*session, {});
    const window::RecordWindow& window = *tab.openRecordWindow();
    auto* tblWindowPoints = control<QTableWidget>(window, "tblWindowPoints");
    QCOMPARE(tblWindowPoints->item(0, window::RecordWindow::LeftX)->text(), rig.value(43));
    QCOMPARE(tblWindowPoints->item(0, window::RecordWindow::LeftY)->text(), rig.value(48));

    // The certificate: the as-left table is the rig's, the restore is
    // stated, the +20 % point is not what was left.
    const QString pdf = dir.filePath(QStringLiteral("certificate.pdf"));
    const record::report::ExportResult saved = record::report::saveCertificate(recorder.finishedStore().certificates(),
                                                                               *session, pdf, QPageSize(QPageSize::A4));
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const QString text = pdfText(pdf);
    const QString tables = text.section(QStringLiteral("Linearisation table"), 1);
    const char* names[4] = {"Positive X", "Positive Y", "Negative X", "Negative Y"};
    for (int r = 0; r < 4; ++r) {
      QStringList values;
      for (int k = 0; k < 5; ++k) values << rig.value(43 + 5 * r + k);
      const QString expected =
          QStringLiteral("%1 (%2..%3) ").arg(QLatin1String(names[r])).arg(43 + 5 * r).arg(47 + 5 * r) +
          values.join(QLatin1Char(' '));
      QCOMPARE(tableRow(tables, QStringLiteral("As left"), QLatin1String(names[r]), 43 + 5 * r), expected);
    }
    QVERIFY2(text.contains(QStringLiteral("Restores")) && text.contains(QStringLiteral("As found, this session")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("43 = %1 (held)").arg(found.value(43))), qPrintable(text));
    // The +20 % row of the results: accepted, then replaced; no PASS.
    const QString row =
        pdfText(pdf, true).section(QStringLiteral("Results at each point"), 1).section(QStringLiteral("+40 %"), 0, 0);
    // The cell's lines come interleaved with its neighbours' where the
    // layout wraps them.
    QVERIFY2(row.contains(QStringLiteral("replaced")) && row.contains(QStringLiteral("by the restore")) &&
                 row.contains(QStringLiteral("UTC")),
             qPrintable(row));
    QVERIFY2(!row.contains(QStringLiteral("PASS")), qPrintable(row));

    // The CSV.
    const QByteArray csv = record::report::sessionCsv(*session, {});
    const auto points = csvLines(csv, QStringLiteral("point"));
    QCOMPARE(points.size(), 10);
    QCOMPARE(points[0]["x_bits_left"], rig.value(43));
    QCOMPARE(points[0]["y_bits_left"], rig.value(48));
    QCOMPARE(points[0]["result"], QStringLiteral("replaced"));
    const auto runs = csvLines(csv, QStringLiteral("run"));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0]["result"], QStringLiteral("PASS"));  // the run itself passed

    // The history: a later session of the serial finds nothing that this
    // one's match left.
    recorder.endSession();
    QVERIFY(recorder.beginSession(path, {}));
    recorder.setIdentity(id);
    const std::vector<record::report::HistoryEntry> history =
        record::report::earlierSessions(recorder.finishedStore().sessions(), recorder.session());
    QCOMPARE(history.size(), std::size_t(1));
    QVERIFY(!history[0].xBits[0]);
  }
};

QTEST_MAIN(TestAsLeftE2E)
#include "tst_asleft_e2e.moc"
