/*
 * Converts the reference meter's and the laboratory's data between typed values and text settings,
 * and holds the rules for when they are complete and who may approve. Reading goes through a
 * getter for one key, writing returns key and text pairs, and the two sides have to agree on every
 * text form. Missing or malformed numbers and dates become empty optionals, which
 * missingReferenceData then lists by name. The refusal functions return an empty text when nothing
 * stands in the way.
 */
#include "record/store/CalibrationContext.h"

#include <algorithm>
#include <cmath>

namespace record::store {

namespace {

std::optional<double> numberFrom(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);  // C locale: "." only
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<QDate> dateFrom(const QString& text) {
  // A date that does not exist, such as 2027-02-30, is invalid and gives nothing, the same as an
  // empty text.
  const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

// An absent value becomes an empty text, which numberFrom reads back as absent. Values are kept to
// 12 significant digits.
QString numberText(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 12) : QString(); }

}  // namespace

QStringList missingReferenceData(const ReferenceData& ref, const QString& meterSerial,
                                 const std::optional<QDate>& due) {
  QStringList missing;
  if (meterSerial.trimmed().isEmpty()) missing << QStringLiteral("serial number");
  if (ref.certificate.trimmed().isEmpty()) missing << QStringLiteral("certificate number");
  if (!ref.calibrated) missing << QStringLiteral("calibration date");
  if (!due) missing << QStringLiteral("calibration due date");
  // Both terms must be present and not negative, and at least one must be above zero: 0.5 % with
  // an offset of 0 is complete, 0 % with 0 is listed as missing.
  if (!ref.percentOfReading || !ref.offset || *ref.percentOfReading < 0 || *ref.offset < 0 ||
      (*ref.percentOfReading == 0 && *ref.offset == 0))
    missing << QStringLiteral("expanded uncertainty (a % of reading + b)");
  // k must be positive; a zero or negative factor is listed just like an absent one.
  if (!ref.k || *ref.k <= 0) missing << QStringLiteral("coverage factor k of its uncertainty");
  return missing;
}

// The limits apply to the trimmed text: 1 to 64 characters, with neither kind of slash.
bool usableReferenceSerial(const QString& serial) {
  const QString s = serial.trimmed();
  return !s.isEmpty() && s.size() <= 64 && !s.contains(QLatin1Char('/')) && !s.contains(QLatin1Char('\\'));
}

ReferenceData referenceFromKeys(const std::function<QString(const QString&)>& get) {
  using namespace common::keys::references;
  ReferenceData r;
  r.certificate = get(kCertificate).trimmed();
  r.calibrated = dateFrom(get(kCalibrated));
  r.percentOfReading = numberFrom(get(kPercent));
  r.offset = numberFrom(get(kOffset));
  r.k = numberFrom(get(kK));
  r.driftPercentPerYear = numberFrom(get(kDrift));
  return r;
}

std::vector<std::pair<QString, QString>> referenceToKeys(const ReferenceData& r) {
  using namespace common::keys::references;
  // Qt::ISODate writes a date as yyyy-MM-dd, the form dateFrom expects, so a stored date reads
  // back unchanged.
  return {{kCertificate, r.certificate},
          {kCalibrated, r.calibrated ? r.calibrated->toString(Qt::ISODate) : QString()},
          {kPercent, numberText(r.percentOfReading)},
          {kOffset, numberText(r.offset)},
          {kK, numberText(r.k)},
          {kDrift, numberText(r.driftPercentPerYear)}};
}

LabSettings labFromKeys(const std::function<QString(const QString&)>& get) {
  using namespace common::keys::lab;
  LabSettings l;
  l.name = get(kName).trimmed();
  l.address = get(kAddress).trimmed();
  l.procedure = get(kProcedure).trimmed();
  l.revision = get(kRevision).trimmed();
  // An unknown or empty rule key falls back to simple acceptance.
  l.rule = metrology::ruleFromKey(get(kRule)).value_or(metrology::DecisionRule::Simple);
  const QString second = get(kSecondPerson).trimmed().toLower();
  // Case does not matter, so "TRUE" and "1" both switch it on; every other text, including an
  // empty one, leaves it off.
  l.secondPerson = second == QLatin1String("true") || second == QLatin1String("1");
  l.country = countryCode(get(kCountry)).value_or(QString());
  return l;
}

// Only the form is checked: " de" becomes "DE", while "DEU" and "D1" are refused. Whether such a
// country exists is not tested.
std::optional<QString> countryCode(const QString& text) {
  const QString code = text.trimmed().toUpper();
  if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; }))
    return std::nullopt;
  return code;
}

