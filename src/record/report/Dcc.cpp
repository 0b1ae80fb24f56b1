// The DCC in the order the schema gives its rings: the administrative data,
// the measurement results, the document. Every figure comes from the same
// functions the PDF's tables are made with; a value the record lacks is
// left out, never written as 0.
#include "record/report/Dcc.h"

#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

#include "common/HiddenCharacters.h"
#include "common/Numbers.h"
#include "link/RegisterTable.h"
#include "metrology/Conformity.h"
#include "metrology/StudentT.h"
#include "record/report/CertificateStatements.h"
#include "record/report/DsiUnits.h"
#include "record/report/PointResults.h"
#include "record/report/RunBudget.h"
#include "record/report/SettingsText.h"
#include "record/report/VerificationBudget.h"
#include "record/report/VerificationStage.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// XML readers compare a namespace character by character and never open it as an address, so even
// an added slash would make the elements unknown to them. The prefixes are bound to these two in
// dccXml().
const QString kDcc = QStringLiteral("https://ptb.de/dcc");
const QString kSi = QStringLiteral("https://ptb.de/si");
const QString kLanguage = QStringLiteral("en");
// ISO 3166-1's code for a country not given (the lab's settings name none).
const QString kUnknownCountry = QStringLiteral("ZZ");

// An expanded uncertainty as si:expandedUnc states it.
struct Expanded {
  // In the unit of the value it is stated with; the caller sees to it that the two match.
  double u = 0;
  double k = 2;
  // A fraction, not a percentage: 0.9545 stands for 95.45 %.
  double probability = 0.9545;
};

// A text as the record holds it, fit for XML: a hidden control character
// (which XML 1.0 cannot carry) shows as its code, as on the PDF.
QString clean(const QString& s) { return common::text::withVisibleCodes(s, false).trimmed(); }

