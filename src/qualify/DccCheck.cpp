// The certificate a machine reads: the session made certifiable as a lab
// would (its laboratory, its reference's data, an approval), the PDF and its
// DCC written side by side, and the DCC read back.

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include "qualify/CheckList.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "record/report/Certificate.h"
#include "record/report/Exports.h"
#include "record/store/Recorder.h"

namespace qualify {

namespace {

// Elements are matched by this namespace, not by prefix, so a file may bind it to whatever prefix
// it likes.
const QString kDccNamespace = QStringLiteral("https://ptb.de/dcc");

// What the DCC at `path` holds: its number and its embedded document; why
// it cannot be read otherwise.
struct DccRead {
  // Empty means the file was read to its end as XML. The other fields can be partly filled when
  // this is set, so test it first.
  QString error;
  QString schemaVersion;
  QString number;
  // The decoded bytes, not the base64 text, so that they compare directly with a file's content.
  QByteArray document;
};

// One forward pass: the first start element must be the DCC root, and the later ones are picked
// out by name at whatever depth they stand. A missing element leaves its field empty, which is for
// the caller to judge.
DccRead readDcc(const QString& path) {
  DccRead r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    r.error = QStringLiteral("the DCC cannot be read: %1").arg(f.errorString());
    return r;
  }
  // The reader pulls from the open file as it goes, so `f` has to outlive it.
  QXmlStreamReader xml(&f);
  bool root = true;
  // atEnd() also turns true on a parse error, so leaving the loop does not yet mean success;
  // hasError() below tells the two apart.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (root) {
      if (xml.namespaceUri() != kDccNamespace || xml.name() != u"digitalCalibrationCertificate") {
        r.error = QStringLiteral("its root is %1 of %2").arg(xml.name().toString(), xml.namespaceUri().toString());
        return r;
      }
      r.schemaVersion = xml.attributes().value(QStringLiteral("schemaVersion")).toString();
      root = false;
    } else if (xml.namespaceUri() == kDccNamespace && xml.name() == u"uniqueIdentifier" && r.number.isEmpty()) {
      // The first non-empty identifier wins, since the isEmpty() test skips those that follow.
      // readElementText() also moves the reader on to the element's end tag.
      r.number = xml.readElementText();
    } else if (xml.namespaceUri() == kDccNamespace && xml.name() == u"dataBase64") {
      // Base64 decoding skips characters outside its alphabet, so line breaks in the text do no
      // harm. If several such elements occur, the last one stays.
      r.document = QByteArray::fromBase64(xml.readElementText().toLatin1());
    }
  }
  if (xml.hasError()) r.error = QStringLiteral("it is not well-formed XML: %1").arg(xml.errorString());
  return r;
}

}  // namespace

// Fills in what a certificate needs, approves the session, writes the files, then compares the DCC
// with the export's result and the PDF on disk. A step that leaves nothing to compare returns at
// once; mismatches are gathered in `problems` so that one report shows them together.
Observed certificateAndDcc(Rig& rig) {
  record::store::Recorder& recorder = rig.recorder();
  // As the lab's settings and the Record tab would give them.
  record::store::Identity identity = recorder.session().info.identity;
  // The identity is a copy of the session's own, so the fields not set here go back unchanged.
  identity.meterSerial = QStringLiteral("QUALIFICATION-REF");
  identity.meterDue = QDate::currentDate().addYears(1);
  recorder.setIdentity(identity);
  record::store::LabSettings lab;
  lab.name = QStringLiteral("Qualification on the simulated rig");
  lab.address = QStringLiteral("vkr-sim, on private pseudo-terminals");
  lab.procedure = QStringLiteral("vkr7k4-flowmatch --qualify");
  // The check list's version stands as the procedure's revision, so the certificate itself tells
  // which list was run.
  lab.revision = QString::fromLatin1(kCheckListVersion);
  recorder.setLab(lab);
  record::store::ReferenceData reference;
  reference.certificate = QStringLiteral("QUALIFICATION");
  // Both dates are counted from today, a month back here and a year ahead for the due date, so
  // that today lies between them whenever the check runs.
  reference.calibrated = QDate::currentDate().addMonths(-1);
  reference.percentOfReading = 0.2;
  reference.offset = 0;
  reference.k = 2;
  recorder.setReference(reference);
  rig.program().settle();
  record::store::Approval approval;
  approval.role = record::store::Approval::Role::Approved;
  approval.person = QStringLiteral("vkr7k4-flowmatch --qualify");
  approval.osUser = recorder.session().info.osUser;
  approval.at = QDateTime::currentDateTimeUtc();
  // The default wording depends on the role, so the role has to be set before this.
  approval.meaning = record::store::defaultMeaning(approval.role);
  QString why;
  if (!recorder.addApproval(recorder.session().info.uid, approval, &why))
    return judged(false, QStringLiteral("the approval was not recorded: %1").arg(why));
  rig.program().settle();

  const QString folder = rig.file(QStringLiteral("issued"));
  QDir().mkpath(folder);
  // The store, the session and the folder go in; the number, both paths and the reasons for a
  // refusal or a missing DCC come back in `r`, against which the rest is checked.
  const record::report::ExportResult r = record::report::saveCertificateFiles(
      recorder.finishedStore().certificates(), recorder.session(), folder, record::report::defaultPaper());
  if (!r.ok) return judged(false, QStringLiteral("refused: %1").arg(r.error));
  QStringList problems;
  // An export can be ok and still have written no DCC; `noDcc` then holds the reason.
  if (r.dccPath.isEmpty()) return judged(false, QStringLiteral("no DCC beside the PDF: %1").arg(r.noDcc));
  // For a number N the paths must end in N.xml and N.pdf. The folder is not compared.
  if (!r.dccPath.endsWith(r.number + QStringLiteral(".xml")) || !r.pdfPath.endsWith(r.number + QStringLiteral(".pdf")))
    problems << QStringLiteral("the files are not named by the number: %1, %2").arg(r.pdfPath, r.dccPath);
  const DccRead dcc = readDcc(r.dccPath);
  if (!dcc.error.isEmpty()) return judged(false, dcc.error);
  if (dcc.schemaVersion != u"3.3.0") problems << QStringLiteral("schema version %1").arg(dcc.schemaVersion);
  if (dcc.number != r.number) problems << QStringLiteral("its identifier is %1, not %2").arg(dcc.number, r.number);
  QFile pdf(r.pdfPath);
  // A PDF that cannot be opened counts as a mismatch too; otherwise the whole content is compared,
  // so one differing byte is enough.
  if (!pdf.open(QIODevice::ReadOnly) || dcc.document != pdf.readAll())
    problems << QStringLiteral("the PDF it embeds is not the PDF beside it");
  if (!rig.options().evidence.isEmpty()) {
    // QFile::copy() does not overwrite, so the file of an earlier run has to go first.
    QFile::remove(rig.options().evidence + QStringLiteral("/dcc.xml"));
    QFile::copy(r.dccPath, rig.options().evidence + QStringLiteral("/dcc.xml"));
  }
  // This rests on the draft an earlier check left in the same session. Run alone or ahead of that
  // check, this one would find nothing replaced.
  if (r.replaces.isEmpty()) problems << QStringLiteral("it names no certificate it replaces (the draft of OQ-10)");
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? QStringLiteral("certificate %1 (replacing %2) and its DCC %3.xml: DCC 3.3.0, "
                                                         "identified by the number, the PDF embedded byte for byte")
                                              .arg(r.number, r.replaces, r.number)
                                        : problems.join(QStringLiteral("; ")));
}

}  // namespace qualify
