#pragma once
// "Save Certificate…", "Print…" and "Export CSV…" on the Calibration
// Record tab: the certificate of the session the tab shows, as the store
// holds it, to a folder (the PDF and its DCC side by side, each named by
// the number) or a printer (either issues a new certificate number in the
// record), and its CSV table, with a comma or a semicolon between the
// fields. The dialogs are hooks, so that a test can answer them.

#include <QObject>
#include <functional>
#include <optional>

#include "record/store/SessionRecord.h"

class QPrinter;
class QPushButton;

namespace record::store {
class RecordStore;
}

namespace window {

class RecordTab;

class CertificateButtons : public QObject {
  Q_OBJECT
 public:
  using Tell = std::function<void(const QString& text, const QString& title)>;
  struct Dialogs {
    // The folder to save the certificate's files in, "" when cancelled
    // (default: a folder dialog).
    std::function<QString(const QString& suggested)> chooseFolder;
    // Sets up the printer, false when cancelled (default: the print dialog).
    std::function<bool(QPrinter&)> choosePrinter;
    // The CSV file and its separator (',' or ';', offered as `separator`),
    // "" when cancelled (default: a save dialog whose file types are the
    // two separators).
    std::function<QString(const QString& suggested, QChar& separator)> chooseCsvFile;
  };

  // Adds the buttons to the tab's row of actions. `tell` shows a message
  // to the operator. While `busy` says an operation runs, a click does
  // nothing, as other operations are refused then: a dialog or a message
  // would hold up the running exchange.
  CertificateButtons(RecordTab* tab, Tell tell, std::function<bool()> busy = {}, Dialogs dialogs = {});

  void setDialogs(Dialogs dialogs);
  QPushButton* saveButton() const { return save_; }
  QPushButton* printButton() const { return print_; }
  QPushButton* csvButton() const { return csv_; }

  void saveCertificate();
  void printCertificate();
  void exportCsv();

 private:
  // The shown session as stored and its store, or the operator is told why
  // not (to certify it, or to export it).
  std::optional<record::store::SessionRecord> storedSession(record::store::RecordStore*& store, bool certify = true);

  RecordTab* tab_;
  Tell tell_;
  std::function<bool()> busy_;
  Dialogs dialogs_;
  QPushButton* save_;
  QPushButton* print_;
  QPushButton* csv_;
  QChar separator_ = QLatin1Char(',');  // the last one chosen, offered next
};

}  // namespace window