// A sentence without its full stop, to go on in a longer one.
QString withoutStop(QString s) {
  // Trimmed first, since a blank after the stop would hide it from the loop: "Approved for issue.
  // " becomes "Approved for issue".
  s = s.trimmed();
  while (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

// Only a positive point needs its sign added: 60 gives "+60 % point", -60 gives "-60 % point", 0
// gives "0 % point".
QString pointName(int percent) {
  return (percent > 0 ? QStringLiteral("+%1 % point") : QStringLiteral("%1 % point")).arg(percent);
}

// Has no default branch, so that a compiler can warn when a new decision is added without its
// word. The empty text after the switch makes element() write nothing.
QString conformityWord(metrology::Conformity c) {
  switch (c) {
    case metrology::Conformity::Pass:
      return QStringLiteral("pass");
    case metrology::Conformity::ConditionalPass:
      return QStringLiteral("conditionalPass");
    case metrology::Conformity::ConditionalFail:
      return QStringLiteral("conditionalFail");
    case metrology::Conformity::Fail:
      return QStringLiteral("fail");
  }
  return QString();
}

// The first operation that names a unit decides for the whole certificate, and within one
// operation the match comes before the verification. An empty result means that no operation named
// one.
QString unitsOf(const store::SessionRecord& s) {
  for (const store::OperationRecord& op : s.operations) {
    if (op.match && !op.match->setup.units.isEmpty()) return op.match->setup.units;
    if (op.verification && !op.verification->setup.point.units.isEmpty()) return op.verification->setup.point.units;
  }
  return QString();
}

// The day is taken at the session's own offset and not at the computer's: 23:30 UTC with an offset
// of 7200 seconds is 01:30 on the next day. The same record thus gives the same date wherever it
// is exported.
QDate localDate(const QDateTime& t, const store::SessionInfo& info) {
  return t.toOffsetFromUtc(info.utcOffsetSeconds).date();
}

// Starts from the session's end, or its start when no end is recorded, and moves on to the end of
// a later operation. A session cut off without an end is therefore dated by what was last done in
// it.
QDate lastDay(const store::SessionRecord& s) {
  QDateTime last = s.info.end.value_or(s.info.start);
  for (const store::OperationRecord& op : s.operations) last = std::max(last, op.end.value_or(op.start));
  return localDate(last, s.info);
}

// The writer of one DCC: the elements of the schema this program uses.
class Writer {
 public:
  // The bytes go straight into the caller's array, which must outlive the Writer; dccXml()
  // declares the array first for that.
  explicit Writer(QByteArray* out) : xml_(out) {
    xml_.setAutoFormatting(true);
    xml_.setAutoFormattingIndent(1);
  }

  // For what the helpers do not cover: attributes and elements of the other namespace. Whoever
  // opens an element through it must close it as well.
  QXmlStreamWriter& xml() { return xml_; }

  // Each call needs its own end(). The attribute has to follow the start tag at once, because the
  // tag is closed as soon as text or a child is written.
  void start(const QString& name, const QString& refType = QString()) {
    xml_.writeStartElement(kDcc, name);
    if (!refType.isEmpty()) xml_.writeAttribute(QStringLiteral("refType"), refType);
  }
  // Closes the innermost open element, whatever its name, so a missing or extra call shifts the
  // nesting of all that follows.
  void end() { xml_.writeEndElement(); }
  // A text element of the schema's not-empty kind; none for an empty text.
  void element(const QString& name, const QString& text) {
    // Cleaned before the test, so a text of nothing but blanks counts as empty too.
    if (const QString t = clean(text); !t.isEmpty()) xml_.writeTextElement(kDcc, name, t);
  }
  // <name><content lang="en">…</content></name>: a text or rich content.
  void text(const QString& name, const QString& content) {
    // Unlike element(), this writes its element for an empty text as well; a caller that wants it
    // left out tests the content first. Markup characters in the content are escaped by
    // writeCharacters().
    start(name);
    xml_.writeStartElement(kDcc, QStringLiteral("content"));
    xml_.writeAttribute(QStringLiteral("lang"), kLanguage);
    xml_.writeCharacters(clean(content));
    xml_.writeEndElement();
    end();
  }
  void identification(const QString& issuer, const QString& value, const QString& name) {
    // Without a value the whole identification is dropped, as an issuer and a name alone identify
    // nothing. Callers can therefore pass a tag or work order without testing it.
    if (clean(value).isEmpty()) return;
    start(QStringLiteral("identification"));
    element(QStringLiteral("issuer"), issuer);
    element(QStringLiteral("value"), value);
    text(QStringLiteral("name"), name);
    end();
  }
  // A place known only as text: the schema's "further" line of a location.
  void location(const QString& further) {
    // The content is always written, so customer() passes a sentence of its own when nothing is
    // recorded.
    start(QStringLiteral("location"));
    text(QStringLiteral("further"), further);
    end();
  }

  // Writes the number with its unit and, if given, the uncertainty nested inside it. The value
  // must be finite: quantity() tests that, direct callers have to know it.
  void real(double value, const QString& unit, const std::optional<Expanded>& expanded = std::nullopt) {
    xml_.writeStartElement(kSi, QStringLiteral("real"));
    xml_.writeTextElement(kSi, QStringLiteral("value"), common::num::General(value));
    xml_.writeTextElement(kSi, QStringLiteral("unit"), unit);
    if (expanded) {
      xml_.writeStartElement(kSi, QStringLiteral("expandedUnc"));
      xml_.writeTextElement(kSi, QStringLiteral("uncertainty"), metrology::statedUncertainty(expanded->u));
      xml_.writeTextElement(kSi, QStringLiteral("coverageFactor"), metrology::statedFactor(expanded->k));
      xml_.writeTextElement(kSi, QStringLiteral("coverageProbability"),
                            QString::number(expanded->probability, 'f', 4));
      xml_.writeTextElement(kSi, QStringLiteral("distribution"), QStringLiteral("normal"));
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }
  // A dcc:quantity of one si:real (a value the record lacks writes none).
  void quantity(const QString& refType, const QString& name, const std::optional<double>& value, const QString& unit,
                const std::optional<Expanded>& expanded = std::nullopt) {
    // NaN and infinity are treated like an absent value: the quantity is left out whole, with its
    // name.
    if (!value || !std::isfinite(*value)) return;
    start(QStringLiteral("quantity"), refType);
    text(QStringLiteral("name"), name);
    // The uncertainty is tested apart from the value, so a U that is not finite costs only the U
    // and the value is still stated.
    real(*value, unit, expanded && std::isfinite(expanded->u) ? expanded : std::nullopt);
    end();
  }
  // For a plain sentence among the quantities of a data element, such as a match decision.
  void dataText(const QString& content) {
    start(QStringLiteral("text"));
    xml_.writeStartElement(kDcc, QStringLiteral("content"));
    xml_.writeAttribute(QStringLiteral("lang"), kLanguage);
    xml_.writeCharacters(clean(content));
    xml_.writeEndElement();
    end();
  }
  // The traceable flag has three states: true and false are written out, and an absent one writes
  // no element. An empty norm is dropped by element(), while the name and the declaration are
  // always written.
  void statement(const QString& name, const QString& norm, const QString& declaration,
                 std::optional<bool> traceable = std::nullopt) {
    start(QStringLiteral("statement"));
    text(QStringLiteral("name"), name);
    if (traceable) element(QStringLiteral("traceable"), *traceable ? QStringLiteral("true") : QStringLiteral("false"));
    element(QStringLiteral("norm"), norm);
    text(QStringLiteral("declaration"), declaration);
    end();
  }

 private:
  QXmlStreamWriter xml_;
};

// The error's U with its k from Student's t for about 95.45 %.
std::optional<Expanded> expandedOf(const metrology::Budget& b, std::optional<double> u) {
  // A U is stated only together with its k, since without it a reader cannot get back to the
  // standard uncertainty. The u passed in must be in the unit of the value beside it: expandedFs
  // for % of full scale, budget.expanded for flow units.
  if (!u || !b.k) return std::nullopt;
  return Expanded{*u, *b.k, metrology::twoSigmaProbability()};
}

// The reference's own U at a flow, from its certificate (a % of reading +
// b, k), taken as normal: the probability its k covers.
std::optional<Expanded> referenceU(const store::ReferenceData& r, double flow) {
  // All three figures of the reference's certificate are needed; one missing, or a k below 1,
  // gives no U at all.
  if (!r.percentOfReading || !r.offset || !r.k || *r.k < 1) return std::nullopt;
  // The magnitude of the flow is used, so that a reverse flow does not shrink U. With a = 0.5, b =
  // 0.02 and a flow of -100 it is 100 * 0.5 / 100 + 0.02 = 0.52.
  const double u = std::fabs(flow) * *r.percentOfReading / 100.0 + *r.offset;
  // The share of a normal distribution within k standard deviations: k = 2 gives erf(2 / 1.4142) =
  // 0.9545, and k = 1 gives 0.6827.
  return Expanded{u, *r.k, std::erf(*r.k / std::sqrt(2.0))};
}

// ---- administrative data

void software(Writer& w, const CertificateIssue& issue) {
  // The outer element is the list and the inner one its single entry, the program that issues the
  // certificate.
  w.start(QStringLiteral("dccSoftware"));
  w.start(QStringLiteral("software"));
  w.text(QStringLiteral("name"), issue.program);
  w.element(QStringLiteral("release"), issue.version);
  w.element(QStringLiteral("type"), QStringLiteral("application"));
  w.end();
  w.end();
}

void coreData(Writer& w, const store::SessionRecord& s, const CertificateIssue& issue) {
  w.start(QStringLiteral("coreData"));
  // element() would drop an empty country and leave this entry out of the core data, so a code for
  // "unknown" stands in. laboratory() leaves the country out instead.
  w.element(QStringLiteral("countryCodeISO3166_1"), s.info.lab.country.isEmpty() ? kUnknownCountry : s.info.lab.country);
  w.element(QStringLiteral("usedLangCodeISO639_1"), kLanguage);
  w.element(QStringLiteral("mandatoryLangCodeISO639_1"), kLanguage);
  w.element(QStringLiteral("uniqueIdentifier"), issue.number);
  w.start(QStringLiteral("identifications"));
  // The session's own identifier leads from the certificate back to the record it was made from;
  // the work order follows if there is one.
  w.identification(QStringLiteral("calibrationLaboratory"), s.info.uid,
                   QStringLiteral("Session in the calibration record"));
  w.identification(QStringLiteral("calibrationLaboratory"), s.info.identity.workOrder, QStringLiteral("Work order"));
  w.end();
  if (const std::optional<QDate>& received = s.info.conditions.received; received && received->isValid())
    w.element(QStringLiteral("receiptDate"), received->toString(Qt::ISODate));
  // Both days are those of the work, not of the export; the issue date below comes from the issue.
  w.element(QStringLiteral("beginPerformanceDate"), sessionDay(s.info).toString(Qt::ISODate));
  w.element(QStringLiteral("endPerformanceDate"), lastDay(s).toString(Qt::ISODate));
  w.element(QStringLiteral("performanceLocation"), QStringLiteral("laboratory"));
  w.element(QStringLiteral("issueDate"), issue.issued.toString(Qt::ISODate));
  // Written only for a certificate that takes the place of an earlier one, whose number it then
  // names.
  if (!issue.replaces.isEmpty()) {
    w.start(QStringLiteral("reportAmendedSubstituted"));
    w.element(QStringLiteral("typeOfChange"), QStringLiteral("substituted"));
    w.element(QStringLiteral("replacedUniqueIdentifier"), issue.replaces);
    w.end();
  }
  w.end();
}

void items(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("items"));
  w.start(QStringLiteral("item"));
  w.text(QStringLiteral("name"), QStringLiteral("VKR7K4 differential-pressure flow transmitter"));
  // Tested here because the fixed words in front would otherwise be written with nothing after
  // them.
  if (!clean(s.info.conditions.receipt).isEmpty())
    w.text(QStringLiteral("description"),
           QStringLiteral("Condition on receipt: %1").arg(s.info.conditions.receipt));
  w.element(QStringLiteral("model"), QStringLiteral("VKR7K4"));
  w.start(QStringLiteral("identifications"));
  // The issuer tells who gave the mark: the serial number is the manufacturer's, the tag is the
  // owner's.
  w.identification(QStringLiteral("manufacturer"), s.info.identity.serial, QStringLiteral("Serial number"));
  w.identification(QStringLiteral("owner"), s.info.identity.tag, QStringLiteral("Tag"));
  w.end();
  w.end();
  w.end();
}

void laboratory(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("calibrationLaboratory"));
  w.start(QStringLiteral("contact"));
  w.text(QStringLiteral("name"), s.info.lab.name);
  w.start(QStringLiteral("location"));
  if (!s.info.lab.country.isEmpty()) w.element(QStringLiteral("countryCode"), s.info.lab.country);
  // The address is kept as lines of text and becomes one line here; empty lines are skipped so
  // that no double comma appears. "Hall 3", an empty line and "Riverside" become "Hall 3,
  // Riverside".
  w.text(QStringLiteral("further"), s.info.lab.address.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(", ")));
  w.end();
  w.end();
  w.end();
}

