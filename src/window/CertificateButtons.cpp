#include "window/CertificateButtons.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>

#include "record/Certificate.h"
#include "record/CertificateNumbers.h"
#include "record/Exports.h"
#include "record/RecordStore.h"

namespace {
const QString kTitle = QStringLiteral("CALIBRATION CERTIFICATE");
}

CertificateButtons::CertificateButtons(QWidget* parent, Hooks hooks)
    : QObject(parent),
      parent_(parent),
      hooks_(std::move(hooks)),
      save_(new QPushButton(QStringLiteral("Save Certificate\u2026"), parent)),
      print_(new QPushButton(QStringLiteral("Print\u2026"), parent)) {
  save_->setObjectName(QStringLiteral("btnSaveCertificate"));
  print_->setObjectName(QStringLiteral("btnPrintCertificate"));
  if (!hooks_.chooseFile)
    hooks_.chooseFile = [this](const QString& suggested) {
      return QFileDialog::getSaveFileName(parent_, QStringLiteral("Save Certificate"), suggested,
                                          QStringLiteral("PDF (*.pdf)"));
    };
  if (!hooks_.choosePrinter)
    hooks_.choosePrinter = [this](QPrinter& printer) {
      QPrintDialog dialog(&printer, parent_);
      return dialog.exec() == QDialog::Accepted;
    };
  connect(save_, &QPushButton::clicked, this, &CertificateButtons::saveCertificate);
  connect(print_, &QPushButton::clicked, this, &CertificateButtons::printCertificate);
}

bool CertificateButtons::ready(record::SessionRecord& session, record::RecordStore*& store) {
  store = hooks_.store ? hooks_.store() : nullptr;
  std::optional<record::SessionRecord> shown = hooks_.session ? hooks_.session() : std::nullopt;
  if (!store || !store->isOpen() || !shown) {
    hooks_.tell(QStringLiteral("There is no recorded session to certify: the calibration record is not open."),
                kTitle);
    return false;
  }
  session = std::move(*shown);
  return true;
}

void CertificateButtons::saveCertificate() {
  record::SessionRecord session;
  record::RecordStore* store = nullptr;
  if (!ready(session, store)) return;
  const QString serial = session.info.identity.serial.isEmpty() ? QStringLiteral("transmitter")
                                                                : session.info.identity.serial;
  const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("%1-certificate.pdf").arg(serial));
  const QString path = hooks_.chooseFile(suggested);
  if (path.isEmpty()) return;
  const record::ExportResult result = record::saveCertificate(*store, session, path, record::defaultPaper());
  if (result.ok)
    hooks_.tell(QStringLiteral("Certificate %1 saved as %2").arg(result.number, QDir::toNativeSeparators(path)),
                kTitle);
  else
    hooks_.tell(QStringLiteral("The certificate was not saved: %1").arg(result.error), kTitle);
}

void CertificateButtons::printCertificate() {
  record::SessionRecord session;
  record::RecordStore* store = nullptr;
  if (!ready(session, store)) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(record::defaultPaper());
  if (!hooks_.choosePrinter(printer)) return;
  QString why;
  const std::optional<QString> number =
      record::issueCertificateNumber(*store, session.info.uid, session.info.identity.serial, QDate::currentDate(),
                                     QSysInfo::machineHostName(), &why);
  if (!number) {
    hooks_.tell(QStringLiteral("The certificate was not printed: no number could be issued in the record: %1").arg(why),
                kTitle);
    return;
  }
  if (!record::renderCertificate(printer, session, record::issueByThisProgram(*number)))
    hooks_.tell(QStringLiteral("Certificate %1 could not be printed.").arg(*number), kTitle);
}
