/*
 * Builds the modal dialogs for lab settings, reference data, conditions and approvals, and turns
 * their texts into typed values. Each dialog fills its fields from the current values and runs
 * through CheckedDialog, which closes on OK only when a check returns an empty text. For the
 * reference and the conditions that check is the parser itself, so the value returned is the one
 * parsed at the accepted OK. The parsers need no widgets and treat a blank number or date as
 * absent, not as an error. Cancelling returns nothing and leaves the caller's values alone.
 */
#include "window/dialogs/DetailDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "metrology/Conformity.h"

namespace window {

namespace {

// "" is absent; otherwise a number with "." as the decimal point.
bool number(const QString& text, std::optional<double>& out) {
  const QString t = text.trimmed();
  // Cleared before parsing, so a refused text never leaves an older value behind.
  out.reset();
  if (t.isEmpty()) return true;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Works as number() does: blank is true with no date, and an impossible day such as 2023-02-30 is
// false.
bool date(const QString& text, std::optional<QDate>& out) {
  const QString t = text.trimmed();
  out.reset();
  if (t.isEmpty()) return true;
  const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return false;
  out = d;
  return true;
}

// An absent value becomes blank, which number() reads back as absent. Twelve significant digits
// keep 0.1 as "0.1"; digits beyond those are lost once the dialog is accepted.
QString numberText(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 12) : QString(); }
QString dateText(const std::optional<QDate>& d) { return d ? d->toString(Qt::ISODate) : QString(); }

// The limit also applies to the text passed in: setMaxLength() cuts a longer one at once, and OK
// would then return the shortened text.
QLineEdit* field(QWidget* parent, const char* name, const QString& text, int maxLength = 128) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(maxLength);
  return e;
}

// A dialog whose OK first asks `check`; a refusal is shown in its own line.
struct CheckedDialog {
  // Held by value: the widgets are its children and go with it, so the fields may still be read
  // after run() returns, but only while this object lives.
  QDialog dialog;
  QFormLayout* form;
  QLabel* problem;
  QDialogButtonBox* buttons;
  explicit CheckedDialog(QWidget* parent, const QString& title, const QString& objectName) : dialog(parent) {
    dialog.setWindowTitle(title);
    dialog.setObjectName(objectName);
    auto* layout = new QVBoxLayout(&dialog);
    form = new QFormLayout;
    layout->addLayout(form);
    problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("lblProblem"));
    problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // Cancel is wired here, but OK only in run(), once the caller has the fields its check reads.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  }
  // Blocks until the dialog closes. A refused OK shows the reason and leaves the dialog open with
  // what was typed; the next OK checks again. Call it once per object, since each call adds
  // another connection to OK.
  bool run(const std::function<QString()>& check) {
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, check] {
      const QString why = check();
      problem->setText(why);
      problem->setVisible(!why.isEmpty());
      if (why.isEmpty()) dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
  }
};

}  // namespace

// Checks the fields in order and stops at the first at fault. On success `why` is cleared, which
// the dialog relies on: an empty reason is what lets it close. `why` may be null.
std::optional<ReferenceEntry> parseReference(const QString& serial, const ReferenceTexts& t, QString* why) {
  ReferenceEntry e;
  e.serial = serial.trimmed();
  auto fail = [&](const QString& text) {
    if (why) *why = text;
    return std::nullopt;
  };
  e.data.certificate = t.certificate.trimmed();
  if (!date(t.calibrated, e.data.calibrated)) return fail(QStringLiteral("The calibration date is not a date: write it as yyyy-mm-dd."));
  if (!date(t.due, e.due)) return fail(QStringLiteral("The due date is not a date: write it as yyyy-mm-dd."));
  // Compared only when both dates are given. The same day passes; calibrated 2024-05-10 with due
  // 2024-05-09 is refused.
  if (e.data.calibrated && e.due && *e.due < *e.data.calibrated)
    return fail(QStringLiteral("The due date lies before the calibration date."));
  // Blank passes as absent and 0 is allowed; only text that is no number, or a value below 0, is
  // refused.
  if (!number(t.percent, e.data.percentOfReading) || (e.data.percentOfReading && *e.data.percentOfReading < 0))
    return fail(QStringLiteral("The uncertainty's % of reading is not a number of 0 or more (\".\" as the decimal point)."));
  if (!number(t.offset, e.data.offset) || (e.data.offset && *e.data.offset < 0))
    return fail(QStringLiteral("The uncertainty's flow term is not a number of 0 or more (\".\" as the decimal point)."));
  // Unlike the other terms, k must be above 0, so "0" is refused here.
  if (!number(t.k, e.data.k) || (e.data.k && *e.data.k <= 0))
    return fail(QStringLiteral("The coverage factor k is not a number above 0 (\".\" as the decimal point)."));
  if (!number(t.drift, e.data.driftPercentPerYear) || (e.data.driftPercentPerYear && *e.data.driftPercentPerYear < 0))
    return fail(QStringLiteral("The drift allowance is not a number of 0 or more (\".\" as the decimal point)."));
  if (why) why->clear();
  return e;
}

