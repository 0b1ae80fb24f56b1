// Certificate numbers from a real store file: never the same twice, on one
// rig, on two rigs sharing the file, and past a number taken meanwhile.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/CertificateNumbers.h"
#include "record/RecordStore.h"

class TestCertificateNumbers : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  const QDate day_{2026, 12, 31};

  bool openWithSession(record::RecordStore& store) {
    if (!store.open(dir_.filePath(QStringLiteral("record.sqlite"))).usable()) return false;
    record::SessionInfo info;
    info.uid = QStringLiteral("uid-1");
    info.start = QDateTime(day_, QTime(8, 0), Qt::UTC);
    return store.beginSession(info) || store.loadUid(info.uid).has_value();
  }

 private slots:
  void prefix_data() {
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << "SN4711"
                           << "rig2"
                           << "SN4711-20261231-RIG2-";
    QTest::newRow("domain dropped") << "SN4711"
                                    << "rig-2.lab.example"
                                    << "SN4711-20261231-RIG_2-";
    QTest::newRow("odd characters") << " A/B 7 "
                                    << "r"
                                    << "A_B_7-20261231-R-";
    QTest::newRow("no serial, no host") << ""
                                        << ""
                                        << "NOSERIAL-20261231-RIG-";
  }
  void prefix() {
    QFETCH(QString, serial);
    QFETCH(QString, host);
    QFETCH(QString, prefix);
    QCOMPARE(record::certificatePrefix(serial, day_, host), prefix);
  }

  void neverTheSameTwice() {
    record::RecordStore rigA, rigB;
    QVERIFY(openWithSession(rigA));
    QVERIFY(openWithSession(rigB));  // a second rig on the same database
    auto issue = [&](record::RecordStore& s, const QString& host) {
      QString error;
      const auto n =
          record::issueCertificateNumber(s, QStringLiteral("uid-1"), QStringLiteral("SN4711"), day_, host, &error);
      return n ? *n : QStringLiteral("<failed: %1>").arg(error);
    };
    QCOMPARE(issue(rigA, QStringLiteral("rigA")), QStringLiteral("SN4711-20261231-RIGA-1"));
    QCOMPARE(issue(rigA, QStringLiteral("rigA")), QStringLiteral("SN4711-20261231-RIGA-2"));
    QCOMPARE(issue(rigB, QStringLiteral("rigB")), QStringLiteral("SN4711-20261231-RIGB-1"));
    // A number taken out of turn (by another rig between count and insert):
    // the next free one is given.
    QSqlQuery q(QSqlDatabase::database(rigB.connectionName()));
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO certificates (number, session_uid, issued_utc) "
                              "VALUES ('SN4711-20261231-RIGB-2', 'uid-1', '2026-12-31T09:00:00.000Z')")));
    QVERIFY(q.exec(QStringLiteral("DELETE FROM certificates WHERE number = 'SN4711-20261231-RIGB-1'")));
    QCOMPARE(issue(rigB, QStringLiteral("rigB")), QStringLiteral("SN4711-20261231-RIGB-3"));

    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT number) FROM certificates")) && q.next());
    QCOMPARE(q.value(0).toInt(), 4);
    QCOMPARE(q.value(1).toInt(), 4);
  }
};

QTEST_MAIN(TestCertificateNumbers)
#include "tst_certificatenumbers.moc"
