/*
 * Issues certificates and exports CSV for the session on the tab, always from the copy in the
 * record store. Each action first calls storedSession(), which refuses while an operation runs or
 * the record is closed and otherwise loads the session by uid. It then asks its dialog hook for a
 * folder, printer or file and hands over to record::report. A cancelled dialog ends the action
 * before anything is written or a number is issued. Failures are told to the operator with their
 * reason; a successful print is silent.
 */
#include "window/record/CertificateButtons.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSysInfo>

#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/Exports.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"
#include "window/record/RecordTab.h"
#include "window/shared/DocumentsFolder.h"

namespace window {

namespace {
const QString kTitle = QStringLiteral("CALIBRATION CERTIFICATE");
const QString kCsvTitle = QStringLiteral("CSV EXPORT");

// The texts do double duty: the save dialog reports the chosen separator only as the selected
// filter's text, which is compared with this function's result. The two texts must therefore stay
// different.
QString csvFilter(QChar separator) {
  return separator == u';' ? CertificateButtons::tr("CSV, semicolons between fields, for a decimal comma (*.csv)")
                           : CertificateButtons::tr("CSV, commas between fields (*.csv)");
}
}  // namespace

CertificateButtons::CertificateButtons(RecordTab* tab, Tell tell, std::function<bool()> busy, Dialogs dialogs)
    : QObject(tab),
      tab_(tab),
      tell_(std::move(tell)),
      busy_(std::move(busy)),
      save_(tab->addButton(QStringLiteral("btnSaveCertificate"), tr("Save Certificate\u2026"))),
      print_(tab->addButton(QStringLiteral("btnPrintCertificate"), tr("Print\u2026"))),
      csv_(tab->addButton(QStringLiteral("btnExportCsv"), tr("Export CSV\u2026"))) {
  setDialogs(std::move(dialogs));
  connect(save_, &QPushButton::clicked, this, &CertificateButtons::saveCertificate);
  connect(print_, &QPushButton::clicked, this, &CertificateButtons::printCertificate);
  connect(csv_, &QPushButton::clicked, this, &CertificateButtons::exportCsv);
}

// Gives each empty hook its real dialog, so the actions can call the hooks without testing them.
void CertificateButtons::setDialogs(Dialogs dialogs) {
  dialogs_ = std::move(dialogs);
  if (!dialogs_.chooseFolder)
    dialogs_.chooseFolder = [this](const QString& suggested) {
      return QFileDialog::getExistingDirectory(tab_, tr("Save Certificate: the folder for its PDF and DCC"),
                                               suggested);
    };
  if (!dialogs_.choosePrinter)
    dialogs_.choosePrinter = [this](QPrinter& printer) {
      QPrintDialog dialog(&printer, tab_);
      return dialog.exec() == QDialog::Accepted;
    };
  if (!dialogs_.chooseCsvFile)
    dialogs_.chooseCsvFile = [this](const QString& suggested, QChar& separator) {
      QFileDialog dialog(tab_, tr("Export CSV"), suggested);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setDefaultSuffix(QStringLiteral("csv"));
      dialog.setNameFilters({csvFilter(QLatin1Char(',')), csvFilter(QLatin1Char(';'))});
      // `separator` is read here to preselect the last choice and written only after the dialog is
      // accepted; on cancel it keeps its value.
      dialog.selectNameFilter(csvFilter(separator));
      dialog.selectFile(suggested);
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
      separator = dialog.selectedNameFilter() == csvFilter(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
      return dialog.selectedFiles().first();
    };
}

// Callers must test the returned session before they use `store`: a busy return leaves `store` as
// it was, and a session missing from the record gives nullopt with `store` set. `certify` only
// selects the wording and title of the messages. A click while busy gets no message.
std::optional<record::store::SessionRecord> CertificateButtons::storedSession(record::store::RecordStore*& store,
                                                                              bool certify) {
  if (busy_ && busy_()) return std::nullopt;
  const QString title = certify ? kTitle : kCsvTitle;
  record::store::Recorder* recorder = tab_->recorder();
  store = recorder && recorder->recording() ? &recorder->finishedStore() : nullptr;
  if (!store) {
    tell_(certify ? tr("There is no recorded session to certify: the calibration record is not open.")
                  : tr("There is no recorded session to export: the calibration record is not open."),
          title);
    return std::nullopt;
  }
  // The certificate and the CSV state what the record keeps, not what the
  // window holds.
  std::optional<record::store::SessionRecord> session = store->sessions().loadUid(tab_->shownSession().info.uid);
  if (!session)
    tell_(certify ? tr("This session is not in the calibration record, so it cannot be certified.")
                  : tr("This session is not in the calibration record, so it cannot be exported."),
          title);
  return session;
}

void CertificateButtons::saveCertificate() {
  record::store::RecordStore* store = nullptr;
  const std::optional<record::store::SessionRecord> session = storedSession(store);
  if (!session) return;
  const QString folder = dialogs_.chooseFolder(documentsFolder());
  if (folder.isEmpty()) return;
  // The folder dialog does not ask about files already there, so replacing a read-only one is not
  // allowed; exportCsv() allows it because its dialog has asked.
  const record::report::ExportResult result =
      record::report::saveCertificateFiles(store->certificates(), *session, folder, record::report::defaultPaper(), QString(),
                                           {.replaceReadOnly = false, .group = tab_->exportGroup()});
  if (!result.ok) {
    tell_(tr("The certificate was not saved: %1").arg(result.error), kTitle);
    return;
  }
  const QString files = result.dccPath.isEmpty()
                            ? tr("as %1").arg(QDir::toNativeSeparators(result.pdfPath))
                            : tr("as %1 with its DCC %2")
                                  .arg(QDir::toNativeSeparators(result.pdfPath), QDir::toNativeSeparators(result.dccPath));
  QString said;
  // The reprint test comes first, so an unchanged session is reported as a reprint even if
  // `replaces` is filled too.
  if (result.reprint)
    said = tr("Certificate %1 saved %2 (a reprint: the session has not changed since it was issued)")
               .arg(result.number, files);
  else if (!result.replaces.isEmpty())
    said = tr("Certificate %1 saved %2; it replaces certificate %3, as the session has changed since")
               .arg(result.number, files, result.replaces);
  else
    said = tr("Certificate %1 saved %2").arg(result.number, files);
  // A missing DCC is not a failure: the certificate is still reported as saved, with the reason
  // appended.
  if (!result.noDcc.isEmpty()) said += tr(". No DCC was written: %1").arg(result.noDcc);
  tell_(said, kTitle);
}

void CertificateButtons::printCertificate() {
  record::store::RecordStore* store = nullptr;
  const std::optional<record::store::SessionRecord> session = storedSession(store);
  if (!session) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(record::report::defaultPaper());
  if (!dialogs_.choosePrinter(printer)) return;
  // The same rules as a saved certificate: the number is kept only once
  // the certificate has gone to the printer.
  const record::report::ExportResult result =
      record::report::issueCertificate(store->certificates(), *session, QString(),
                                       [&](const record::report::CertificateIssue& issue,
                                           const record::report::CommitNumber& commit) -> std::optional<QString> {
                                         // Rendering has to come before commit(): the text
                                         // returned here is an error that ends the issue before
                                         // the number is kept, while the result of commit() is
                                         // passed on as it is.
                                         if (!record::report::renderCertificate(printer, *session, issue))
                                           return tr("certificate %1 could not be printed").arg(issue.number);
                                         // The page size is read from the printer after its
                                         // dialog, so the DCC is given the paper chosen there and
                                         // not simply the default set above.
                                         return commit(record::report::dccOf(*session, issue,
                                                                             printer.pageLayout().pageSize()));
                                       });
  if (!result.ok) tell_(tr("The certificate was not printed: %1").arg(result.error), kTitle);
}

void CertificateButtons::exportCsv() {
  record::store::RecordStore* store = nullptr;
  const std::optional<record::store::SessionRecord> session = storedSession(store, false);
  if (!session) return;
  const QString suggested = inDocumentsFolder(
      QStringLiteral("%1-session.csv").arg(safeFileStem(session->info.identity.serial, QStringLiteral("transmitter"))));
  // Works on a copy, so cancelling leaves the remembered separator alone. A hook that answers with
  // something else, say a tab character, gets a comma; the corrected value is remembered even if
  // the save below then fails.
  QChar separator = separator_;
  const QString path = dialogs_.chooseCsvFile(suggested, separator);
  if (path.isEmpty()) return;
  if (separator != u',' && separator != u';') separator = QLatin1Char(',');
  separator_ = separator;
  // The same export as the command line's --export-csv.
  // The save dialog asked before an existing file is replaced.
  const record::report::ExportResult result =
      record::report::saveCsv(store->sessions(), *session, path, separator,
                              {.replaceReadOnly = true, .group = tab_->exportGroup()});
  if (result.ok)
    tell_(tr("The session's CSV table was saved as %1").arg(QDir::toNativeSeparators(path)), kCsvTitle);
  else
    tell_(tr("The CSV table was not saved: %1").arg(result.error), kCsvTitle);
}

}  // namespace window