void person(Writer& w, const QString& name, const QString& role, const QString& description, bool mainSigner) {
  w.start(QStringLiteral("respPerson"));
  w.start(QStringLiteral("person"));
  // text() would write an empty name as it is, so a missing person is stated in words.
  w.text(QStringLiteral("name"), clean(name).isEmpty() ? QStringLiteral("not recorded") : name);
  w.end();
  w.text(QStringLiteral("description"), description);
  w.element(QStringLiteral("role"), role);
  // Only the main signer gets the element; for the others its absence says enough.
  if (mainSigner) w.element(QStringLiteral("mainSigner"), QStringLiteral("true"));
  w.end();
}

// The technician comes first, then each signature in the order of the record. Signatures that no
// longer hold are listed as well, with a note, so that the certificate does not hide them.
void responsiblePersons(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("respPersons"));
  person(w, s.info.identity.technician, QStringLiteral("technician"),
         QStringLiteral("Calibrated the transmitter on the rig %1.").arg(s.info.host), false);
  // The main signer: the latest approval that still holds.
  const store::Approval* signer = nullptr;
  // The loop does not stop at the first match, so the last approval in the list that still holds
  // wins. A review never counts. With none found the pointer stays null and nobody is marked
  // below.
  for (const store::Approval& a : s.approvals)
    if (a.role == store::Approval::Role::Approved && approvalCurrent(s, a)) signer = &a;
  for (const store::Approval& a : s.approvals) {
    const bool approval = a.role == store::Approval::Role::Approved;
    // Tells a signature backed by a database login from a name that was merely typed in.
    const QString who = a.authenticatedAs
                            ? QStringLiteral("authenticated as the lab database's role %1").arg(*a.authenticatedAs)
                            : QStringLiteral("not authenticated");
    // All five values go in with one arg() call, which does not look for markers in the inserted
    // texts; in a chain of calls a "%4" inside somebody's remark would be replaced. The meaning
    // loses its own stop because the sentence supplies one.
    QString said = QStringLiteral("%1 at %2 UTC: %3. Entered by the computer's user %4; %5.")
                       .arg(approval ? QStringLiteral("Approved") : QStringLiteral("Reviewed"),
                            a.at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")), withoutStop(a.meaning), a.osUser,
                            who);
    if (!approvalCurrent(s, a)) said += QStringLiteral(" Given before later operations: no longer valid.");
    // Compares addresses, which works because both loops refer to the elements of the session's
    // own list and not to copies.
    person(w, a.person, approval ? QStringLiteral("approver") : QStringLiteral("reviewer"), said, &a == signer);
  }
  w.end();
}

