#pragma once
// "Save Certificate…" and "Print…" on the Calibration Record tab: the
// certificate of the session the tab shows, as the store holds it, to a PDF
// file or a printer. Either issues a new certificate number in the record.
// The dialogs are hooks, so that a test can answer them.

#include <QObject>
#include <functional>
#include <optional>

#include "record/SessionRecord.h"

class QPrinter;
class QPushButton;
class RecordTab;

namespace record {
class RecordStore;
}

class CertificateButtons : public QObject {
  Q_OBJECT
 public:
  using Tell = std::function<void(const QString& text, const QString& title)>;
  struct Dialogs {
    // The file to save to, "" when cancelled (default: a save dialog).
    std::function<QString(const QString& suggested)> chooseFile;
    // Sets up the printer, false when cancelled (default: the print dialog).
    std::function<bool(QPrinter&)> choosePrinter;
  };

  // Adds the buttons to the tab's row of actions. `tell` shows a message
  // to the operator. While `busy` says an operation runs, a click does
  // nothing, as other operations are refused then: a dialog or a message
  // would hold up the running exchange.
  CertificateButtons(RecordTab* tab, Tell tell, std::function<bool()> busy = {}, Dialogs dialogs = {});

  void setDialogs(Dialogs dialogs);
  QPushButton* saveButton() const { return save_; }
  QPushButton* printButton() const { return print_; }

  void saveCertificate();
  void printCertificate();

 private:
  // The shown session as stored and its store, or the operator is told why not.
  std::optional<record::SessionRecord> storedSession(record::RecordStore*& store);

  RecordTab* tab_;
  Tell tell_;
  std::function<bool()> busy_;
  Dialogs dialogs_;
  QPushButton* save_;
  QPushButton* print_;
};