// Follows the same contract as parseReference(): the first fault ends it, and `why` is empty on
// success.
std::optional<record::store::Conditions> parseConditions(const ConditionsTexts& t, QString* why) {
  record::store::Conditions c;
  auto fail = [&](const QString& text) {
    if (why) *why = text;
    return std::nullopt;
  };
  c.customer = t.customer.trimmed();
  c.receipt = t.receipt.trimmed();
  // Absolute zero itself is refused, so the lowest value accepted lies just above -273.15.
  if (!number(t.temperature, c.temperatureC) || (c.temperatureC && *c.temperatureC <= -273.15))
    return fail(QStringLiteral("The ambient temperature is not a temperature in \u00b0C (\".\" as the decimal point)."));
  if (!number(t.pressure, c.pressureKPa) || (c.pressureKPa && *c.pressureKPa <= 0))
    return fail(QStringLiteral("The ambient pressure is not a pressure above 0 in kPa (\".\" as the decimal point)."));
  // Both ends count as valid: 0 and 100 pass, 100.1 does not.
  if (!number(t.humidity, c.humidityPercent) || (c.humidityPercent && (*c.humidityPercent < 0 || *c.humidityPercent > 100)))
    return fail(QStringLiteral("The relative humidity is not a number from 0 to 100 % (\".\" as the decimal point)."));
  // A blank date of receipt leaves `received` unset.
  if (const QString r = t.received.trimmed(); !r.isEmpty()) {
    const QDate d = QDate::fromString(r, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return fail(QStringLiteral("The date of receipt is not a date: write it as yyyy-mm-dd."));
    c.received = d;
  }
  c.contact = t.contact.trimmed();
  c.deviations = t.deviations.trimmed();
  c.mpeSource = t.mpeSource;
  if (why) why->clear();
  return c;
}

std::optional<record::store::LabSettings> editLabDialog(QWidget* parent, const record::store::LabSettings& now) {
  CheckedDialog d(parent, QStringLiteral("Lab settings"), QStringLiteral("dlgLabSettings"));
  auto* name = field(&d.dialog, "txtLabName", now.name);
  auto* address = new QPlainTextEdit(now.address, &d.dialog);
  address->setObjectName(QStringLiteral("txtLabAddress"));
  address->setFixedHeight(address->fontMetrics().height() * 4);
  auto* procedure = field(&d.dialog, "txtProcedure", now.procedure);
  auto* revision = field(&d.dialog, "txtProcedureRevision", now.revision, 32);
  auto* country = field(&d.dialog, "txtLabCountry", now.country, 2);
  country->setPlaceholderText(QStringLiteral("GB"));
  auto* rule = new QComboBox(&d.dialog);
  rule->setObjectName(QStringLiteral("cboDecisionRule"));
  // The enum value travels as the item's data, so the selection and the result do not depend on
  // the order of the items.
  for (auto r : {metrology::DecisionRule::Simple, metrology::DecisionRule::Guarded})
    rule->addItem(metrology::ruleName(r), int(r));
  rule->setCurrentIndex(rule->findData(int(now.rule)));
  auto* second = new QCheckBox(QStringLiteral("Approval by a person other than the technician"), &d.dialog);
  second->setObjectName(QStringLiteral("chkSecondPerson"));
  second->setChecked(now.secondPerson);
  d.form->addRow(QStringLiteral("Laboratory"), name);
  d.form->addRow(QStringLiteral("Address"), address);
  d.form->addRow(QStringLiteral("Country (ISO 3166-1)"), country);
  d.form->addRow(QStringLiteral("Procedure"), procedure);
  d.form->addRow(QStringLiteral("Revision"), revision);
  d.form->addRow(QStringLiteral("Decision rule"), rule);
  d.form->addRow(QString(), second);
  // A blank country is accepted; anything else must be a code that countryCode() knows.
  if (!d.run([country] {
        return country->text().trimmed().isEmpty() || record::store::countryCode(country->text())
                   ? QString()
                   : QStringLiteral("The country is not a code of two letters after ISO 3166-1, such as GB or DE.");
      }))
    return std::nullopt;
  // Built from new, not copied from `now`: a field added to LabSettings must be read here too, or
  // OK drops its current value.
  record::store::LabSettings l;
  l.name = name->text().trimmed();
  l.address = address->toPlainText().trimmed();
  l.procedure = procedure->text().trimmed();
  l.revision = revision->text().trimmed();
  l.rule = metrology::DecisionRule(rule->currentData().toInt());
  l.secondPerson = second->isChecked();
  // Stores what countryCode() returns, not the typed text; no code, as for a blank field, becomes
  // an empty string.
  l.country = record::store::countryCode(country->text()).value_or(QString());
  return l;
}

std::optional<ReferenceEntry> editReferenceDialog(QWidget* parent, const ReferenceEntry& now, const QString& units) {
  CheckedDialog d(parent, QStringLiteral("Reference meter %1").arg(now.serial), QStringLiteral("dlgReference"));
  const record::store::ReferenceData& r = now.data;
  auto* certificate = field(&d.dialog, "txtRefCertificate", r.certificate);
  // Ten characters are exactly the length of a date such as 2024-05-10.
  auto* calibrated = field(&d.dialog, "txtRefCalibrated", dateText(r.calibrated), 10);
  auto* due = field(&d.dialog, "txtRefDue", dateText(now.due), 10);
  auto* percent = field(&d.dialog, "txtRefPercent", numberText(r.percentOfReading), 16);
  auto* offset = field(&d.dialog, "txtRefOffset", numberText(r.offset), 16);
  auto* k = field(&d.dialog, "txtRefK", numberText(r.k), 8);
  auto* drift = field(&d.dialog, "txtRefDrift", numberText(r.driftPercentPerYear), 16);
  for (QLineEdit* e : {calibrated, due}) e->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
  drift->setPlaceholderText(QStringLiteral("optional"));
  d.form->addRow(QStringLiteral("Serial number"), new QLabel(now.serial.toHtmlEscaped(), &d.dialog));
  d.form->addRow(QStringLiteral("Certificate number"), certificate);
  d.form->addRow(QStringLiteral("Calibrated on"), calibrated);
  d.form->addRow(QStringLiteral("Calibration due"), due);
  d.form->addRow(QStringLiteral("Expanded uncertainty U: % of reading"), percent);
  // `units` only labels the field; the number is taken as typed, with no conversion.
  d.form->addRow(QStringLiteral("plus (%1)").arg(units.isEmpty() ? QStringLiteral("flow units") : units), offset);
  d.form->addRow(QStringLiteral("Coverage factor k of U"), k);
  d.form->addRow(QStringLiteral("Drift allowance, % of reading a year"), drift);
  std::optional<ReferenceEntry> entry;
  // Reads the fields at the moment of the call. The order must match the members of
  // ReferenceTexts: all are strings, so two swapped ones would still compile.
  const auto texts = [&] {
    return ReferenceTexts{certificate->text(), calibrated->text(), due->text(), percent->text(),
                          offset->text(),      k->text(),          drift->text()};
  };
  if (!d.run([&] {
        QString why;
        // Each OK parses again and overwrites `entry`; the dialog closes only on an empty `why`,
        // so the entry returned below is always a parsed one.
        entry = parseReference(now.serial, texts(), &why);
        return why;
      }))
    return std::nullopt;
  return entry;
}

std::optional<record::store::Conditions> editConditionsDialog(QWidget* parent, const record::store::Conditions& now) {
  CheckedDialog d(parent, QStringLiteral("This session's conditions"), QStringLiteral("dlgConditions"));
  auto* customer = field(&d.dialog, "txtCustomer", now.customer);
  auto* receipt = field(&d.dialog, "txtReceiptCondition", now.receipt, 256);
  auto* temperature = field(&d.dialog, "txtAmbientTemperature", numberText(now.temperatureC), 16);
  auto* pressure = field(&d.dialog, "txtAmbientPressure", numberText(now.pressureKPa), 16);
  auto* humidity = field(&d.dialog, "txtAmbientHumidity", numberText(now.humidityPercent), 16);
  d.form->addRow(QStringLiteral("Customer"), customer);
  d.form->addRow(QStringLiteral("Condition on receipt"), receipt);
  d.form->addRow(QStringLiteral("Ambient temperature, \u00b0C"), temperature);
  d.form->addRow(QStringLiteral("Ambient pressure, kPa"), pressure);
  d.form->addRow(QStringLiteral("Relative humidity, %"), humidity);
  auto* received = field(&d.dialog, "txtReceivedDate", now.received ? now.received->toString(Qt::ISODate) : QString(), 10);
  auto* contact = field(&d.dialog, "txtCustomerContact", now.contact);
  auto* deviations = field(&d.dialog, "txtMethodDeviations", now.deviations, 512);
  auto* source = new QComboBox(&d.dialog);
  source->setObjectName(QStringLiteral("cboMpeSource"));
  for (const auto s : {record::store::MpeSource::Lab, record::store::MpeSource::Customer})
    source->addItem(record::store::mpeSourceText(s), int(s));
  source->setCurrentIndex(source->findData(int(now.mpeSource)));
  d.form->addRow(QStringLiteral("Date of receipt (yyyy-mm-dd)"), received);
  d.form->addRow(QStringLiteral("Customer's contact"), contact);
  d.form->addRow(QStringLiteral("Deviations from the method"), deviations);
  d.form->addRow(QStringLiteral("Permissible error from"), source);
  std::optional<record::store::Conditions> result;
  if (!d.run([&] {
        QString why;
        // The list fills ConditionsTexts by position, so its order must follow that struct's
        // members. As in the reference dialog, the last accepted parse is the result.
        result = parseConditions({customer->text(), receipt->text(), temperature->text(), pressure->text(),
                                  humidity->text(), received->text(), contact->text(), deviations->text(),
                                  record::store::MpeSource(source->currentData().toInt())},
                                 &why);
        return why;
      }))
    return std::nullopt;
  return result;
}

// Starts from `proposed` and overwrites the role, person and meaning with what was entered. The
// login and password are only collected and handed to the caller; nothing here checks them against
// the database.
std::optional<ApprovalEntry> approvalDialog(QWidget* parent, const record::store::Approval& proposed,
                                            const QString& technician, bool withLogin) {
  using record::store::Approval;
  CheckedDialog d(parent, QStringLiteral("Review and approval"), QStringLiteral("dlgApproval"));
  auto* role = new QComboBox(&d.dialog);
  role->setObjectName(QStringLiteral("cboApprovalRole"));
  role->addItem(QStringLiteral("Reviewed"), int(Approval::Role::Reviewed));
  role->addItem(QStringLiteral("Approved"), int(Approval::Role::Approved));
  role->setCurrentIndex(role->findData(int(proposed.role)));
  auto* person = field(&d.dialog, "txtApprover", proposed.person, 64);
  auto* meaning = field(&d.dialog, "txtApprovalMeaning", proposed.meaning, 256);
  // Connected after the proposed role is set, so that opening the dialog keeps the proposed
  // meaning. A later change of role replaces the meaning, including one typed by hand.
  QObject::connect(role, &QComboBox::currentIndexChanged, &d.dialog, [=] {
    meaning->setText(record::store::defaultMeaning(Approval::Role(role->currentData().toInt())));
  });
  d.form->addRow(QStringLiteral("Technician"), new QLabel(technician.toHtmlEscaped(), &d.dialog));
  d.form->addRow(QStringLiteral("Signature"), role);
  d.form->addRow(QStringLiteral("Name"), person);
  d.form->addRow(QStringLiteral("Meaning"), meaning);
  // Both stay null without a login, and the check and the result below test the pointers instead
  // of `withLogin`.
  QLineEdit* login = nullptr;
  QLineEdit* password = nullptr;
  if (withLogin) {
    login = field(&d.dialog, "txtApprovalLogin", QString(), 63);
    password = field(&d.dialog, "txtApprovalPassword", QString(), 256);
    password->setEchoMode(QLineEdit::Password);
    d.form->addRow(QStringLiteral("Your lab database login"), login);
    d.form->addRow(QStringLiteral("Your password"), password);
  }
  if (!d.run([&] {
        // simplified() trims the ends and reduces inner runs of blanks to one, so a name made only
        // of blanks counts as missing.
        if (person->text().simplified().isEmpty()) return QStringLiteral("Please type the name of the person who signs.");
        // The login is trimmed but the password is not, since blanks may be part of it.
        if (login && (login->text().trimmed().isEmpty() || password->text().isEmpty()))
          return QStringLiteral("Please type your own login and password for the lab database.");
        return QString();
      }))
    return std::nullopt;
  // Copying `proposed` first keeps whatever else the approval holds besides the three fields set
  // below.
  ApprovalEntry e{proposed, login ? login->text().trimmed() : QString(), password ? password->text() : QString()};
  // Empties the field once its text is copied; the password then travels on in the returned entry.
  if (password) password->clear();
  Approval& a = e.approval;
  a.role = Approval::Role(role->currentData().toInt());
  a.person = person->text().simplified();
  a.meaning = meaning->text().simplified();
  // A blank meaning is not refused but takes the default of the role finally chosen, so a.role
  // must be set before this.
  if (a.meaning.isEmpty()) a.meaning = record::store::defaultMeaning(a.role);
  return e;
}

}  // namespace window