void customer(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("customer"));
  // The name and the location are written in any case, with words in place of what the record
  // lacks, so that a gap can be seen.
  w.text(QStringLiteral("name"),
         clean(s.info.conditions.customer).isEmpty() ? QStringLiteral("not recorded") : s.info.conditions.customer);
  const QString contact = clean(s.info.conditions.contact);
  w.location(contact.isEmpty() ? QStringLiteral("No contact recorded.") : QStringLiteral("Contact: %1").arg(contact));
  w.end();
}

void statements(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("statements"));
  // The rule is given in full here, once for the certificate; the single points later give only
  // its name.
  w.statement(QStringLiteral("Decision rule"), QStringLiteral("ILAC-G8:2019"),
              QStringLiteral("%1 TUR = permissible error / U; a TUR below %2 is flagged.")
                  .arg(metrology::ruleStatement(s.info.lab.rule))
                  .arg(metrology::kMinimumTur));
  w.statement(QStringLiteral("Uncertainty"), QStringLiteral("JCGM 100:2008"),
              QStringLiteral("Each reported expanded uncertainty is the standard uncertainty multiplied by its own "
                             "coverage factor k, stated with it: k comes from Student's t for that result's effective "
                             "degrees of freedom (Welch\u2013Satterthwaite) and a coverage probability of 95.45 %, "
                             "so that the interval corresponds to a coverage probability of approximately 95 %."));
  w.statement(QStringLiteral("Permissible error"), QString(),
              QStringLiteral("The permissible error each verified point is judged against is %1.")
                  .arg(store::mpeSourceText(s.info.conditions.mpeSource)));
  const QString deviations = clean(s.info.conditions.deviations);
  // An empty field is stated as "None recorded.", which says that the record holds nothing, not
  // that there were no deviations.
  w.statement(QStringLiteral("Deviations from the method"), QString(),
              deviations.isEmpty() ? QStringLiteral("None recorded.") : deviations);
  // The one statement that sets the traceable flag; the others leave that element out.
  w.statement(QStringLiteral("Traceability"), QString(),
              QStringLiteral("The reference is traceable to national standards through its calibration certificate %1.")
                  .arg(s.info.reference.certificate),
              true);
  w.statement(QStringLiteral("Indication"), QString(),
              QStringLiteral("The transmitter's indication is computed from the X bits it measures (\"!M\") through "
                             "the linearisation table it held at the time (registers 43 to 62); the reference "
                             "meter's reading is the reference value. Error = indicated \u2212 reference."));
  // This note and the next are independent of each other, and a session can carry both.
  if (s.info.interrupted)
    w.statement(QStringLiteral("Note"), QString(), QStringLiteral("The session was interrupted before it ended."));
  if (s.info.incomplete)
    w.statement(QStringLiteral("Note"), QString(),
                QStringLiteral("The record of this session is incomplete: the store failed during it."));
  w.statement(QStringLiteral("Scope"), QString(),
              QStringLiteral("The results relate only to the item calibrated. This certificate shall not be "
                             "reproduced except in full without the written approval of the laboratory."));
  w.end();
}

// The calls follow the sequence of the schema, which fixes the order of these elements; swapping
// two of them would make the document invalid.
void administrativeData(Writer& w, const store::SessionRecord& s, const CertificateIssue& issue) {
  w.start(QStringLiteral("administrativeData"));
  software(w, issue);
  coreData(w, s, issue);
  items(w, s);
  laboratory(w, s);
  responsiblePersons(w, s);
  customer(w, s);
  statements(w, s);
  w.end();
}

// ---- measurement results

void methods(Writer& w, const store::SessionRecord& s) {
  w.start(QStringLiteral("usedMethods"));
  w.start(QStringLiteral("usedMethod"));
  w.text(QStringLiteral("name"), s.info.lab.procedure);
  // The name is always written; the revision only when there is one, so that "Revision" does not
  // stand alone.
  if (!clean(s.info.lab.revision).isEmpty())
    w.text(QStringLiteral("description"), QStringLiteral("Revision %1").arg(s.info.lab.revision));
  w.end();
  w.end();
}

