// Lab…, Reference…, Conditions… and Review / Approve… on the Calibration
// Record tab, offscreen, over a recorder on a real store and a settings
// store in memory: what is kept in the settings (and under which keys),
// what reaches the session's record, the second-person rule, and the
// dialogs' checks of what is typed.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/JournalScript.h"
#include "support/MemorySettingsStore.h"
#include "window/dialogs/DetailDialogs.h"
#include "window/record/BudgetTable.h"
#include "window/record/CalibrationDetails.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

using namespace record::store;

namespace {

// First part of the settings keys. The tests spell out whole keys, such as kApp + "/Lab/Name", so
// a renamed group or key fails here even if the code still reads back what it wrote.
const QString kApp = QStringLiteral("7K4 Quernvale");

// QLineEdit::setText does not emit editingFinished, so the signal is sent by hand, as if the
// operator had pressed Enter or left the field. The tests need it for what hangs on a finished
// edit, such as looking up a serial's data.
void type(QLineEdit* field, const QString& text) {
  field->setText(text);
  emit field->editingFinished();
}

}  // namespace

// Drives CalibrationDetails with its dialogs replaced by lambdas that return answers set
// beforehand, then checks the messages told, the raw settings keys and the session read back from
// the store. Qt Test runs all the slots on one object, so the record file, the settings and the
// answers carry over from one test to the next, and only told_ is cleared between them. A test
// that needs the settings empty, or must not leave its own behind, sees to that itself.
class TestCalibrationDetails : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  MemorySettingsStore settings_;
  QStringList told_;
  // What each replaced dialog returns when it is opened. An empty optional stands for a cancelled
  // dialog, and an answer stays in force until a test sets another.
  std::optional<window::ReferenceEntry> referenceAnswer_;
  std::optional<LabSettings> labAnswer_;
  std::optional<Conditions> conditionsAnswer_;
  std::optional<Approval> approvalAnswer_;
  bool askedLogin_ = false;
  // The entry the reference dialog was opened with, kept so that a test can check what the
  // operator would have been shown.
  window::ReferenceEntry referenceOffered_;

  // One recorder with its own session, and the tab and details over it. Members are destroyed in
  // reverse order, so the tab goes before the recorder it points to.
  struct Rig {
    Recorder recorder;
    std::unique_ptr<window::RecordTab> tab;
    window::CalibrationDetails* details = nullptr;
  };

  // Begins a new session in the one record file that all rigs share. Two rigs in a test therefore
  // act as two sessions of the same station, with settings_ as the memory between them.
  void start(Rig& rig, TestCalibrationDetails* t) {
    SessionInfo info;
    info.osUser = QStringLiteral("ann");
    QVERIFY(rig.recorder.beginSession(dir_.filePath(QStringLiteral("record.sqlite")), info));
    rig.tab = std::make_unique<window::RecordTab>(&settings_);
    rig.details = new window::CalibrationDetails(rig.tab.get(), &settings_,
                                                 [t](const QString& text, const QString&) { t->told_ << text; }, {},
                                                 {[t](const LabSettings&) { return t->labAnswer_; },
                                                  [t](const window::ReferenceEntry& e) {
                                                    t->referenceOffered_ = e;
                                                    return t->referenceAnswer_;
                                                  },
                                                  [t](const Conditions&) { return t->conditionsAnswer_; },
                                                  [t](const Approval&, const QString&, bool withLogin) {
                                                    t->askedLogin_ = withLogin;
                                                    // The scripted approval is wrapped with an empty
                                                    // login and password, since no lab database is set
                                                    // on this tab.
                                                    return t->approvalAnswer_
                                                               ? std::optional(window::ApprovalEntry{*t->approvalAnswer_, {}, {}})
                                                               : std::nullopt;
                                                  }});
    rig.tab->setRecorder(&rig.recorder);
  }

  // Loads the session by its uid from the store, so the checks see what was recorded and not what
  // the tab or the recorder holds in memory.
  std::optional<SessionRecord> stored(Rig& rig) {
    return rig.recorder.finishedStore().sessions().loadUid(rig.recorder.session().info.uid);
  }

 private slots:
  void init() { told_.clear(); }

  // The reference's data goes to its subgroup of References and into the
  // session; the next session with the same serial finds it there, due
  // date and all. A serial that would name another group is refused.
  void referenceKeptPerSerial() {
    Rig rig;
    start(rig, this);
    // Joined to the References group this serial would give the path References/../Lab, which
    // points at the lab's own group.
    type(control<QLineEdit>(*rig.tab, "txtMeterSerial"), QStringLiteral("../Lab"));
    rig.details->editReference();
    QCOMPARE(told_.size(), qsizetype(1));
    QVERIFY2(told_[0].contains(QStringLiteral("serial number")), qPrintable(told_[0]));

    type(control<QLineEdit>(*rig.tab, "txtMeterSerial"), QStringLiteral("9M2-7"));
    // Serial and due date come first, then the certificate's data: number, calibration date, 0.5 %
    // of reading, offset 0.01, k = 2 and a drift of 0.1 % per year. The keys checked below follow
    // the same values.
    referenceAnswer_ = window::ReferenceEntry{
        QStringLiteral("9M2-7"), QDate(2027, 1, 15), {QStringLiteral("R-1"), QDate(2026, 1, 15), 0.5, 0.01, 2, 0.1}};
    rig.details->editReference();
    // The dialog is offered the serial typed on the tab.
    QCOMPARE(referenceOffered_.serial, QStringLiteral("9M2-7"));
    const QString g = kApp + QStringLiteral("/References/9M2-7/");
    QCOMPARE(settings_.values.value(g + QStringLiteral("Certificate")), QStringLiteral("R-1"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("Calibrated")), QStringLiteral("2026-01-15"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("Due")), QStringLiteral("2027-01-15"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("UncertaintyPercentOfReading")), QStringLiteral("0.5"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("UncertaintyOffset")), QStringLiteral("0.01"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("CoverageFactor")), QStringLiteral("2"));
    QCOMPARE(settings_.values.value(g + QStringLiteral("DriftPercentPerYear")), QStringLiteral("0.1"));
    QVERIFY(!settings_.values.contains(kApp + QStringLiteral("/References/../Lab/Certificate")));
    QCOMPARE(control<QLineEdit>(*rig.tab, "txtMeterDue")->text(), QStringLiteral("2027-01-15"));
    auto s = stored(rig);
    QCOMPARE(s->info.reference, referenceAnswer_->data);
    // The due date is kept with the session's identity, apart from the rest of the reference's
    // data.
    QCOMPARE(s->info.identity.meterDue, std::optional(QDate(2027, 1, 15)));

    // A cancelled dialog changes nothing.
    referenceAnswer_.reset();
    rig.details->editReference();
    QCOMPARE(stored(rig)->info.reference.certificate, QStringLiteral("R-1"));

    Rig next;
    start(next, this);
    // A serial with no subgroup of its own leaves the reference data empty; nothing is carried
    // over from the serial used before.
    type(control<QLineEdit>(*next.tab, "txtMeterSerial"), QStringLiteral("OTHER"));
    QCOMPARE(stored(next)->info.reference, ReferenceData{});
    // The due date is emptied first, so the date found below can only have come from the settings
    // of serial 9M2-7.
    type(control<QLineEdit>(*next.tab, "txtMeterDue"), QString());
    type(control<QLineEdit>(*next.tab, "txtMeterSerial"), QStringLiteral("9M2-7"));
    s = stored(next);
    QCOMPARE(s->info.reference.certificate, QStringLiteral("R-1"));
    QCOMPARE(s->info.identity.meterDue, std::optional(QDate(2027, 1, 15)));
  }

  // The lab's settings are kept in group Lab and apply to the session;
  // the conditions are the session's own.
  void labAndConditions() {
    Rig rig;
    start(rig, this);
    labAnswer_ =
        LabSettings{QStringLiteral("Flow Lab"), QStringLiteral("1 Weir Road\nQuernvale"), QStringLiteral("FP-7"),
                    QStringLiteral("C"),        metrology::DecisionRule::Guarded,         true,
                    QStringLiteral("GB")};
    rig.details->editLab();
    // The settings hold text: the decision rule is kept as a word and the flag as "true".
    QCOMPARE(settings_.values.value(kApp + QStringLiteral("/Lab/DecisionRule")), QStringLiteral("guarded"));
    QCOMPARE(settings_.values.value(kApp + QStringLiteral("/Lab/SecondPersonApproval")), QStringLiteral("true"));
    QCOMPARE(settings_.values.value(kApp + QStringLiteral("/Lab/Name")), QStringLiteral("Flow Lab"));
    QCOMPARE(settings_.values.value(kApp + QStringLiteral("/Lab/Country")), QStringLiteral("GB"));
    QCOMPARE(stored(rig)->info.lab, *labAnswer_);
    conditionsAnswer_ = Conditions{QStringLiteral("Acme Water"), QStringLiteral("as new"), 21.5, 101.3, 45};
    rig.details->editConditions();
    QCOMPARE(stored(rig)->info.conditions, *conditionsAnswer_);
    // A new session takes the lab's settings at once.
    Rig next;
    start(next, this);
    // No dialog was opened on this rig, so the lab's data can only have come from the settings,
    // while the conditions start empty.
    QCOMPARE(stored(next)->info.lab, *labAnswer_);
    QCOMPARE(stored(next)->info.conditions, Conditions{});
  }

  // Where the lab asks for a second person, the technician's approval is
  // refused and nothing is recorded; a review by the technician, and an
  // approval by another person, are recorded with who, when and meaning.
  void secondPersonApproval() {
    // Set before start(), so the rule already holds when the tab and its details are made.
    settings_.values.insert(kApp + QStringLiteral("/Lab/SecondPersonApproval"), QStringLiteral("true"));
    Rig rig;
    start(rig, this);
    type(control<QLineEdit>(*rig.tab, "txtTechnician"), QStringLiteral("Ann Smith"));
    // The name differs from the technician's "Ann Smith" in case and has two spaces, yet it must
    // count as the same person.
    approvalAnswer_ = Approval{Approval::Role::Approved, QStringLiteral("ann  smith"), {}, {}, QStringLiteral("OK"), {}};
    rig.details->approve();
    QCOMPARE(told_.size(), qsizetype(1));
    QVERIFY2(told_[0].contains(QStringLiteral("other than the technician")), qPrintable(told_[0]));
    QVERIFY(stored(rig)->approvals.empty());

    // The meaning is left empty here, and the default meaning of the role is expected in its
    // place.
    approvalAnswer_ = Approval{Approval::Role::Reviewed, QStringLiteral("Ann Smith"), {}, {}, QString(), {}};
    rig.details->approve();
    approvalAnswer_ = Approval{Approval::Role::Approved, QStringLiteral("Bob Jones"), {}, {}, QStringLiteral("Released"), {}};
    // The second of slack allows for a stored time that has lost its fraction: a signature at
    // 10:00:00.7 kept as 10:00:00 still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    rig.details->approve();
    const auto s = stored(rig);
    // The refused approval left no entry, and the two accepted ones stand in the order they were
    // signed.
    QCOMPARE(s->approvals.size(), std::size_t(2));
    QCOMPARE(s->approvals[0].role, Approval::Role::Reviewed);
    QCOMPARE(s->approvals[0].meaning, defaultMeaning(Approval::Role::Reviewed));
    QCOMPARE(s->approvals[1].person, QStringLiteral("Bob Jones"));
    // The operating system user comes from the session, so it is "ann" although Bob Jones signed.
    QCOMPARE(s->approvals[1].osUser, QStringLiteral("ann"));
    QCOMPARE(s->approvals[1].meaning, QStringLiteral("Released"));
    // Without a lab database no login is asked, and none is claimed.
    QVERIFY(!askedLogin_);
    QCOMPARE(s->approvals[1].authenticatedAs, std::nullopt);
    QVERIFY2(told_.last().contains(QStringLiteral("not authenticated")), qPrintable(told_.last()));
    QVERIFY(s->approvals[1].at >= before && s->approvals[1].at <= QDateTime::currentDateTimeUtc());
    settings_.values.remove(kApp + QStringLiteral("/Lab/SecondPersonApproval"));
  }

  // Budget… shows the selected point's budget: a row a component, then
  // u_c and U; without the reference's data, no U and the reason.
  void budgetOfTheSelectedPoint() {
    // Earlier tests leave lab settings and the data of serial 9M2-7 behind; the first budget below
    // must find neither.
    settings_.values.clear();
    Rig rig;
    start(rig, this);
    // Five readings on row 0 with mean 200 and a sample standard deviation of about 0.71 (the root
    // of 2/4), so the repeatability is not zero.
    journalscript::matchRun(rig.recorder, journalscript::setupRow0(5), {199, 200, 201, 200, 200},
                            core::journal::MatchResult::Accepted);
    rig.tab->refresh();
    rig.tab->selectRow(0);
    // Opens the budget, copies its row count and caption, and deletes the widget on return, so
    // each call looks at a freshly built one.
    auto open = [&] {
      QWidget* w = rig.details->openBudget();
      std::unique_ptr<QWidget> owned(w);
      return std::pair{w->findChild<QTableWidget*>(QStringLiteral("tblBudget"))->rowCount(),
                       w->findChild<QLabel*>(QStringLiteral("lblBudget"))->text()};
    };
    auto [rows, caption] = open();
    QCOMPARE(rows, 3);  // resolution of both instruments, repeatability
    QVERIFY2(caption.contains(QStringLiteral("reference's data is missing")), qPrintable(caption));
    QVERIFY(!caption.contains(QStringLiteral("U =")));

    type(control<QLineEdit>(*rig.tab, "txtMeterSerial"), QStringLiteral("9M2-7"));
    // The drift is left out and adds no row: the reference's own uncertainty joins the three
    // components from before, which makes four.
    referenceAnswer_ = window::ReferenceEntry{QStringLiteral("9M2-7"),
                                              QDate(2099, 1, 1),
                                              {QStringLiteral("R-1"), QDate(2026, 1, 1), 0.5, 0, 2, std::nullopt}};
    rig.details->editReference();
    rig.tab->refresh();
    std::tie(rows, caption) = open();
    QCOMPARE(rows, 6);  // four components, u_c, U
    QVERIFY2(caption.contains(QStringLiteral("U = ")) && caption.contains(QStringLiteral("% of full scale")),
             qPrintable(caption));
    rig.tab->selectRow(3);  // never run
    std::tie(rows, caption) = open();
    QCOMPARE(rows, 0);

    // The record's window shows the selected point's budgets below its plots.
    window::RecordWindow window(*rig.tab);
    window.selectRow(0);
    auto* budgetPanel = control<window::BudgetPanel>(window, "budgetPanel");
    // Row 0 was run once, so there is one budget to show.
    QCOMPARE(budgetPanel->budgets(), 1);
    QCOMPARE(budgetPanel->findChild<QTableWidget*>(QStringLiteral("tblBudget"))->rowCount(), 6);
    window.selectRow(3);
    QCOMPARE(budgetPanel->findChild<QTableWidget*>(QStringLiteral("tblBudget"))->rowCount(), 0);
  }

  // Each row spoils one text of a good entry; "why" is a piece of the message that must name the
  // fault.
  void parsedTexts_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("date") << "calibrated" << "15.01.2026" << "calibration date";
    QTest::newRow("due before calibration") << "due" << "2025-12-31" << "before the calibration date";
    QTest::newRow("decimal comma") << "percent" << "0,5" << "% of reading";
    QTest::newRow("negative offset") << "offset" << "-0.1" << "flow term";
    QTest::newRow("zero k") << "k" << "0" << "coverage factor";
    QTest::newRow("drift text") << "drift" << "some" << "drift";
  }
  void parsedTexts() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, why);
    window::ReferenceTexts t{QStringLiteral("R-1"),
                             QStringLiteral("2026-01-15"),
                             QStringLiteral("2027-01-15"),
                             QStringLiteral("0.5"),
                             QStringLiteral("0"),
                             QStringLiteral("2"),
                             QString()};
    QString problem;
    // The unspoilt texts must pass first, an empty drift among them, so that the refusal below is
    // due to the one changed text.
    QVERIFY(window::parseReference(QStringLiteral("S"), t, &problem));
    // Both arrays are in the same order: the name found at index i picks the text to replace.
    QString* fields[] = {&t.calibrated, &t.due, &t.percent, &t.offset, &t.k, &t.drift};
    const char* names[] = {"calibrated", "due", "percent", "offset", "k", "drift"};
    for (int i = 0; i < 6; ++i)
      if (field == QLatin1String(names[i])) *fields[i] = text;
    QVERIFY(!window::parseReference(QStringLiteral("S"), t, &problem));
    QVERIFY2(problem.contains(why), qPrintable(problem));
  }

  void conditionsTexts() {
    QString why;
    const auto c = window::parseConditions(
        {QStringLiteral(" Acme "), QString(), QStringLiteral("21.5"), QString(), QStringLiteral("45")}, &why);
    // Spaces around a text are trimmed, and an empty number is accepted as not stated.
    QVERIFY(c && c->customer == QLatin1String("Acme") && !c->pressureKPa && c->humidityPercent == 45);
    // Each refused case has a single bad text: a humidity above 100 %, a negative pressure, and a
    // temperature that is not a number.
    QVERIFY(!window::parseConditions({{}, {}, {}, {}, QStringLiteral("120")}, &why));
    QVERIFY(why.contains(QStringLiteral("humidity")));
    QVERIFY(!window::parseConditions({{}, {}, {}, QStringLiteral("-3"), {}}, &why));
    QVERIFY(!window::parseConditions({{}, {}, QStringLiteral("warm"), {}, {}}, &why));
  }

  // The real dialog: OK with a bad k says so and stays open; once it is
  // mended, the entry comes back.
  void referenceDialogChecksBeforeClosing() {
    bool sawProblem = false;
    // The dialog call below blocks until the dialog closes, so the clicks are queued beforehand
    // and run inside its event loop, where it is the active modal widget.
    QTimer::singleShot(0, this, [&] {
      QWidget* d = QApplication::activeModalWidget();
      QVERIFY(d);
      d->findChild<QLineEdit*>(QStringLiteral("txtRefCertificate"))->setText(QStringLiteral("R-9"));
      d->findChild<QLineEdit*>(QStringLiteral("txtRefK"))->setText(QStringLiteral("two"));
      auto* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      ok->click();
      auto* problem = d->findChild<QLabel*>(QStringLiteral("lblProblem"));
      // Read after the first OK and before k is mended. The result is kept in a variable because
      // the label goes with the dialog.
      sawProblem = problem->isVisibleTo(d) && problem->text().contains(QStringLiteral("coverage factor"));
      d->findChild<QLineEdit*>(QStringLiteral("txtRefK"))->setText(QStringLiteral("2"));
      ok->click();
    });
    const auto e = window::editReferenceDialog(nullptr, window::ReferenceEntry{QStringLiteral("S-1"), {}, {}},
                                               QStringLiteral("L/min"));
    // Also fails if the queued steps stopped before reaching the message.
    QVERIFY(sawProblem);
    QVERIFY(e);
    QCOMPARE(e->data.certificate, QStringLiteral("R-9"));
    QCOMPARE(e->data.k, std::optional(2.0));
  }
};

// QTEST_MAIN makes the QApplication that the widgets need and runs the slots in the order they are
// declared.
QTEST_MAIN(TestCalibrationDetails)
#include "tst_calibrationdetails.moc"
