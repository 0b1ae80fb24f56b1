/*
 * Turns the session shown on the record tab into a numbered certificate, saved to a file or sent
 * to a printer. Both clicks first go through storedSession(), which refuses while an operation
 * runs and reloads the session from the store by its uid. The file or printer is chosen next, and
 * only then is the certificate saved or a number issued, so a cancelled dialog ends the action
 * before that.
 */
#include "window/CertificateButtons.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include "record/Certificate.h"
#include "record/CertificateNumbers.h"
#include "record/Exports.h"
#include "record/Recorder.h"
#include "record/RecordStore.h"
#include "window/RecordTab.h"

namespace {
const QString kTitle = QStringLiteral("CALIBRATION CERTIFICATE");
}

// Being a child of the tab, this object is deleted with it, which keeps tab_ valid. The buttons
// are added in the order the members are declared, Save before Print.
CertificateButtons::CertificateButtons(RecordTab* tab, Tell tell, std::function<bool()> busy, Dialogs dialogs)
    : QObject(tab),
      tab_(tab),
      tell_(std::move(tell)),
      busy_(std::move(busy)),
      save_(tab->addButton(QStringLiteral("btnSaveCertificate"), tr("Save Certificate\u2026"))),
      print_(tab->addButton(QStringLiteral("btnPrintCertificate"), tr("Print\u2026"))) {
  setDialogs(std::move(dialogs));
  connect(save_, &QPushButton::clicked, this, &CertificateButtons::saveCertificate);
  connect(print_, &QPushButton::clicked, this, &CertificateButtons::printCertificate);
}

// A hook left empty gets the real Qt dialog, so a caller may replace just one, and passing an
// empty Dialogs brings both defaults back.
void CertificateButtons::setDialogs(Dialogs dialogs) {
  dialogs_ = std::move(dialogs);
  if (!dialogs_.chooseFile)
    dialogs_.chooseFile = [this](const QString& suggested) {
      return QFileDialog::getSaveFileName(tab_, tr("Save Certificate"), suggested, tr("PDF (*.pdf)"));
    };
  if (!dialogs_.choosePrinter)
    dialogs_.choosePrinter = [this](QPrinter& printer) {
      QPrintDialog dialog(&printer, tab_);
      return dialog.exec() == QDialog::Accepted;
    };
}

// `store` is an output and may be used only when a session is returned. A busy window gives no
// message; the other refusals tell the operator why.
std::optional<record::SessionRecord> CertificateButtons::storedSession(record::RecordStore*& store) {
  if (busy_ && busy_()) return std::nullopt;
  record::Recorder* recorder = tab_->recorder();
  store = recorder && recorder->recording() ? &recorder->store() : nullptr;
  if (!store) {
    tell_(tr("There is no recorded session to certify: the calibration record is not open."), kTitle);
    return std::nullopt;
  }
  // The certificate states what the record keeps, not what the window holds.
  std::optional<record::SessionRecord> session = store->loadUid(tab_->shownSession().info.uid);
  if (!session) tell_(tr("This session is not in the calibration record, so it cannot be certified."), kTitle);
  return session;
}

void CertificateButtons::saveCertificate() {
  record::RecordStore* store = nullptr;
  const std::optional<record::SessionRecord> session = storedSession(store);
  if (!session) return;
  // The serial is typed by the operator: nothing in it may lead the
  // suggested file out of the documents folder.
  QString serial = session->info.identity.serial.trimmed();
  // Characters that separate paths or are not allowed in Windows file names become underscores:
  // "A/12:3" gives "A_12_3-certificate.pdf".
  serial.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
  if (serial.isEmpty()) serial = QStringLiteral("transmitter");
  // The first dot alone is enough: ".." becomes "_.", which no longer names the parent folder.
  if (serial.startsWith(u'.')) serial[0] = u'_';  // no hidden file, no ".."
  const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("%1-certificate.pdf").arg(serial));
  const QString path = dialogs_.chooseFile(suggested);
  if (path.isEmpty()) return;
  const record::ExportResult result = record::saveCertificate(*store, *session, path, record::defaultPaper());
  if (result.ok)
    tell_(tr("Certificate %1 saved as %2").arg(result.number, QDir::toNativeSeparators(path)), kTitle);
  else
    tell_(tr("The certificate was not saved: %1").arg(result.error), kTitle);
}

void CertificateButtons::printCertificate() {
  record::RecordStore* store = nullptr;
  const std::optional<record::SessionRecord> session = storedSession(store);
  if (!session) return;
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so the default paper is its starting point and a choice made
  // there is kept.
  printer.setPageSize(record::defaultPaper());
  if (!dialogs_.choosePrinter(printer)) return;
  QString why;
  // The number is issued after the printer is accepted but before rendering, because it is passed
  // to the renderer as part of the certificate. Without a number nothing is printed.
  const std::optional<QString> number =
      record::issueCertificateNumber(*store, session->info.uid, session->info.identity.serial, QDate::currentDate(),
                                     QSysInfo::machineHostName(), &why);
  if (!number) {
    tell_(tr("The certificate was not printed: no number could be issued in the record: %1").arg(why), kTitle);
    return;
  }
  // By now the number exists in the record, so the message about a failed print names it.
  if (!record::renderCertificate(printer, *session, record::issueByThisProgram(*number)))
    tell_(tr("Certificate %1 could not be printed.").arg(*number), kTitle);
}