void referenceMeter(Writer& w, const store::SessionRecord& s, const QString& unit) {
  const store::ReferenceData& r = s.info.reference;
  const store::Identity& id = s.info.identity;
  // Overdue if the record says so or if the due day lies before the day of the session. The
  // comparison is strict: a meter due on the very day of calibration still counts as in
  // calibration.
  const bool overdue = id.meterOverdue || (id.meterDue && *id.meterDue < sessionDay(s.info));
  w.start(QStringLiteral("measuringEquipments"));
  w.start(QStringLiteral("measuringEquipment"));
  w.text(QStringLiteral("name"), QStringLiteral("VKR9M2 reference flow meter"));
  QString said = QStringLiteral("Calibrated on %1, calibration due %2: %3. Its expanded uncertainty: a % of reading "
                                "+ b, with its coverage factor k.")
                     .arg(r.calibrated ? r.calibrated->toString(Qt::ISODate) : QString(),
                          id.meterDue ? id.meterDue->toString(Qt::ISODate) : QString(),
                          overdue ? QStringLiteral("OVERDUE on the day of calibration")
                                  : QStringLiteral("in calibration on the day"));
  // Tested for presence and not for its size, so an allowance of 0 is stated as well.
  if (r.driftPercentPerYear)
    said += QStringLiteral(" Drift allowance %1 % of reading a year.").arg(common::num::General(*r.driftPercentPerYear));
  w.text(QStringLiteral("description"), said);
  w.element(QStringLiteral("model"), QStringLiteral("VKR9M2"));
  w.start(QStringLiteral("identifications"));
  w.identification(QStringLiteral("manufacturer"), id.meterSerial, QStringLiteral("Serial number"));
  w.identification(QStringLiteral("other"), r.certificate, QStringLiteral("Calibration certificate of the reference"));
  w.end();
  w.start(QStringLiteral("measuringEquipmentQuantities"));
  // Writes the bare number without a quantity around it, and so calls real() directly. A
  // coefficient the record lacks is skipped with its name.
  const auto primitive = [&](const QString& name, const std::optional<double>& v, const QString& u) {
    if (!v) return;
    w.start(QStringLiteral("measuringEquipmentQuantity"));
    w.text(QStringLiteral("name"), name);
    w.real(*v, u);
    w.end();
  };
  primitive(QStringLiteral("Expanded uncertainty, a: % of reading"), r.percentOfReading, QStringLiteral("\\percent"));
  // The constant part b is in flow units and not a percentage, so it takes the unit found for the
  // session; U at a flow is then a % of that flow plus b.
  primitive(QStringLiteral("Expanded uncertainty, b"), r.offset, unit);
  primitive(QStringLiteral("Coverage factor k"), r.k, QStringLiteral("\\one"));
  w.end();
  w.end();
  w.end();
}

void environment(Writer& w, const store::SessionRecord& s) {
  const store::Conditions& c = s.info.conditions;
  // Without any of the three the enclosing element is not opened, as it would stay empty. The test
  // is for presence, so a recorded 0 degrees is still a value.
  if (!c.temperatureC && !c.pressureKPa && !c.humidityPercent) return;
  w.start(QStringLiteral("influenceConditions"));
  // The name is written twice, once for the condition and once for the quantity in its data.
  const auto condition = [&](const QString& name, const std::optional<double>& v, const QString& unit) {
    if (!v) return;
    w.start(QStringLiteral("influenceCondition"));
    w.text(QStringLiteral("name"), name);
    w.start(QStringLiteral("data"));
    w.quantity(QString(), name, v, unit);
    w.end();
    w.end();
  };
  condition(QStringLiteral("Ambient temperature"), c.temperatureC,
            QStringLiteral("\\degreecelsius"));
  condition(QStringLiteral("Ambient pressure"), c.pressureKPa,
            QStringLiteral("\\kilo\\pascal"));
  condition(QStringLiteral("Relative humidity"), c.humidityPercent,
            QStringLiteral("\\percent"));
  w.end();
}

// The statement of conformity of one error: the decision under the lab's
// rule, with the permissible error and the TUR.
void conformity(Writer& w, const store::SessionRecord& s, const ErrorStatement& e) {
  // Must be called while the quantity it judges is still open and after its number, as
  // verifiedPoint() does, because the metadata belongs to that quantity.
  w.start(QStringLiteral("measurementMetaData"));
  w.start(QStringLiteral("metaData"), QStringLiteral("basic_conformity"));
  w.text(QStringLiteral("name"), QStringLiteral("Statement of conformity"));
  QString said = QStringLiteral("Permissible error \u00b1%1 % of full scale; %2")
                     .arg(common::num::General(e.mpe), metrology::ruleName(s.info.lab.rule));
  // A TUR of 3.333 reads "TUR = 3.3" here, and the data below rounds it as round(33.33) / 10 =
  // 3.3, so the sentence and the figure agree. The remark on a low TUR appears only when the
  // statement flags it.
  if (e.tur)
    said += QStringLiteral("; TUR = %1%2")
                .arg(QString::number(*e.tur, 'f', 1),
                     e.lowTur ? QStringLiteral(" (below %1)").arg(metrology::kMinimumTur) : QString());
  if (!e.decision) said += QStringLiteral("; no decision: the expanded uncertainty is not known");
  w.text(QStringLiteral("declaration"), said + QLatin1Char('.'));
  // Without a decision there is no conformity element at all; the sentence above then gives the
  // reason.
  if (e.decision) w.element(QStringLiteral("conformity"), conformityWord(*e.decision));
  w.start(QStringLiteral("data"));
  w.quantity(QString(), QStringLiteral("Permissible error, % of full scale"), e.mpe,
             QStringLiteral("\\percent"));
  // The TUR as the certificate states it, to one decimal.
  if (e.tur)
    w.quantity(QString(), QStringLiteral("Test uncertainty ratio"), std::round(*e.tur * 10) / 10, QStringLiteral("\\one"));
  w.end();
  w.end();
  w.end();
}

