#pragma once
// The small dialogs of the Record tab for what a certificate states beside
// the measurements: the lab's settings, the reference meter's calibration
// data, the session's conditions, a review or an approval. Each returns
// what was entered, or nothing when cancelled; what is typed is checked
// before the dialog closes, and a text that is no number or date is said
// so plainly.

#include <QDate>
#include <QString>
#include <optional>

#include "record/store/CalibrationContext.h"

class QWidget;

namespace window {

// The reference's data as typed for one serial, with its due date.
struct ReferenceEntry {
  QString serial;
  std::optional<QDate> due;
  record::store::ReferenceData data;
};

// The texts of the reference's fields, and of the conditions' numbers.
struct ReferenceTexts {
  QString certificate, calibrated, due, percent, offset, k, drift;
};
struct ConditionsTexts {
  QString customer, receipt, temperature, pressure, humidity;
  QString received = QString(), contact = QString(), deviations = QString();
  record::store::MpeSource mpeSource = record::store::MpeSource::Lab;
};

// Parses and checks the texts; `why` names the first field at fault.
std::optional<ReferenceEntry> parseReference(const QString& serial, const ReferenceTexts& t, QString* why);
std::optional<record::store::Conditions> parseConditions(const ConditionsTexts& t, QString* why);

std::optional<record::store::LabSettings> editLabDialog(QWidget* parent, const record::store::LabSettings& now);
std::optional<ReferenceEntry> editReferenceDialog(QWidget* parent, const ReferenceEntry& now, const QString& units);
std::optional<record::store::Conditions> editConditionsDialog(QWidget* parent, const record::store::Conditions& now);
// A signature as entered: with a lab database, also the signer's own
// login and password for it, which are checked there and never kept.
struct ApprovalEntry {
  record::store::Approval approval;
  QString login;
  QString password;
};

// `proposed` gives the role, person and meaning to start from; `technician`
// is shown, so the signer sees whose work it is. `withLogin`: the signer's
// lab-database login and password are asked too (the password in a field
// that shows no characters).
std::optional<ApprovalEntry> approvalDialog(QWidget* parent, const record::store::Approval& proposed,
                                            const QString& technician, bool withLogin);

}  // namespace window
