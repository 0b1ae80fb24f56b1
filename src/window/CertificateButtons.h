#pragma once
// "Save Certificate…" and "Print…" for the Calibration Record tab: the
// certificate of the session the tab shows, to a PDF file or a printer.
// Either issues a new certificate number in the record. The dialogs and
// the message boxes are hooks, so that a test can answer them.

#include <QObject>
#include <functional>
#include <optional>

#include "record/SessionRecord.h"

class QPrinter;
class QPushButton;
class QWidget;

namespace record {
class RecordStore;
}

class CertificateButtons : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<record::RecordStore*()> store;                    // nullptr: nothing is recorded
    std::function<std::optional<record::SessionRecord>()> session;  // the session the tab shows
    std::function<void(const QString& text, const QString& title)> tell;
    // The file to save to, "" when cancelled (default: a save dialog).
    std::function<QString(const QString& suggested)> chooseFile;
    // Sets up the printer, false when cancelled (default: the print dialog).
    std::function<bool(QPrinter&)> choosePrinter;
  };

  CertificateButtons(QWidget* parent, Hooks hooks);

  QPushButton* saveButton() const { return save_; }
  QPushButton* printButton() const { return print_; }

  void saveCertificate();
  void printCertificate();

 private:
  // The session and the store, or a message why not.
  bool ready(record::SessionRecord& session, record::RecordStore*& store);

  QWidget* parent_;
  Hooks hooks_;
  QPushButton* save_;
  QPushButton* print_;
};