// One verified point: the reference and indicated flows and the error, in
// % of full scale and in flow units, each with its U; the conformity on the
// error in % of full scale.
void verifiedPoint(Writer& w, const store::SessionRecord& s, const store::VerificationRun& run,
                   const ErrorStatement& e, const QString& unit) {
  // The run must have a result; stageResult() passes one only together with its error statement.
  const store::VerificationResult& r = *run.result;
  w.start(QStringLiteral("result"));
  w.text(QStringLiteral("name"), pointName(run.setup.point.percent));
  w.start(QStringLiteral("data"));
  // The reference's U is worked out at the mean flow of this point, as part of it grows with the
  // reading.
  w.quantity(QStringLiteral("basic_referenceValue"), QStringLiteral("Reference flow, mean"), r.referenceMean, unit,
             referenceU(s.info.reference, r.referenceMean));
  w.quantity(QStringLiteral("basic_measuredValue"), QStringLiteral("Indicated flow, mean"), r.indicatedMean, unit);
  // Opened by hand and not through quantity(), which closes its element itself and would leave no
  // place for the conformity inside it.
  w.start(QStringLiteral("quantity"), QStringLiteral("basic_measurementError"));
  w.text(QStringLiteral("name"), QStringLiteral("Error, % of full scale"));
  w.real(r.errorFs, QStringLiteral("\\percent"), expandedOf(e.budget, e.expandedFs));
  conformity(w, s, e);
  w.end();
  // Turned back into flow units: an error of 0.4 % with a full scale of 250 is 0.4 / 100 * 250 =
  // 1. Its U is the budget's own figure in flow units, not the one in percent used above.
  w.quantity(QStringLiteral("basic_measurementError"), QStringLiteral("Error"), r.errorFs / 100.0 * r.fullScale, unit,
             expandedOf(e.budget, e.budget.expanded));
  w.quantity(QString(), QStringLiteral("Error, % of reading"), r.errorReading, QStringLiteral("\\percent"));
  w.quantity(QString(), QStringLiteral("Reading pairs"), double(r.count), QStringLiteral("\\one"));
  w.end();
  w.end();
}

// A linearisation table: each of its four rows (registers 43 to 62) as a
// list of five integers, NaN where the record does not know an entry.
void linearTable(Writer& w, const SettingsText& text, const LinearTable::Entries<bool>& unconfirmed) {
  w.start(QStringLiteral("result"));
  w.text(QStringLiteral("name"), QStringLiteral("Linearisation table"));
  QStringList notRead;
  // Twenty entries are the four rows of five points. The index i is the table's own numbering,
  // which registerAt() turns into the register named in the text.
  for (int i = 0; i < 20; ++i)
    if (unconfirmed[size_t(i)]) notRead << QString::number(LinearTable::registerAt(i));
  w.text(QStringLiteral("description"),
         QStringLiteral("The transmitter's table at the 20, 40, 60, 80 and 100 % points; NaN: not known.%1")
             .arg(notRead.isEmpty() ? QString()
                                    : QStringLiteral(" Written in this session and not read back since: registers %1.")
                                          .arg(notRead.join(QStringLiteral(", ")))));
  w.start(QStringLiteral("data"));
  const char* names[4] = {"Positive X", "Positive Y", "Negative X", "Negative Y"};
  // The positive points take the rows from 0 and the negative ones those from kPoints; an odd r
  // picks Y, an even one X. For r = 3 and k = 1 that is the Y register of row 5 + 1 = 6.
  const int firstRow[4] = {0, 0, LinearTable::kPoints, LinearTable::kPoints};
  for (int r = 0; r < 4; ++r) {
    const auto reg = [&](int k) {
      return r % 2 ? LinearTable::yRegister(firstRow[r] + k) : LinearTable::xRegister(firstRow[r] + k);
    };
    QStringList values;
    for (int k = 0; k < LinearTable::kPoints; ++k) {
      const std::optional<double>& v = text.table[size_t(LinearTable::indexOf(reg(k)))];
      // A gap is filled and not skipped, because the place in the list tells the point: if the
      // second value is unknown, the third must still stand third.
      values << (v ? common::num::General(*v) : QStringLiteral("NaN"));
    }
    w.start(QStringLiteral("quantity"));
    w.text(QStringLiteral("name"), QStringLiteral("%1 (registers %2 to %3)")
                                       .arg(QLatin1String(names[r]))
                                       .arg(reg(0))
                                       .arg(reg(LinearTable::kPoints - 1)));
    // Uses the writer directly, as real() holds a single number. The one unit given applies to the
    // entire list.
    w.xml().writeStartElement(kSi, QStringLiteral("realListXMLList"));
    w.xml().writeTextElement(kSi, QStringLiteral("valueXMLList"), values.join(QLatin1Char(' ')));
    w.xml().writeTextElement(kSi, QStringLiteral("unitXMLList"), QStringLiteral("\\one"));
    w.xml().writeEndElement();
    w.end();
  }
  w.end();
  w.end();
}

// Which verification of a point a stage states.
enum class Stage { AsFound, AsLeft, Unadjusted };

