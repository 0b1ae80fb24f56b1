#pragma once
// What a certificate needs beside the measurements: the reference meter's
// calibration data, the laboratory and its procedure and decision rule,
// the conditions of the session, and who reviewed and approved it. The
// settings hold what the lab provisions (keys in docs/lab-administration.md); the record
// holds what applied to each session, so a certificate printed later states
// what was true on the day.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/SettingsKeys.h"
#include "metrology/DecisionRule.h"

namespace record::store {

// The reference meter's own calibration, as its certificate states it. Its
// due date is the identity's (typed on the Record tab).
struct ReferenceData {
  QString certificate;                      // its certificate's number
  std::optional<QDate> calibrated;          // date of its calibration
  std::optional<double> percentOfReading;   // U = a % of reading + b
  std::optional<double> offset;             // b, in flow units
  std::optional<double> k;                  // the coverage factor of that U
  std::optional<double> driftPercentPerYear;  // optional: a % of reading per year since `calibrated`
  bool operator==(const ReferenceData&) const = default;
};

// What of the reference's data a certificate needs and lacks, in words
// ("certificate number", ...); empty when complete. `due`: the identity's.
QStringList missingReferenceData(const ReferenceData& ref, const QString& meterSerial,
                                 const std::optional<QDate>& due);

// A serial that can name a settings group: not empty, no '/' or '\\'
// (which would open another group), no more than 64 characters.
bool usableReferenceSerial(const QString& serial);

// The reference's data from its settings' texts (get(key), "" when absent;
// the keys are common::keys::references).
// A text that is no number or date ("." the decimal point) reads as absent.
ReferenceData referenceFromKeys(const std::function<QString(const QString&)>& get);
// The texts to keep under each key, "" for an absent value.
std::vector<std::pair<QString, QString>> referenceToKeys(const ReferenceData& ref);

// The lab's settings (the keys are common::keys::lab).
struct LabSettings {
  QString name;
  QString address;
  QString procedure;
  QString revision;
  metrology::DecisionRule rule = metrology::DecisionRule::Simple;
  bool secondPerson = false;  // approval must be by someone other than the technician
  QString country;            // where it is: ISO 3166-1 alpha-2 ("GB"); "" when not given
  bool operator==(const LabSettings&) const = default;
};

// A country as ISO 3166-1 alpha-2 writes it ("GB" of " gb "); none for a
// text that is not two letters.
std::optional<QString> countryCode(const QString& text);

LabSettings labFromKeys(const std::function<QString(const QString&)>& get);
std::vector<std::pair<QString, QString>> labToKeys(const LabSettings& lab);
// What of the lab a certificate needs and lacks, in words.
QStringList missingLabData(const LabSettings& lab);

// Where the permissible error a session verified against comes from.
enum class MpeSource { Lab, Customer };
QString mpeSourceKey(MpeSource);  // "lab", "customer": as the record keeps it
std::optional<MpeSource> mpeSourceFrom(const QString&);
QString mpeSourceText(MpeSource);  // "the lab's setting", "the customer's requirement"

// The session's own conditions, typed on the Record tab.
struct Conditions {
  QString customer;
  QString receipt;                      // condition of the item on receipt
  std::optional<double> temperatureC;   // ambient, as measured
  std::optional<double> pressureKPa;
  std::optional<double> humidityPercent;  // relative humidity
  // What else a report states after ISO/IEC 17025 7.8.2.1: the date the
  // item was received, the customer's contact, any deviation from the
  // method (empty: none recorded), and whose the permissible error is.
  std::optional<QDate> received = std::nullopt;
  QString contact = QString();
  QString deviations = QString();
  MpeSource mpeSource = MpeSource::Lab;
  bool operator==(const Conditions&) const = default;
  // Whether the fields kept beside the session's row differ.
  bool sameDetails(const Conditions& o) const {
    return received == o.received && contact == o.contact && deviations == o.deviations && mpeSource == o.mpeSource;
  }
};

// A signature on the record: who, when, in which role, meaning what.
struct Approval {
  enum class Role { Reviewed, Approved };
  Role role = Role::Approved;
  QString person;   // as typed
  QString osUser;   // the computer's user who entered it
  QDateTime at;     // UTC
  QString meaning;  // what the signature means
  // The lab database's role the signer logged in as, with their own login
  // and password; none: not authenticated (no lab database).
  std::optional<QString> authenticatedAs = std::nullopt;
};

QString roleKey(Approval::Role);  // "reviewed", "approved"
std::optional<Approval::Role> roleFromKey(const QString&);
QString defaultMeaning(Approval::Role);

// Why `person` may not approve a session done by `technician`
// under `lab`; empty when they may.
QString approvalRefusal(const LabSettings& lab, const QString& technician, const QString& person);
// The same for authenticated identities: the lab database's role of the
// technician (the one the rig's record goes there as) and of the approver.
QString authenticatedApprovalRefusal(const LabSettings& lab, const QString& technicianRole,
                                     const QString& approverRole);

}  // namespace record::store
