// The Digital Calibration Certificate (DCC XML): every one the tests make is
// validated against the PTB's schema 3.3.0 by xmllint (a session with as
// found and as left, one with a restore, one that wrote nothing, one that
// replaces an earlier number); its numbers read back with QtCore's reader
// are the record's CSV's, point by point and stage by stage; a hand-broken
// copy is rejected, so the validator cannot be one that accepts anything;
// and from a real store: the PDF and the DCC side by side under the number,
// the DCC kept in the record, a reprint, a replacement and a draft (no DCC).

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "core/LookupTables.h"
#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/CsvExport.h"
#include "record/report/Dcc.h"
#include "record/report/DsiUnits.h"
#include "record/report/Exports.h"
#include "record/store/RecordChain.h"
#include "record/store/Recorder.h"
#include "record/store/RecordStore.h"
#include "support/DccSchema.h"
#include "support/JournalScript.h"
#include "support/SampleRecord.h"
#include "support/SqlPeek.h"

using namespace record::store;
Q_DECLARE_METATYPE(record::store::SessionRecord)
using namespace record::report;
using metrology::DecisionRule;

namespace {

// The sample as a lab signs it, with the reference in calibration, a
// verification of +20 % before the match (as found: X 5310 through the
// straight table, 106.2 against 101.0, +1.04 % FS: a conditional fail under
// the guarded rule) and one after it (as left: X 5120 through the table the
// match left, 101.0, error 0: a pass).
SessionRecord verifiedSession() {
  SessionRecord s = sample::signedSession();
  s.info.lab.country = QStringLiteral("GB");
  s.info.identity.meterDue = QDate(2027, 6, 1);
  s.info.identity.meterOverdue = false;
  QStringList left = sample::straightTable();
  left[0] = QStringLiteral("5120");
  left[5] = QStringLiteral("5050");
  s.operations.insert(s.operations.begin(), sample::verificationThrough(5310, sample::straightTable(), 1.0));
  s.operations.push_back(sample::verificationThrough(5120, left, 1.0));
  s.operations.back().start = QDateTime(QDate(2026, 12, 30), QTime(9, 40), Qt::UTC);
  return s;
}

// The same with a Restore between the match and the as-left verification,
// writing back X 5120 (read back), and a customer's name holding a control
// character that XML cannot carry.
SessionRecord restoredSession() {
  SessionRecord s = verifiedSession();
  OperationRecord restore;
  restore.kind = core::journal::Operation::Restore;
  restore.start = QDateTime(QDate(2026, 12, 30), QTime(9, 35), Qt::UTC);
  restore.outcome = core::journal::Outcome::Completed;
  restore.note = QStringLiteral("Snapshot of 2026-12-29 16:02");
  restore.commands.push_back({QStringLiteral("!SE 43 5120"), true, QStringLiteral("OK"), 43, QStringLiteral("5120")});
  restore.readBacks.push_back({{43, QStringLiteral("5120"), QStringLiteral("5120")}, 0});
  s.operations.insert(s.operations.end() - 1, restore);
  s.info.conditions.customer = QStringLiteral("Acme\u0007 Water Ltd");
  s.info.conditions.received = QDate(2026, 12, 28);
  s.info.conditions.contact = QStringLiteral("J. Smith, +44 1632 960123");
  s.info.conditions.deviations = QStringLiteral("Points verified at 25 % instead of 20 %.");
  s.info.conditions.mpeSource = MpeSource::Customer;
  return s;
}

// Nothing written: the rejected -20 % run and one verification, as found
// and as left at once.
SessionRecord unadjustedSession() {
  SessionRecord s = sample::signedSession();
  s.operations.erase(s.operations.begin() + 2);  // the accepted +20 %
  s.operations.push_back(sample::verificationThrough(5120, sample::straightTable(), 1.0));
  return s;
}

CertificateIssue issue(const QString& replaces = QString()) {
  CertificateIssue i = issueByThisProgram(QStringLiteral("SN4711-20261231-RIG_2-2"), QDate(2026, 12, 31));
  i.replaces = replaces;
  return i;
}

QByteArray pdfOf(const SessionRecord& s, const CertificateIssue& i) {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  return writeCertificatePdf(buffer, s, i, QPageSize(QPageSize::A4)) ? pdf : QByteArray();
}

// What a DCC states of each point, read back: its stage (the influence
// condition's name; "" for the adjustment), the point, each quantity's
// value and U by name, and the conformity word.
struct Stated {
  QString stage;
  QString point;
  QMap<QString, QString> values;
  QMap<QString, QString> uncertainties;
  QMap<QString, QString> probabilities;
  QString conformity;
};

std::vector<Stated> readBack(const QByteArray& xml, QString* replaced = nullptr, QByteArray* document = nullptr) {
  std::vector<Stated> out;
  QXmlStreamReader r(xml);
  QStringList path;
  QString stage;
  QString quantity;
  Stated* current = nullptr;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isEndElement()) {
      path.removeLast();
      continue;
    }
    if (!r.isStartElement()) continue;
    const QString name = r.name().toString();
    const QString parent = path.value(path.size() - 1);
    const QString grand = path.value(path.size() - 2);
    path << name;
    if (name == QLatin1String("measurementResult")) stage.clear();
    if (name == QLatin1String("result")) {
      out.push_back({stage, {}, {}, {}, {}, {}});
      current = &out.back();
    }
    if (name == QLatin1String("quantity")) quantity.clear();
    if (name == QLatin1String("content") && parent == QLatin1String("name")) {
      const QString text = r.readElementText();
      path.removeLast();
      if (grand == QLatin1String("influenceCondition")) stage = text;
      if (grand == QLatin1String("result") && current) current->point = text;
      if (grand == QLatin1String("quantity")) quantity = text;
      continue;
    }
    QString* into = nullptr;
    if (current && name == QLatin1String("value") && parent == QLatin1String("real") && grand == QLatin1String("quantity"))
      into = &current->values[quantity];
    if (current && name == QLatin1String("uncertainty")) into = &current->uncertainties[quantity];
    if (current && name == QLatin1String("coverageProbability")) into = &current->probabilities[quantity];
    if (current && name == QLatin1String("conformity")) into = &current->conformity;
    if (name == QLatin1String("replacedUniqueIdentifier") && replaced) into = replaced;
    if (name == QLatin1String("dataBase64") && document) {
      *document = QByteArray::fromBase64(r.readElementText().toLatin1());
      path.removeLast();
      continue;
    }
    if (into) {
      *into = r.readElementText();
      path.removeLast();
    }
  }
  if (r.hasError()) out.clear();
  return out;
}