// Writes one measurement result with its description, its stage as an influence condition, the
// verified points and the table. The stage also serves as the index into both text arrays, so
// their order must follow the enum's.
void stageResult(Writer& w, const store::SessionRecord& s, Stage stage, const Lookups& lookups, const QString& unit) {
  static const QString kNames[] = {QStringLiteral("as found"), QStringLiteral("as left"),
                                   QStringLiteral("as found and as left")};
  static const QString kSaid[] = {
      QStringLiteral("Verified as received, before any adjustment in this session."),
      QStringLiteral("Verified after the last adjustment in this session."),
      QStringLiteral("Nothing was written to the transmitter in this session: as found is as left.")};
  const QString& name = kNames[int(stage)];
  w.start(QStringLiteral("measurementResult"));
  w.text(QStringLiteral("name"), QStringLiteral("Error of indication, %1").arg(name));
  QStringList said;
  // The as-found sentence may be empty; such an entry is taken out again before the texts are
  // joined.
  if (stage != Stage::AsLeft) said << asFoundStatement(s);
  if (stage == Stage::AsLeft) {
    // Read without a check: AsLeft may be asked for only when the session has an adjustment, which
    // measurementResults() makes sure of.
    const store::OperationRecord* last = lastAdjustment(s);
    said << QStringLiteral("The last adjustment of the session: %1 at %2.")
                .arg(adjustmentText(*last), utcText(last->start));
    // The restores, whose writes the as-left state includes.
    QStringList restores;
    for (const store::OperationRecord& op : s.operations)
      if (op.kind == core::journal::Operation::Restore)
        restores << QStringLiteral("%1 from %2")
                        .arg(utcText(op.start), op.note.isEmpty() ? QStringLiteral("a recorded snapshot") : op.note);
    if (!restores.isEmpty())
      said << QStringLiteral("Recorded values were written back into the transmitter during the session (%1); the "
                             "as-left state includes them.")
                  .arg(restores.join(QStringLiteral("; ")));
  }
  // Removes empty entries, which would otherwise leave stray blanks in the joined text.
  said.removeAll(QString());
  if (!said.isEmpty()) w.text(QStringLiteral("description"), said.join(QLatin1Char(' ')));
  w.start(QStringLiteral("influenceConditions"));
  w.start(QStringLiteral("influenceCondition"));
  w.text(QStringLiteral("name"), name);
  // An unadjusted transmitter gets no status, since its one state is neither before nor after an
  // adjustment.
  if (stage == Stage::AsFound) w.element(QStringLiteral("status"), QStringLiteral("beforeAdjustment"));
  if (stage == Stage::AsLeft) w.element(QStringLiteral("status"), QStringLiteral("afterAdjustment"));
  w.start(QStringLiteral("data"));
  w.dataText(kSaid[int(stage)]);
  w.end();
  w.end();
  w.end();
  w.start(QStringLiteral("results"));
  for (int r = 0; r < 10; ++r) {
    const PointConformity p = pointConformity(s, r);
    // The unadjusted case reads the as-found side, as with nothing written there is one state
    // only.
    const store::VerificationRun* run = stage == Stage::AsLeft ? p.asLeftRun : p.asFoundRun;
    const std::optional<ErrorStatement>& e = stage == Stage::AsLeft ? p.asLeft : p.asFound;
    // A point without a run or without an error statement is left out, so the list can hold fewer
    // than ten points.
    if (run && e) verifiedPoint(w, s, *run, *e, unit);
  }
  // The as-found table comes from the snapshot; the empty braces mark no register as unconfirmed,
  // as these values were read and not written.
  if (stage == Stage::AsFound && s.asFound) linearTable(w, describeSettings(*s.asFound, lookups), {});
  // Also covers the unadjusted case. This table is put together from what the session knows, and
  // the registers written but not read back are passed on to be named.
  if (stage != Stage::AsFound) {
    const LeftTable left = describeAsLeft(s, lookups);
    linearTable(w, left.text, left.written);
  }
  w.end();
  w.end();
}

// Whether a stage has a result to state.
bool stageHasResults(const store::SessionRecord& s, Stage stage) {
  // Keeps an as-found result from being written with nothing in it: either the snapshot or a
  // single point with an as-found statement is enough.
  if (stage == Stage::AsFound && s.asFound) return true;
  if (stage != Stage::AsFound) return true;  // the table as left, from what the session knows
  for (int r = 0; r < 10; ++r)
    if (pointConformity(s, r).asFound) return true;
  return false;
}

