/*
 * Connects five buttons on the record tab to dialogs, the settings store and the recorder. Answers
 * about the lab and the reference are written to the settings and handed to the recorder;
 * conditions go to the recorder alone, and a signature passes the login or name checks before it
 * is added. pushToSession() brings the kept data into the running session when a serial is edited,
 * when a session is shown and after the lab dialog. It rereads the settings, so they have to be
 * saved before it is called.
 */
#include "window/record/CalibrationDetails.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

#include "common/AppInfo.h"
#include "common/SettingsStore.h"
#include "record/lab/LabLogin.h"
#include "record/store/Recorder.h"
#include "window/record/BudgetTable.h"
#include "window/record/RecordTab.h"

namespace window {

namespace {

const QString kTitle = QStringLiteral("CALIBRATION RECORD");

// Walks the operations from the last one back and takes the first match that has units, skipping
// operations without a match and matches with empty units. With matches in "bar", then "psi", then
// an operation without a match, the result is "psi"; if none has units it is a null string.
QString unitsOf(const record::store::SessionRecord& s) {
  for (auto it = s.operations.rbegin(); it != s.operations.rend(); ++it)
    if (it->match && !it->match->setup.units.isEmpty()) return it->match->setup.units;
  return QString();
}

}  // namespace

// The tab becomes the QObject parent, so it must not be null and this object is deleted with it.
// `busy` may be empty, which counts as not busy, but `tell` is called without a test and has to be
// callable.
CalibrationDetails::CalibrationDetails(RecordTab* tab, common::ISettingsStore* settings, Tell tell,
                                       std::function<bool()> busy, Dialogs dialogs)
    : QObject(tab),
      tab_(tab),
      settings_(settings),
      tell_(std::move(tell)),
      busy_(std::move(busy)),
      lab_(tab->addDetailButton(QStringLiteral("btnLabSettings"), tr("Lab\u2026"))),
      reference_(tab->addDetailButton(QStringLiteral("btnReference"), tr("Reference\u2026"))),
      conditions_(tab->addDetailButton(QStringLiteral("btnConditions"), tr("Conditions\u2026"))),
      approve_(tab->addDetailButton(QStringLiteral("btnApprove"), tr("Review / Approve\u2026"))),
      budget_(tab->addDetailButton(QStringLiteral("btnBudget"), tr("Budget\u2026"))) {
  setDialogs(std::move(dialogs));
  lab_->setToolTip(tr("The laboratory, its procedure and decision rule, and who may approve"));
  reference_->setToolTip(tr("The reference meter's calibration: certificate, dates, uncertainty"));
  conditions_->setToolTip(tr("This session's customer, the item's condition on receipt, the ambient conditions"));
  approve_->setToolTip(tr("Record a review or the approval of the session shown"));
  connect(lab_, &QPushButton::clicked, this, &CalibrationDetails::editLab);
  connect(reference_, &QPushButton::clicked, this, &CalibrationDetails::editReference);
  connect(conditions_, &QPushButton::clicked, this, &CalibrationDetails::editConditions);
  connect(approve_, &QPushButton::clicked, this, &CalibrationDetails::approve);
  budget_->setToolTip(tr("The uncertainty budget of the selected point"));
  connect(budget_, &QPushButton::clicked, this, &CalibrationDetails::openBudget);
  // After the tab has taken the typed serial into the identity.
  connect(tab_, &RecordTab::meterSerialEdited, this, &CalibrationDetails::pushToSession);
  connect(tab_, &RecordTab::sessionShown, this, &CalibrationDetails::pushToSession);
}

// Replaces all four hooks and gives each one left empty its real dialog, so the methods below can
// call them without testing. Passing a default Dialogs restores the real ones.
void CalibrationDetails::setDialogs(Dialogs d) {
  dialogs_ = std::move(d);
  if (!dialogs_.editLab)
    dialogs_.editLab = [this](const record::store::LabSettings& l) { return editLabDialog(tab_, l); };
  if (!dialogs_.editReference)
    dialogs_.editReference = [this](const ReferenceEntry& e) {
      return editReferenceDialog(tab_, e, unitsOf(tab_->shownSession()));
    };
  if (!dialogs_.editConditions)
    dialogs_.editConditions = [this](const record::store::Conditions& c) { return editConditionsDialog(tab_, c); };
  if (!dialogs_.approve)
    dialogs_.approve = [this](const record::store::Approval& a, const QString& technician, bool withLogin) {
      return approvalDialog(tab_, a, technician, withLogin);
    };
}

QString CalibrationDetails::get(const QString& section, const QString& key) const {
  return settings_ ? settings_->value(common::keys::kApplication, section, key, QString()) : QString();
}

record::store::LabSettings CalibrationDetails::labSettings() const {
  return record::store::labFromKeys([this](const QString& key) { return get(common::keys::lab::kGroup, key); });
}

// For a serial that cannot name a settings group the entry comes back with just the trimmed
// serial, and the settings are not read. A kept due date is taken only when it parses as
// yyyy-MM-dd, so an empty or malformed one leaves `due` unset.
ReferenceEntry CalibrationDetails::referenceEntry(const QString& serial) const {
  ReferenceEntry e;
  e.serial = serial.trimmed();
  if (!record::store::usableReferenceSerial(e.serial)) return e;
  const QString section = common::keys::references::group(e.serial);
  e.data = record::store::referenceFromKeys([&](const QString& key) { return get(section, key); });
  const QDate due =
      QDate::fromString(get(section, common::keys::references::kDue).trimmed(), QStringLiteral("yyyy-MM-dd"));
  if (due.isValid()) e.due = due;
  return e;
}

void CalibrationDetails::pushToSession() {
  record::store::Recorder* recorder = tab_->recorder();
  if (!recorder) return;
  const QString serial = recorder->session().info.identity.meterSerial;
  const ReferenceEntry ref = referenceEntry(serial);
  // A reference kept with its due date brings it to the tab, once each
  // time another serial is typed.
  if (serial != pushedSerial_) {
    // After "A1" has brought its date, further calls with "A1" leave alone a date the operator has
    // typed over it; "B2", or "A1" again after "B2", brings the kept date once more. An empty
    // serial at the start changes nothing here, as pushedSerial_ starts empty.
    pushedSerial_ = serial;
    if (ref.due) tab_->setMeterDue(ref.due->toString(Qt::ISODate));
  }
  recorder->setLab(labSettings());
  recorder->setReference(ref.data);
}

void CalibrationDetails::editLab() {
  if (busy_ && busy_()) return;
  const std::optional<record::store::LabSettings> lab = dialogs_.editLab(labSettings());
  if (!lab) return;
  if (settings_)
    for (const auto& [key, value] : record::store::labToKeys(*lab))
      settings_->save(common::keys::kApplication, common::keys::lab::kGroup, key, value);
  pushToSession();
}

void CalibrationDetails::editReference() {
  if (busy_ && busy_()) return;
  const QString serial = tab_->meterSerialText().trimmed();
  if (!record::store::usableReferenceSerial(serial)) {
    tell_(tr("Please type the reference meter's serial number in \"Ref. meter\" first "
             "(at most 64 characters, no / or \\)."),
          kTitle);
    return;
  }
  ReferenceEntry now = referenceEntry(serial);
  // A kept due date wins over the one typed on the tab; the typed one is only a starting value for
  // a reference that has none kept.
  if (!now.due) {
    const QDate typed = QDate::fromString(tab_->meterDueText().trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (typed.isValid()) now.due = typed;
  }
  const std::optional<ReferenceEntry> entry = dialogs_.editReference(now);
  if (!entry) return;
  // The group comes from the serial typed on the tab, not from the serial in the dialog's answer,
  // so the data is filed under the meter the dialog was opened for.
  const QString section = common::keys::references::group(serial);
  if (settings_) {
    for (const auto& [key, value] : record::store::referenceToKeys(entry->data))
      settings_->save(common::keys::kApplication, section, key, value);
    // A removed due date is written as an empty string, which overwrites the old one and reads
    // back as no date.
    settings_->save(common::keys::kApplication, section, common::keys::references::kDue,
                    entry->due ? entry->due->toString(Qt::ISODate) : QString());
  }
  tab_->setMeterDue(entry->due ? entry->due->toString(Qt::ISODate) : QString());
  if (record::store::Recorder* recorder = tab_->recorder()) recorder->setReference(entry->data);
}

void CalibrationDetails::editConditions() {
  if (busy_ && busy_()) return;
  record::store::Recorder* recorder = tab_->recorder();
  if (!recorder) return;
  const std::optional<record::store::Conditions> c = dialogs_.editConditions(recorder->session().info.conditions);
  if (c) recorder->setConditions(*c);
}

// Works in the order proposal, typed name, identity, storing. Each refusal tells why and returns
// before addApproval(), so a refused signature leaves nothing in the record; a cancelled dialog
// returns without a message.
void CalibrationDetails::approve() {
  if (busy_ && busy_()) return;
  record::store::Recorder* recorder = tab_->recorder();
  if (!recorder || !recorder->recording()) {
    tell_(tr("There is no recorded session to approve: the calibration record is not open."), kTitle);
    return;
  }
  const record::store::SessionRecord& shown = tab_->shownSession();
  const QString uid = shown.info.uid;
  QString technician = shown.info.identity.technician.simplified();
  // Without a typed technician the session's operating system user stands in as the name an
  // approver is compared with.
  if (technician.isEmpty()) technician = shown.info.osUser;
  record::store::Approval proposed;
  proposed.role = record::store::Approval::Role::Approved;
  proposed.meaning = record::store::defaultMeaning(proposed.role);
  const std::optional<record::lab::LabTarget> target = tab_->labTarget();
  std::optional<ApprovalEntry> entry = dialogs_.approve(proposed, technician, target.has_value());
  if (!entry) return;
  record::store::Approval* a = &entry->approval;
  // The stricter of what the lab asks now and what applied to the session.
  record::store::LabSettings lab = labSettings();
  // If the session was recorded under the rule and the lab has since switched it off, false ||
  // true still asks for a second person; switching it on later binds older sessions as well.
  lab.secondPerson = lab.secondPerson || shown.info.lab.secondPerson;
  const bool approval = a->role == record::store::Approval::Role::Approved;
  if (a->person.simplified().isEmpty()) {
    tell_(tr("Please type the name of the person who signs."), kTitle);
    return;
  }
  if (target) {
    // The signer's own login, checked by the server; the password goes no
    // further than that connection.
    const record::lab::LoginCheck signer = record::lab::LogInAs(*target, entry->login, entry->password);
    if (!signer.role) {
      tell_(tr("The signature was not recorded: the lab database did not let %1 in (%2).").arg(entry->login, signer.why),
            kTitle);
      return;
    }
    a->authenticatedAs = signer.role;
    if (approval && lab.secondPerson) {
      // The technician is who this rig's record goes to the lab database as.
      const record::lab::LoginCheck rig = record::lab::RecordRole(*target);
      // This check rests on the two database roles, not on the typed names. When the rig's own
      // role cannot be told, the approval is refused instead of passing unchecked.
      const QString why = rig.role ? record::store::authenticatedApprovalRefusal(lab, *rig.role, *signer.role)
                                   : tr("The approval was not recorded: who this rig's record goes to the lab "
                                        "database as cannot be told (%1), so the second person cannot be checked.")
                                         .arg(rig.why);
      if (!why.isEmpty()) {
        tell_(why, kTitle);
        return;
      }
    }
  } else if (approval) {
    // Without a lab database only the names are left to compare. A review skips this check.
    if (const QString why = record::store::approvalRefusal(lab, technician, a->person); !why.isEmpty()) {
      tell_(why, kTitle);
      return;
    }
  }
  a->person = a->person.simplified();
  a->osUser = recorder->session().info.osUser;
  a->at = QDateTime::currentDateTimeUtc();
  if (a->meaning.isEmpty()) a->meaning = record::store::defaultMeaning(a->role);
  QString why;
  if (!recorder->addApproval(uid, *a, &why)) {
    tell_(tr("The signature was not recorded: %1").arg(why), kTitle);
    return;
  }
  tell_(tr("%1 by %2 on %3 (UTC), recorded (%4).")
            .arg(approval ? tr("Approved") : tr("Reviewed"), a->person,
                 a->at.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 a->authenticatedAs ? tr("authenticated as %1").arg(*a->authenticatedAs) : tr("not authenticated")),
        kTitle);
  tab_->refresh();
}

// Rows 0 to 9 are the ten points; a row outside that range, such as a negative one, gets a message
// and nullptr. The window is deleted when it closes, so a caller must not keep the pointer beyond
// that.
QWidget* CalibrationDetails::openBudget() {
  const int row = tab_->selectedRow();
  if (row < 0 || row > 9) {
    tell_(tr("Please choose a point in the table first."), kTitle);
    return nullptr;
  }
  return openBudgetWindow(tab_->shownSession(), row, tab_);
}

}  // namespace window