const Stated* find(const std::vector<Stated>& all, const QString& stage, const QString& point) {
  for (const Stated& s : all)
    if (s.stage == stage && s.point == point) return &s;
  return nullptr;
}

// The CSV's lines as fields by column name (RFC 4180, as written).
std::vector<QMap<QString, QString>> csvLines(const QByteArray& csv) {
  std::vector<QMap<QString, QString>> out;
  QStringList header;
  for (const QByteArray& line : csv.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(line).chopped(line.endsWith('\r') ? 1 : 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (quoted && c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') field += c, ++i;
      else if (c == u'"') quoted = !quoted;
      else if (c == u',' && !quoted) fields << field, field.clear();
      else field += c;
    }
    fields << field;
    if (header.isEmpty()) {
      header = fields;
      continue;
    }
    QMap<QString, QString> m;
    for (qsizetype i = 0; i < header.size(); ++i) m[header[i]] = fields.value(i);
    out.push_back(m);
  }
  return out;
}

QString pointOf(const QString& percent) {
  return (percent.toInt() > 0 ? QStringLiteral("+%1 % point") : QStringLiteral("%1 % point")).arg(percent);
}

}  // namespace

class TestDcc : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  QString written(const QByteArray& xml, const QString& name) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size()) return QString();
    return path;
  }

 private slots:
  void everyDccValidates_data() {
    QTest::addColumn<SessionRecord>("session");
    QTest::addColumn<QString>("replaces");
    QTest::newRow("as found and as left") << verifiedSession() << QString();
    QTest::newRow("with a restore") << restoredSession() << QString();
    QTest::newRow("nothing written") << unadjustedSession() << QString();
    QTest::newRow("replacing a number") << verifiedSession() << QStringLiteral("SN4711-20261231-RIG_2-1");
    SessionRecord simple = verifiedSession();
    simple.info.lab.rule = DecisionRule::Simple;
    simple.info.conditions = {};  // no environment given, no customer
    QTest::newRow("simple acceptance, no conditions") << simple << QString();
  }
  void everyDccValidates() {
    QFETCH(SessionRecord, session);
    QFETCH(QString, replaces);
    QCOMPARE(whyNoDcc(session), std::nullopt);
    const CertificateIssue i = issue(replaces);
    const QByteArray pdf = pdfOf(session, i);
    QVERIFY(pdf.startsWith("%PDF"));
    const QByteArray xml = dccXml(session, i, pdf);
    const QString path = written(xml, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + ".xml");
    const QString errors = dccSchemaErrors(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    // It carries the PDF it was made with, and names the number it replaces.
    QString replaced;
    QByteArray document;
    QVERIFY(!readBack(xml, &replaced, &document).empty());
    QCOMPARE(document, pdf);
    QCOMPARE(replaced, replaces);
    QVERIFY(xml.contains("<dcc:uniqueIdentifier>SN4711-20261231-RIG_2-2</dcc:uniqueIdentifier>"));
    QVERIFY(xml.contains("<si:unit>\\litre\\per\\minute</si:unit>"));
    // The lab's country, where its settings give one; "ZZ" (none given) else.
    QVERIFY(xml.contains(session.info.lab.country.isEmpty()
                             ? QByteArray("<dcc:countryCodeISO3166_1>ZZ</dcc:countryCodeISO3166_1>")
                             : "<dcc:countryCodeISO3166_1>" + session.info.lab.country.toLatin1() + "</dcc:countryCodeISO3166_1>"));
    QVERIFY(!xml.contains('\a'));
    // What the certificate states of receipt, contact, deviations and whose
    // permissible error: the same facts, or that none was recorded.
    const SessionRecord& c = session;
    QCOMPARE(xml.contains("<dcc:receiptDate>2026-12-28</dcc:receiptDate>"), c.info.conditions.received.has_value());
    QVERIFY(xml.contains(c.info.conditions.contact.isEmpty() ? QByteArray("No contact recorded.")
                                                             : "Contact: " + c.info.conditions.contact.toUtf8()));
    QVERIFY(xml.contains(c.info.conditions.deviations.isEmpty() ? QByteArray("None recorded.")
                                                                : c.info.conditions.deviations.toUtf8()));
    QVERIFY(xml.contains("judged against is " + mpeSourceText(c.info.conditions.mpeSource).toUtf8()));
  }

  // The numbers of every point and stage are the CSV's, to the digit; the
  // conformity, U and its probability are stated with each error.
  void readsBackAsTheCsv_data() {
    QTest::addColumn<SessionRecord>("session");
    QTest::newRow("as found and as left") << verifiedSession();
    QTest::newRow("with a restore") << restoredSession();
    QTest::newRow("nothing written") << unadjustedSession();
  }
  void readsBackAsTheCsv() {
    QFETCH(SessionRecord, session);
    const std::vector<Stated> stated = readBack(dccXml(session, issue(), QByteArray("%PDF-1.4")));
    QVERIFY(!stated.empty());
    int verifications = 0;
    int points = 0;
    for (const QMap<QString, QString>& line : csvLines(sessionCsv(session, {}))) {
      const QString point = pointOf(line[QStringLiteral("point_percent")]);
      if (line[QStringLiteral("kind")] == QLatin1String("verification")) {
        ++verifications;
        const Stated* s = find(stated, line[QStringLiteral("stage")], point);
        QVERIFY2(s, qPrintable(line[QStringLiteral("stage")] + QLatin1Char(' ') + point));
        QCOMPARE(s->values[QStringLiteral("Reference flow, mean")], line[QStringLiteral("average_flow")]);
        QCOMPARE(s->values[QStringLiteral("Indicated flow, mean")], line[QStringLiteral("indicated_flow")]);
        QCOMPARE(s->values[QStringLiteral("Error, % of full scale")], line[QStringLiteral("error_pct_fs")]);
        QCOMPARE(s->values[QStringLiteral("Error, % of reading")], line[QStringLiteral("error_pct_reading")]);
        QCOMPARE(s->values[QStringLiteral("Permissible error, % of full scale")],
                 line[QStringLiteral("permissible_error_pct_fs")]);
        for (const QString& q : {QStringLiteral("Error, % of full scale"), QStringLiteral("Error"),
                                 QStringLiteral("Reference flow, mean")}) {
          QVERIFY2(!s->uncertainties[q].isEmpty(), qPrintable(q));
          QCOMPARE(s->probabilities[q], QStringLiteral("0.9545"));
        }
      }
      if (line[QStringLiteral("kind")] == QLatin1String("point") && !line[QStringLiteral("result")].isEmpty() &&
          line[QStringLiteral("n")] != QString()) {
        ++points;
        const Stated* s = find(stated, QString(), point);
        QVERIFY2(s, qPrintable(point));
        QCOMPARE(s->values[QStringLiteral("Reference flow, mean")], line[QStringLiteral("average_flow")]);
        QCOMPARE(s->values[QStringLiteral("Set-flow deviation, % of full scale")], line[QStringLiteral("error_pct_fs")]);
        QCOMPARE(s->values[QStringLiteral("X bits written")], line[QStringLiteral("x_bits_written")]);
        QCOMPARE(s->values[QStringLiteral("Y bits written")], line[QStringLiteral("y_bits_written")]);
      }
    }
    QVERIFY(verifications > 0);
    QVERIFY(points > 0);
    // Under the guarded rule: as found +1.04 % FS with U 0.102 % FS is a
    // conditional fail; as left, error 0, a pass.
    if (const Stated* found = find(stated, QStringLiteral("as found"), QStringLiteral("+20 % point"))) {
      QCOMPARE(found->conformity, QStringLiteral("conditionalFail"));
      QCOMPARE(found->uncertainties[QStringLiteral("Error, % of full scale")], QStringLiteral("0.11"));
      QCOMPARE(find(stated, QStringLiteral("as left"), QStringLiteral("+20 % point"))->conformity,
               QStringLiteral("pass"));
    }
  }

  // A hand-edited copy: a conformity word the schema does not know, a U
  // without its coverage probability. Both rejected; the original not.
  void aBrokenDccIsRejected_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("as made") << QByteArray() << QByteArray();
    QTest::newRow("conformity \"passed\"") << QByteArray("<dcc:conformity>pass<") << QByteArray("<dcc:conformity>passed<");
    QTest::newRow("no coverage probability") << QByteArray("<si:coverageProbability>0.9545</si:coverageProbability>")
                                             << QByteArray();
  }
  void aBrokenDccIsRejected() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QByteArray xml = dccXml(verifiedSession(), issue(), QByteArray("%PDF-1.4"));
    if (!from.isEmpty()) {
      const qsizetype at = xml.indexOf(from);
      QVERIFY(at >= 0);
      xml.replace(at, from.size(), to);
    }
    const QString errors = dccSchemaErrors(written(xml, QStringLiteral("edited.xml")));
    if (from.isEmpty())
      QVERIFY2(errors.isEmpty(), qPrintable(errors));
    else
      QVERIFY2(errors.contains(QStringLiteral("fails to validate")), qPrintable(errors));
  }

  // One D-SI spelling for every display unit the transmitter offers.
  void everyDisplayUnitHasADsiSpelling() {
    core::LookupTables tables;
    tables.fill();
    for (const QString& unit : tables.flowUnits) QVERIFY2(dsiUnit(unit).has_value(), qPrintable(unit));
    QCOMPARE(dsiUnit(QStringLiteral("ltr/min")), std::optional(QStringLiteral("\\litre\\per\\minute")));
    QCOMPARE(dsiUnit(QStringLiteral("m\u00b3/hour")), std::optional(QStringLiteral("\\metre\\tothe{3}\\per\\hour")));
    QCOMPARE(dsiUnit(QStringLiteral("Pa")), std::optional(QStringLiteral("\\pascal")));
    QCOMPARE(dsiUnit(QStringLiteral("furlongs")), std::nullopt);
  }

  // From a real store: Save Certificate…'s files, the DCC kept with its
  // number, a reprint, a replacement, and a draft that gets no DCC.
  void sideBySideFromTheRecord() {
    Recorder rec;
    QVERIFY(rec.beginSession(dir_.filePath(QStringLiteral("record.sqlite")), SessionInfo{}));
    Identity id;
    id.serial = QStringLiteral("SN9");
    id.technician = QStringLiteral("Ann Tech");
    id.meterSerial = QStringLiteral("M9-0042");
    id.meterDue = QDate::currentDate().addYears(1);
    rec.setIdentity(id);
    rec.setLab({QStringLiteral("Quernvale Flow Laboratory"), QStringLiteral("1 Weir Road"),
                QStringLiteral("FP-7"), QStringLiteral("C"), DecisionRule::Simple, false, QStringLiteral("GB")});
    rec.setReference({QStringLiteral("DKD-K-12345/2026"), QDate::currentDate().addMonths(-2), 0.5, 0, 2, std::nullopt});
    std::vector<int> table(20);
    for (int i = 0; i < 20; ++i) table[size_t(i)] = 1000 * (i + 1);
    journalscript::readSettings(rec, journalscript::snapshot(table), true);
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    const auto approve = [&] {
      const Approval a{Approval::Role::Approved, QStringLiteral("Bob Jones"), QStringLiteral("bob"),
                       QDateTime::currentDateTimeUtc().addSecs(5), defaultMeaning(Approval::Role::Approved)};
      QString why;
      return rec.addApproval(rec.session().info.uid, a, &why);
    };
    QVERIFY(approve());
    const QString folder = dir_.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder));
    const auto save = [&] {
      const auto session = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
      return session ? saveCertificateFiles(rec.finishedStore().certificates(), *session, folder,
                                            QPageSize(QPageSize::A4), QStringLiteral("rig"))
                     : ExportResult{};
    };
    const auto read = [](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    const ExportResult first = save();
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.pdfPath, QDir(folder).filePath(first.number + QStringLiteral(".pdf")));
    QCOMPARE(first.dccPath, QDir(folder).filePath(first.number + QStringLiteral(".xml")));
    QVERIFY(first.noDcc.isEmpty());
    const QString errors = dccSchemaErrors(first.dccPath);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const QByteArray xml = read(first.dccPath);
    QByteArray document;
    readBack(xml, nullptr, &document);
    QCOMPARE(document, read(first.pdfPath));  // the PDF beside it is the one inside
    QCOMPARE(rec.finishedStore().certificates().dcc(first.number), std::optional(xml));

    // Unchanged: a reprint under the same number; the record keeps the DCC
    // it was issued with.
    const ExportResult again = save();
    QVERIFY2(again.ok && again.reprint, qPrintable(again.error));
    QCOMPARE(again.number, first.number);
    QCOMPARE(rec.finishedStore().certificates().dcc(first.number), std::optional(xml));

    // Changed and approved again: a new number whose DCC names the one it
    // replaces.
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    QVERIFY(approve());
    const ExportResult replacing = save();
    QVERIFY2(replacing.ok && replacing.replaces == first.number, qPrintable(replacing.error));
    QVERIFY(dccSchemaErrors(replacing.dccPath).isEmpty());
    QString replaced;
    readBack(read(replacing.dccPath), &replaced);
    QCOMPARE(replaced, first.number);

    // Without the lab's address: a draft. Its PDF is saved and numbered; no
    // DCC, and the operator is told why; --export-dcc's path refuses it
    // before a number is issued.
    rec.setLab({QStringLiteral("Quernvale Flow Laboratory"), QString(), QStringLiteral("FP-7"), QStringLiteral("C"),
                DecisionRule::Simple, false, QStringLiteral("GB")});
    const ExportResult draft = save();
    QVERIFY2(draft.ok, qPrintable(draft.error));
    QVERIFY(QFile::exists(draft.pdfPath));
    QVERIFY(draft.dccPath.isEmpty() && !QFile::exists(QDir(folder).filePath(draft.number + QStringLiteral(".xml"))));
    QVERIFY2(draft.noDcc.contains(QStringLiteral("a draft")) &&
                 draft.noDcc.contains(QStringLiteral("the lab's settings lack the laboratory address")),
             qPrintable(draft.noDcc));
    QCOMPARE(rec.finishedStore().certificates().dcc(draft.number), std::optional(QByteArray()));
    const std::size_t issued = issuedCertificates(rec.finishedStore().certificates(), rec.session().info.uid).size();
    journalscript::matchRun(rec, journalscript::setupRow0(3), {199, 200, 201}, core::journal::MatchResult::Accepted);
    const auto session = rec.finishedStore().sessions().loadUid(rec.session().info.uid);
    QVERIFY(session);
    const QString refusedPath = dir_.filePath(QStringLiteral("refused.xml"));
    const ExportResult refused =
        saveDcc(rec.finishedStore().certificates(), *session, refusedPath, QPageSize(QPageSize::A4));
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(QStringLiteral("is a draft, and a draft has no DCC")), qPrintable(refused.error));
    QVERIFY(!QFile::exists(refusedPath));
    QCOMPARE(issuedCertificates(rec.finishedStore().certificates(), rec.session().info.uid).size(), issued);
    // The DCCs kept were linked into the record's chain with their numbers.
    const chain::ChainReport report = rec.finishedStore().chain().verify();
    QVERIFY2(report.chained && report.findings.empty() && report.error.isEmpty(),
             qPrintable(chain::describe(report, QStringLiteral("record")).join(QLatin1Char('\n')) + report.error));
  }
};

QTEST_MAIN(TestDcc)
#include "tst_dcc.moc"