// The points matched: the flow the reference assigned to the X bits written,
// with its U, and what was written.
void pointsMatched(Writer& w, const store::SessionRecord& s, const QString& unit) {
  const std::array<PointResult, 10> results = pointResults(s);
  // With no point matched, the section is left out altogether and not written with an empty list.
  if (std::all_of(results.begin(), results.end(), [](const PointResult& p) { return p.decision == Decision::NotMatched; }))
    return;
  w.start(QStringLiteral("measurementResult"));
  w.text(QStringLiteral("name"), QStringLiteral("The points matched"));
  w.text(QStringLiteral("description"),
         QStringLiteral("For each point matched: the match's decision, the flow the reference assigned to the X "
                        "bits written (the mean of its readings) with its expanded uncertainty, the set-flow "
                        "deviation (the mean flow set less the nominal, in % of full scale: how closely the flow was "
                        "set, not the transmitter's error), and the X and Y bits written."));
  w.start(QStringLiteral("results"));
  for (int r = 0; r < 10; ++r) {
    const PointResult& p = results[size_t(r)];
    if (p.decision == Decision::NotMatched) continue;
    // Only a passed match gets an uncertainty budget; the mean flow of the others is stated
    // without a U.
    const std::optional<MatchBudget> b = p.decision == Decision::Pass ? pointBudget(s, r) : std::nullopt;
    w.start(QStringLiteral("result"));
    w.text(QStringLiteral("name"), pointName(p.percent));
    w.start(QStringLiteral("data"));
    QString decision = QStringLiteral("Match decision: %1").arg(decisionText(p.decision));
    if (p.decision == Decision::Pass && p.unsteady) decision += QStringLiteral(" (unsteady)");
    // The figures of a replaced match are still stated, so this addition warns that they do not
    // describe the transmitter as it was left.
    if (p.decision == Decision::Replaced) decision += QStringLiteral(": written over later in the session, not left");
    w.dataText(decision);
    w.quantity(QStringLiteral("basic_referenceValue"), QStringLiteral("Reference flow, mean"), p.mean, unit,
               b ? expandedOf(b->budget, b->budget.expanded) : std::nullopt);
    w.quantity(QString(), QStringLiteral("Set-flow deviation, % of full scale"), p.errorPercentFs,
               QStringLiteral("\\percent"));
    // The record keeps the written bits as text. Blanks around it are trimmed, and a text that is
    // no number gives no value, so quantity() leaves it out.
    const auto bits = [](const std::optional<WrittenValue>& v) -> std::optional<double> {
      return v ? common::num::StrictNumber(v->value.trimmed()) : std::nullopt;
    };
    w.quantity(QString(), QStringLiteral("X bits written"), bits(p.xWritten), QStringLiteral("\\one"));
    w.quantity(QString(), QStringLiteral("Y bits written"), bits(p.yWritten), QStringLiteral("\\one"));
    w.end();
    w.end();
  }
  w.end();
  w.end();
}

void measurementResults(Writer& w, const store::SessionRecord& s, const Lookups& lookups) {
  // One unit serves all flows of the certificate. Without any unit the flows count as plain
  // numbers; one that dsiUnit() does not know, such as "abc/h", becomes "|abc/h".
  const QString shown = unitsOf(s);
  // A unit outside the transmitter's list, as D-SI marks one it has no name for.
  const QString unit = clean(shown).isEmpty() ? QStringLiteral("\\one")
                                              : dsiUnit(shown).value_or(QStringLiteral("|") + clean(shown));
  w.start(QStringLiteral("measurementResults"));
  methods(w, s);
  referenceMeter(w, s, unit);
  environment(w, s);
  // Without an adjustment one result covers both stages. With one, the results follow the course
  // of the work: as found, the matches, as left.
  if (!lastAdjustment(s)) {
    stageResult(w, s, Stage::Unadjusted, lookups, unit);
    pointsMatched(w, s, unit);
  } else {
    // The as-found result can be missing, when there was neither a snapshot nor a verification
    // before the adjustment; the as-left one is always written.
    if (stageHasResults(s, Stage::AsFound)) stageResult(w, s, Stage::AsFound, lookups, unit);
    pointsMatched(w, s, unit);
    stageResult(w, s, Stage::AsLeft, lookups, unit);
  }
  w.end();
}

void document(Writer& w, const CertificateIssue& issue, const QByteArray& pdf) {
  w.start(QStringLiteral("document"));
  w.text(QStringLiteral("name"), QStringLiteral("Calibration certificate %1").arg(issue.number));
  w.element(QStringLiteral("fileName"), issue.number + QStringLiteral(".pdf"));
  w.element(QStringLiteral("mimeType"), QStringLiteral("application/pdf"));
  // Written past element() and its cleaning, as Base64 holds no character that XML would need
  // escaped. Three bytes become four characters, so a PDF of 300 kB adds about 400 kB.
  w.xml().writeTextElement(kDcc, QStringLiteral("dataBase64"), QString::fromLatin1(pdf.toBase64()));
  w.end();
}

}  // namespace

// An empty optional means that a DCC may be made. dccXml() does not ask this itself, so its caller
// has to do so first.
std::optional<QString> whyNoDcc(const store::SessionRecord& session) {
  const QStringList why = draftReasons(session);
  if (why.isEmpty()) return std::nullopt;
  // The reasons are put in last, so a percent marker inside them is not taken for a place to fill.
  return QStringLiteral("the certificate of session %1 is a draft, and a draft has no DCC: %2")
      .arg(session.info.id)
      .arg(why.join(QStringLiteral("; ")));
}

// The three rings are written in one pass from start to end; nothing is checked against the schema
// here, so the order of the calls is what keeps the document well formed and in sequence.
QByteArray dccXml(const store::SessionRecord& session, const CertificateIssue& issue, const QByteArray& pdf,
                  const Lookups& lookups) {
  QByteArray out;
  Writer w(&out);
  w.xml().writeStartDocument();
  // Declared before the root is opened, so that both prefixes stand on the root and hold for the
  // whole document; otherwise the writer makes up prefixes of its own.
  w.xml().writeNamespace(kDcc, QStringLiteral("dcc"));
  w.xml().writeNamespace(kSi, QStringLiteral("si"));
  w.start(QStringLiteral("digitalCalibrationCertificate"));
  // Has to come right after the root's start tag, before the first child closes it.
  w.xml().writeAttribute(QStringLiteral("schemaVersion"), QStringLiteral("3.3.0"));
  administrativeData(w, session, issue);
  measurementResults(w, session, lookups);
  document(w, issue, pdf);
  w.end();
  w.xml().writeEndDocument();
  return out;
}

}  // namespace record::report
