// A store made by version 1 of the schema (fixtures/record-v1.sqlite: one
// finished session with a read and an accepted run, one that died during a
// run) opened by this program: upgraded in place step by step to the
// current version, nothing lost, and what the later versions add takes rows.

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Recorder.h"
#include "record/store/Schema.h"
#include "support/SqlPeek.h"

using namespace record::store;

namespace {

QString fixtureCopy(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("record.sqlite"));
  QFile::copy(QStringLiteral(VKR_RECORD_FIXTURES "/record-v1.sqlite"), path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

QByteArray digest(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

class TestRecordUpgrade : public QObject {
  Q_OBJECT
 private slots:
  void versionOneToCurrent() {
    QTemporaryDir dir;
    const QString path = fixtureCopy(dir);
    Recorder rec;
    QStringList told;
    rec.setNotifier([&](const QString& t, const QString&) { told << t; });
    QVERIFY(rec.beginSession(path, SessionInfo{}));
    QCOMPARE(rec.finishedStore().schemaVersion(), schema::kCurrentVersion);
    QCOMPARE(rec.finishedStore().schemaVersion(), 15);

    const auto h = rec.finishedStore().sessions().history(QStringLiteral("7K4-0042"));
    QCOMPARE(h.size(), std::size_t(2));
    // The session that died is interrupted now; its run has no end.
    QVERIFY(h[0].interrupted && !h[0].end);
    const auto dead = rec.finishedStore().sessions().load(h[0].id);
    QCOMPARE(dead->operations.size(), std::size_t(1));
    QVERIFY(!dead->operations[0].outcome);
    QVERIFY(!dead->operations[0].match->end);
    QCOMPARE(dead->operations[0].match->readings.size(), std::size_t(1));

    const auto done = rec.finishedStore().sessions().load(h[1].id);
    QVERIFY(!h[1].interrupted && done->info.end);
    QCOMPARE(done->info.identity.tag, QStringLiteral("FT-101"));
    QCOMPARE(done->info.identity.meterDue, std::optional(QDate(2027, 1, 1)));
    QCOMPARE(done->asFound->value(comms::tx::LinearTable::registerAt(4)),
             std::optional<QString>(QStringLiteral("5000")));
    const MatchRun& run = *done->operations[1].match;
    QCOMPARE(run.readings.size(), std::size_t(3));
    QCOMPARE(run.readings[2].flow, 201.5);
    QCOMPARE(run.end->result, core::journal::MatchResult::Accepted);
    QCOMPARE(run.stats->max, 201.5);

    // What version 2 adds is there and takes rows.
    TrafficChunk c{rec.session().info.uid, 1,     QStringLiteral("7K4"),          true,
                   QByteArray("!M\r"),     12345, QDateTime::currentDateTimeUtc()};
    QVERIFY2(rec.finishedStore().traffic().add(c), qPrintable(rec.finishedStore().lastError()));
    const SqlPeek peek(rec.finishedStore().path());
    QSqlQuery q(peek.db());
    QVERIFY(q.exec(QStringLiteral("SELECT data FROM traffic")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("214d0d"));
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM certificates")) && q.next());
    // What version 3 adds: the old sessions have an empty context, the
    // simple rule and no signature, and take one.
    QCOMPARE(done->info.conditions, Conditions{});
    QCOMPARE(done->info.reference, ReferenceData{});
    QCOMPARE(done->info.lab.rule, metrology::DecisionRule::Simple);
    QVERIFY(done->approvals.empty());
    QVERIFY2(rec.finishedStore().approvals().add(done->info.uid, Approval{Approval::Role::Approved,
                                                                          QStringLiteral("Bob"),
                                                                          QStringLiteral("bob"),
                                                                          QDateTime::currentDateTimeUtc(),
                                                                          QStringLiteral("Released"),
                                                                          {}}),
             qPrintable(rec.finishedStore().lastError()));
    QCOMPARE(rec.finishedStore().sessions().load(h[1].id)->approvals.size(), std::size_t(1));
    // The old rows are all still unsent.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM readings WHERE sent_revision < revision")) && q.next());
    QCOMPARE(q.value(0).toInt(), 4);

    // What version 5 adds: an operation's note, a certificate's content and
    // the number it replaces, empty on the old rows.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM operations WHERE note = ''")) && q.next());
    QVERIFY(q.value(0).toInt() > 0);
    QVERIFY(q.exec(QStringLiteral("SELECT content, replaces FROM certificates")));
    QCOMPARE(done->operations[0].note, QString());

    // What version 4 adds: a verification with its table and every
    // reading pair, read back as written.
    core::journal::VerificationSetup v;
    v.point = {2, 60, 891, 909, 2, QStringLiteral("1.0 %"), 1500, QStringLiteral("ltr/min"), false};
    v.permissibleError = QStringLiteral("0.5 %");
    v.mpe = 0.5;
    for (int i = 0; i < 20; ++i) v.table[size_t(i)] = QString::number(5000 * (i % 5 + 1));
    v.table[7] = QStringLiteral("15120");  // Y of +60 %: the table bends there
    v.tableRead = true;
    rec.operationStarted(core::journal::Operation::Verify);
    rec.verificationStarted(v);
    const QDateTime t = QDateTime::fromString(QStringLiteral("2026-12-31T10:00:00.000Z"), Qt::ISODateWithMs);
    rec.readingTaken({1, t, QStringLiteral("  900.00"), 900, 15000, 15000, QStringLiteral("XBITS READING: 15000")});
    rec.readingTaken({2, t.addSecs(1), QStringLiteral("  903.00"), 903, 15050, 15000, QStringLiteral("XBITS READING: 15000")});
    rec.verificationEnded(core::journal::VerificationEnd::Completed);
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    const auto again = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QVERIFY(again);
    const VerificationRun& back = *again->operations.back().verification;
    QCOMPARE(back.setup.point.row, 2);
    QCOMPARE(back.setup.permissibleError, QStringLiteral("0.5 %"));
    QCOMPARE(back.setup.table, v.table);
    QVERIFY(back.setup.tableRead);
    QCOMPARE(back.readings.size(), std::size_t(2));
    QCOMPARE(back.readings[1].reading.meterField, QStringLiteral("  903.00"));
    // X 15000 is the +60 % point, whose Y the table holds as 15120.
    QCOMPARE(*back.readings[1].indicated, 15120.0 / 25000 * 1500);
    QVERIFY(back.result);
    QCOMPARE(back.result->referenceMean, 901.5);
    QVERIFY(qAbs(back.result->errorFs - 100.0 * (907.2 - 901.5) / 1500) < 1e-12);
    QVERIFY(back.result->pass);  // 0.38 % FS is within 0.5 %
    QVERIFY(q.exec(QStringLiteral("SELECT result, taken, pass, indicated_mean FROM verification_runs")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("completed"));
    QCOMPARE(q.value(1).toInt(), 2);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toDouble(), 907.2);

    // What version 6 adds: the old readings have no reply times; new ones
    // keep both, a match's and a verification's alike.
    QVERIFY(!run.readings[2].meterReplyMs && !run.readings[2].transmitterReplyMs);
    QVERIFY(!back.readings[1].reading.meterReplyMs);
    rec.operationStarted(core::journal::Operation::Verify);
    rec.verificationStarted(v);
    core::journal::Reading timed{1, t, QStringLiteral("  900.00"), 900, 15000, 15000, QStringLiteral("XBITS READING: 15000")};
    timed.meterReplyMs = 31.25;
    timed.transmitterReplyMs = 118.5;
    rec.readingTaken(timed);
    rec.verificationEnded(core::journal::VerificationEnd::Completed);
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    core::journal::MatchSetup point{0, 20, 290, 310, 1, QStringLiteral("1.0 %"), 1500, QStringLiteral("ltr/min"), false};
    rec.operationStarted(core::journal::Operation::PointMatch);
    rec.matchStarted(point);
    rec.readingTaken(timed);
    rec.matchEnded({core::journal::MatchResult::Failed, {}, {}, {}});
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    const auto timedBack = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    const auto& ops = timedBack->operations;
    const core::journal::Reading& verified = ops[ops.size() - 2].verification->readings[0].reading;
    QCOMPARE(verified.meterReplyMs, std::optional(31.25));
    QCOMPARE(verified.transmitterReplyMs, std::optional(118.5));
    const RecordedReading& matched = ops.back().match->readings[0];
    QCOMPARE(matched.meterReplyMs, std::optional(31.25));
    QCOMPARE(matched.transmitterReplyMs, std::optional(118.5));

    // What version 7 adds: the settling readings of a run, apart from its
    // counted ones; the old runs have none.
    QVERIFY(run.settling.empty());
    rec.operationStarted(core::journal::Operation::PointMatch);
    rec.matchStarted(point);
    rec.settlingReading({1, 0.0, QStringLiteral("  150.00"), 150});
    rec.settlingReading({2, 0.25, QStringLiteral("  290.50"), 290.5});
    rec.readingTaken(timed);
    rec.matchEnded({core::journal::MatchResult::Failed, {}, {}, {}});
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    const auto settledBack = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    const MatchRun& settled = *settledBack->operations.back().match;
    QCOMPARE(settled.readings.size(), std::size_t(1));
    QCOMPARE(settled.settling.size(), std::size_t(2));
    QCOMPARE(settled.settling[1].seconds, 0.25);
    QCOMPARE(settled.settling[1].meterField, QStringLiteral("  290.50"));
    QCOMPARE(settled.settling[1].flow, 290.5);
    QVERIFY(settledBack->operations[settledBack->operations.size() - 2].match->settling.empty());

    // What version 9 adds: a certificate's DCC kept with its number; none
    // until one is kept.
    const QString number = QStringLiteral("7K4_0042-20261231-RIG-1");
    QVERIFY(rec.finishedStore().certificates().add(number, rec.session().info.uid, QDateTime::currentDateTimeUtc()));
    QCOMPARE(rec.finishedStore().certificates().dcc(number), std::optional(QByteArray()));
    QVERIFY(rec.finishedStore().certificates().setDcc(number, QByteArray("<dcc:digitalCalibrationCertificate/>")));
    QCOMPARE(rec.finishedStore().certificates().dcc(number),
             std::optional(QByteArray("<dcc:digitalCalibrationCertificate/>")));
    QVERIFY(!rec.finishedStore().certificates().setDcc(QStringLiteral("no such number"), QByteArray("<x/>")));

    // What version 12 adds: the details of the conditions, as they last
    // stood; a session without them has the lab's permissible error.
    QCOMPARE(rec.session().info.conditions.mpeSource, MpeSource::Lab);
    Conditions details = rec.session().info.conditions;
    details.received = QDate(2026, 12, 28);
    details.contact = QStringLiteral("J. Smith");
    details.deviations = QStringLiteral("one point at 45 % for want of flow");
    details.mpeSource = MpeSource::Customer;
    rec.setConditions(details);
    details.contact = QStringLiteral("J. Smith, ext. 12");
    rec.setConditions(details);
    QCOMPARE(rec.finishedStore().sessions().loadUid(rec.session().info.uid)->info.conditions, details);

    // What version 10 adds: the target U of a run; the old runs have none.
    QVERIFY(!run.setup.targetUFs && !settled.setup.targetUFs);
    core::journal::MatchSetup targeted = point;
    targeted.targetUFs = 0.05;
    rec.operationStarted(core::journal::Operation::PointMatch);
    rec.matchStarted(targeted);
    rec.readingTaken(timed);
    rec.matchEnded({core::journal::MatchResult::Failed, {}, {}, {}});
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    QCOMPARE(rec.finishedStore().sessions().loadUid(rec.session().info.uid)->operations.back().match->setup.targetUFs,
             std::optional(0.05));
    QVERIFY(told.isEmpty());
  }

  // A store of a later version is left as it is: nothing written.
  void newerVersionUntouched() {
    QTemporaryDir dir;
    const QString path = fixtureCopy(dir);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bump"));
      db.setDatabaseName(path);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("UPDATE schema_info SET version = 99")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bump"));
    const QByteArray before = digest(path);
    Recorder rec;
    QStringList told;
    rec.setNotifier([&](const QString& t, const QString&) { told << t; });
    QVERIFY(!rec.beginSession(path, SessionInfo{}));
    rec.operationStarted(core::journal::Operation::Zero);
    rec.operationEnded(core::journal::Outcome::Completed, QString());
    rec.endSession();
    QTRY_COMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("newer version")), qPrintable(told[0]));
    QCOMPARE(digest(path), before);
  }
};

QTEST_GUILESS_MAIN(TestRecordUpgrade)
#include "tst_recordupgrade.moc"