std::vector<std::pair<QString, QString>> labToKeys(const LabSettings& l) {
  using namespace common::keys::lab;
  // The rule and the second-person flag must be written in the forms labFromKeys recognises, or
  // they would read back as its defaults.
  return {{kName, l.name},
          {kAddress, l.address},
          {kProcedure, l.procedure},
          {kRevision, l.revision},
          {kRule, metrology::ruleKey(l.rule)},
          {kSecondPerson, l.secondPerson ? QStringLiteral("true") : QStringLiteral("false")},
          {kCountry, l.country}};
}

// The fields are tested without trimming, since labFromKeys has already trimmed them; settings
// built another way must be trimmed first. The revision and the country are not required.
QStringList missingLabData(const LabSettings& l) {
  QStringList missing;
  if (l.name.isEmpty()) missing << QStringLiteral("laboratory name");
  if (l.address.isEmpty()) missing << QStringLiteral("laboratory address");
  if (l.procedure.isEmpty()) missing << QStringLiteral("procedure");
  return missing;
}

QString mpeSourceKey(MpeSource s) {
  return s == MpeSource::Customer ? QStringLiteral("customer") : QStringLiteral("lab");
}

// The match is exact and case-sensitive, and the two keys must stay the ones mpeSourceKey writes.
// An unknown key gives nothing, so the caller decides what it means.
std::optional<MpeSource> mpeSourceFrom(const QString& key) {
  if (key == QLatin1String("lab")) return MpeSource::Lab;
  if (key == QLatin1String("customer")) return MpeSource::Customer;
  return std::nullopt;
}

QString mpeSourceText(MpeSource s) {
  return s == MpeSource::Customer ? QStringLiteral("the customer's requirement")
                                  : QStringLiteral("the lab's setting");
}

QString roleKey(Approval::Role r) {
  return r == Approval::Role::Reviewed ? QStringLiteral("reviewed") : QStringLiteral("approved");
}

// The inverse of roleKey: stored approvals are read through it, so changing a key here or there
// would make existing rows unrecognised.
std::optional<Approval::Role> roleFromKey(const QString& key) {
  if (key == QLatin1String("reviewed")) return Approval::Role::Reviewed;
  if (key == QLatin1String("approved")) return Approval::Role::Approved;
  return std::nullopt;
}

QString defaultMeaning(Approval::Role r) {
  return r == Approval::Role::Reviewed
             ? QStringLiteral("I have reviewed the record of this calibration and found it complete and correct.")
             : QStringLiteral("I authorise the release of this certificate.");
}

QString approvalRefusal(const LabSettings& lab, const QString& technician, const QString& person) {
  // simplified() trims the ends and reduces inner runs of spaces to one, on both names, so "a  b "
  // and "A B" count as the same person.
  const QString who = person.simplified();
  if (who.isEmpty()) return QStringLiteral("Please type the name of the person who signs.");
  // The empty name is refused above in every case, while the comparison with the technician
  // applies only when the lab asks for a second person.
  if (lab.secondPerson && who.compare(technician.simplified(), Qt::CaseInsensitive) == 0)
    return QStringLiteral(
        "The lab's settings ask for approval by a person other than the technician (%1). "
        "Please have a second person approve.")
        .arg(technician.simplified());
  return QString();
}

QString authenticatedApprovalRefusal(const LabSettings& lab, const QString& technicianRole,
                                     const QString& approverRole) {
  // Here the database roles are compared instead of typed names, and exactly, with case. Two empty
  // roles are equal too and are therefore refused when a second person is required.
  if (!lab.secondPerson || technicianRole != approverRole) return QString();
  return QStringLiteral(
             "The lab's settings ask for approval by a person other than the technician: %1 is the lab database "
             "role this rig's record is kept under. Please have a second person approve with their own login.")
      .arg(approverRole);
}

}  // namespace record::store
