// What the certificate states beside the measurements, read back from the
// PDF with pdftotext: the lab, the customer and conditions, the method, the
// reference's traceability, U and k per point with the standard sentence,
// the decision rule, the signatures, the closing words and the budget
// annex; and a draft, marked so, naming what it lacks and giving no U.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/CertificateStatements.h"
#include "record/report/VerificationBudget.h"
#include "record/store/Verification.h"
#include "support/PdfText.h"
#include "support/SampleRecord.h"

using namespace record::store;
using namespace record::report;
using metrology::DecisionRule;

class TestCertificateStatements : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  QString certificate(const SessionRecord& s, const QString& name) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (!writeCertificatePdf(file, s, issueByThisProgram(QStringLiteral("SN4711-20261231-1"), QDate(2026, 12, 31)),
                             QPageSize(QPageSize::A4)))
      return {};
    file.close();
    return pdfText(path);
  }

 private slots:
  // The sample's +20 % point: readings 100.5, 101.0, 101.5 ltr/min at X
  // 5110, 5120, 5130 (full scale 500); the reference 0.5 % of reading, k = 2.
  //   reference 0.505 / 2 = 0.2525; resolution 0.005 / sqrt3 = 0.00289;
  //   one X bit 101 / 5120 = 0.01973, / sqrt3 = 0.01139;
  //   pairs +0.3027, 0, -0.3027: s = 0.3027, / sqrt3 = 0.1748, nu = 2;
  //   u_c = sqrt(0.06376 + 0.0000083 + 0.0001297 + 0.03054) = 0.3073;
  //   nu_eff = 2 (0.09444 / 0.03054)^2 = 19.1 -> 19, k = t(19) = 2.14;
  //   U = 2.14 x 0.3073 = 0.658 -> 0.66 ltr/min (rounded up), 0.1316 % FS -> 0.14.
  void approvedCertificateStatesEverything() {
    SessionRecord signedOff = sample::signedSession();
    signedOff.info.conditions.received = QDate(2026, 12, 28);
    signedOff.info.conditions.contact = QStringLiteral("J. Smith, +44 1234 567890");
    signedOff.info.conditions.mpeSource = MpeSource::Customer;
    const QString t = certificate(signedOff, QStringLiteral("approved.pdf"));
    const QStringList expected = {
        "Quernvale Flow Laboratory", "1 Weir Road", "Quernvale QV1 2AB",
        "Customer Acme Water Ltd", "housing dented", "Customer's contact J. Smith, +44 1234 567890",
        "Date of receipt of the item 2026-12-28", "Deviations from the method none recorded",
        "The permissible error is the customer's requirement.", "FP-7 Flow transmitter calibration, revision C",
        "21.5 °C", "101.3 kPa", "45 %",
        "DKD-K-12345/2026", "2026-06-01", "0.5 % of reading + 0 ltr/min", "k = 2",
        "0.66", "0.14", "2.14",
        "The reported expanded uncertainty of the +20 % point as matched is the standard uncertainty multiplied by "
        "the coverage factor k = 2.14, which for a t-distribution with νeff = 19 effective degrees of freedom "
        "corresponds to a coverage probability of approximately 95 %",
        "Each U is stated with its own coverage factor k",
        "guarded acceptance after ILAC-G8:2019", "none: the point was matched, not verified",
        "Approved Bob Jones 2026-12-30 11:10", "I authorise the release of this certificate.", "Reviewed", "Cy Review",
        "Authenticated as", "bob_lab", "not authenticated",
        "The results relate only to the item calibrated.", "End of certificate",
        "Annex: uncertainty budgets", "Repeatability of the pairs", "Type A", "rectangular", "normal",
        "Reference meter, its calibration 0.505 normal 2"};
    for (const QString& e : expected) QVERIFY2(t.contains(e), qPrintable(e + QStringLiteral(" missing in:\n") + t));
    QVERIFY2(!t.contains(QStringLiteral("DRAFT")), qPrintable(t));
    // The end mark comes last, after the annex.
    QVERIFY(t.indexOf(QStringLiteral("End of certificate")) > t.indexOf(QStringLiteral("Annex: uncertainty budgets")));
  }

  // As found before the match, as left after it: each with its error, U,
  // the decision under the guarded rule and the TUR; and their budgets in
  // the annex.
  //   As found: X 5310 through the straight table is 106.2 ltr/min against
  //   a mean of 101.0: +5.2 = +1.04 % FS; U = 2 x sqrt(0.2525^2 + 0.0029^2 +
  //   0.0115^2 + 0.0333^2) = 0.510 ltr/min = 0.102 % FS: |e| - U = 0.94 <= 1
  //   < |e|: conditional fail, TUR = 1 / 0.102 = 9.8.
  //   As left: X 5120 through the table the match left (5120 -> 5050) is
  //   101.0: error 0, PASS.
  void verifiedPointsStateConformity() {
    SessionRecord s = sample::signedSession();
    QStringList left = sample::straightTable();
    left[0] = QStringLiteral("5120");
    left[5] = QStringLiteral("5050");
    s.operations.insert(s.operations.begin(), sample::verificationThrough(5310, sample::straightTable(), 1.0));
    s.operations.push_back(sample::verificationThrough(5120, left, 1.0));
    s.operations.back().start = QDateTime(QDate(2026, 12, 30), QTime(9, 40), Qt::UTC);
    const QString t = certificate(s, QStringLiteral("verified.pdf"));
    // Two different k on one certificate: each U states its own, and no
    // sentence speaks for the other's.
    const QStringList expected = {"Statements of conformity", "1.040", "conditional fail", "0.000", "PASS",
                                  "9.8", "see the statements of conformity",
                                  "The reported expanded uncertainty of the +20 % point as matched is the standard "
                                  "uncertainty multiplied by the coverage factor k = 2.14, which for a t-distribution "
                                  "with νeff = 19 effective degrees of freedom",
                                  // Both verifications' degrees of freedom lie above the bound shown
                                  // as "∞": they share one sentence.
                                  "The reported expanded uncertainty of the +20 % point as found, the +20 % point as "
                                  "left is the standard uncertainty multiplied by the coverage factor k = 2.00, which "
                                  "for a normal distribution corresponds",
                                  "Point +20 %, as found: the error (indicated − reference), in ltr/min",
                                  "Point +20 %, as left: the error (indicated − reference), in ltr/min"};
    for (const QString& e : expected) QVERIFY2(t.contains(e), qPrintable(e + QStringLiteral(" missing in:\n") + t));
    // Beside each U of the statements of conformity, its own k.
    const QString statements = t.mid(t.indexOf(QStringLiteral("Statements of conformity")));
    QVERIFY(statements.left(statements.indexOf(QStringLiteral("The reported"))).count(QStringLiteral("k = 2.00")) >= 2);
    // The simple rule decides on |e| alone.
    s.info.lab.rule = metrology::DecisionRule::Simple;
    QVERIFY(!certificate(s, QStringLiteral("simple.pdf")).contains(QStringLiteral("conditional")));
  }

  // A transmitter found in tolerance and left alone: verified, nothing
  // matched or written, certified with its errors, U and decisions.
  void aVerificationOnlySessionIsCertifiable() {
    SessionRecord s = sample::signedSession();
    s.operations.erase(std::remove_if(s.operations.begin(), s.operations.end(),
                                      [](const OperationRecord& op) { return !op.commands.empty() || op.match; }),
                       s.operations.end());
    s.operations.push_back(sample::verificationThrough(5010, sample::straightTable(), 1.0));
    QVERIFY(!whyNotCertifiable(s));
    const QString t = certificate(s, QStringLiteral("verified-only.pdf"));
    QVERIFY2(t.contains(QStringLiteral("No adjustment was made in this session: as found equals as left.")),
             qPrintable(t));
    const QString statements = t.mid(t.indexOf(QStringLiteral("Statements of conformity")));
    QVERIFY2(statements.contains(QStringLiteral("PASS")), qPrintable(statements));
    QVERIFY(!t.contains(QStringLiteral("DRAFT")));
    s.operations.pop_back();
    QVERIFY(whyNotCertifiable(s));  // nothing verified or matched
  }

  // A reference past its due date on the day (due 2026-07-01, calibrated
  // 2026-06-01, the session on 2026-12-30): the certificate is a draft
  // naming the reason, states no traceability and no decision under either
  // rule, and its drift allowance stops at the due date (30 days, not 212).
  void anOverdueReferenceGivesADraftWithoutDecisions() {
    SessionRecord s = sample::signedSession();
    s.info.identity.meterDue = QDate(2026, 7, 1);
    s.info.identity.meterOverdue = true;
    s.info.reference.driftPercentPerYear = 0.5;
    s.operations.insert(s.operations.begin(), sample::verificationThrough(5310, sample::straightTable(), 1.0));
    for (const DecisionRule rule : {DecisionRule::Guarded, DecisionRule::Simple}) {
      s.info.lab.rule = rule;
      const QString t = certificate(s, QStringLiteral("overdue.pdf"));
      QVERIFY2(t.contains(QStringLiteral("DRAFT \u2014 not valid as a calibration certificate: the reference meter was "
                                         "past its calibration due date (2026-07-01) on the day of calibration")),
               qPrintable(t));
      QVERIFY2(!t.contains(QStringLiteral("traceable to national standards")), qPrintable(t));
      QVERIFY2(t.contains(QStringLiteral("its traceability is not established")), qPrintable(t));
      for (const char* decision : {"PASS", "FAIL", "conditional"}) {
        const QString statements = t.mid(t.indexOf(QStringLiteral("Statements of conformity")));
        QVERIFY2(!statements.left(statements.indexOf(QStringLiteral("Linearisation table"))).contains(QLatin1String(decision)),
                 decision);
      }
      QVERIFY2(t.contains(QStringLiteral("no decision:")), qPrintable(t));
    }
    const auto e = verificationStatement(*s.operations.front().verification, s.info);
    QVERIFY(e && !e->decision && e->expandedFs);
    const auto drift = std::find_if(e->budget.components.begin(), e->budget.components.end(),
                                    [](const auto& c) { return c.name.contains(QStringLiteral("drift")); });
    QVERIFY(drift != e->budget.components.end());
    // 0.5 % of the reference's mean 101 a year, over 30 days.
    QVERIFY2(qAbs(drift->value - 0.005 * 101 * 30 / 365.25) < 1e-9, qPrintable(QString::number(drift->value)));
  }

  // Unapproved and without the reference's data: a draft on every page
  // that says why, with no U, no k and no decision.
  void draftSaysWhatItLacks() {
    SessionRecord s = sample::signedSession();
    s.approvals.pop_back();  // reviewed only
    s.info.reference.certificate.clear();
    s.info.reference.k.reset();
    const QString t = certificate(s, QStringLiteral("draft.pdf"));
    QVERIFY2(t.contains(QStringLiteral("DRAFT \u2014 not valid as a calibration certificate")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("it has not been approved since its last operation")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("the reference's data is missing (certificate number, coverage factor k of "
                                       "its uncertainty)")),
             qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("none: the point was matched, not verified")), qPrintable(t));
    QVERIFY2(!t.contains(QStringLiteral("The reported expanded uncertainty")), qPrintable(t));
    QVERIFY2(!t.contains(QStringLiteral("Expanded uncertainty U = k")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Not approved.")), qPrintable(t));
    // The foot of every page.
    const int pages = t.count(QRegularExpression(QStringLiteral("Page \\d+ of \\d+")));
    QVERIFY(pages >= 2);
    QVERIFY2(t.count(QStringLiteral("DRAFT")) >= pages + 1, qPrintable(t));

    QCOMPARE(draftReasons(sample::signedSession()), QStringList());
    // An approval given before a later operation signed another record.
    SessionRecord later = sample::signedSession();
    later.operations.push_back(later.operations.front());
    later.operations.back().start = later.approvals.back().at.addSecs(60);
    later.operations.back().end = later.approvals.back().at.addSecs(120);
    QCOMPARE(draftReasons(later), QStringList{QStringLiteral("it has not been approved since its last operation")});
    SessionRecord noLab = sample::signedSession();
    noLab.info.lab.address.clear();
    QCOMPARE(draftReasons(noLab), QStringList{QStringLiteral("the lab's settings lack the laboratory address")});
  }
};

QTEST_MAIN(TestCertificateStatements)
#include "tst_certificate_statements.moc"
