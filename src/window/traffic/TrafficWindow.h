#pragma once
// The "Traffic" window: the bytes of both serial lines, one row a
// transaction (time, port, command, reply lines, duration, how it ended),
// the selected one's bytes as text or hex below, a filter by port, and
// "Save as text". It follows the program's log live while an operation runs,
// or shows a session read back from the record. Following, it takes what the
// log added since its last look, a few times a second, and appends it to its
// rows (window/traffic/TrafficModel.h): an update costs what it adds.

#include <QWidget>
#include <functional>
#include <vector>

#include "link/TrafficLog.h"
#include "link/TrafficTransactions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;

namespace record::store {
class Recorder;
}

namespace window {

class RecordTab;
class TrafficModel;

class TrafficWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TrafficWindow(QWidget* parent = nullptr);

  // Follows the log: new transactions appear as they happen.
  void follow(const comms::traffic::TrafficLog* log);
  // Shows a recorded session's entries, fixed.
  void showEntries(std::vector<comms::traffic::Entry> entries, const QString& caption);
  // A recorded session whose entries could not be read: none, and why.
  void showUnreadable(const QString& caption, const QString& why);
  // Reads the followed log again (the window does this by itself, a few
  // times a second, while it is shown).
  void refresh();

  // The transactions shown (the port filter applied), oldest first.
  std::vector<comms::traffic::Transaction> shown() const;
  // What "Save as text" writes: the shown transactions with their bytes.
  QString text() const;
  bool saveText(const QString& path, QString* error) const;
  // The group that may read what "Save as text" writes ("": the owner alone).
  QString shareWith;

  // Seams for tests: where "Save as text" writes (empty: not saved), and
  // how a failed save is told.
  std::function<QString()> askSavePath;
  std::function<void(const QString&)> tellSaveFailed;

  TrafficModel* model() const { return model_; }

  enum Column { Time, Port, Command, Reply, Duration, Result, Columns };

 private:
  QComboBox* cboPort = nullptr;  // both, 7K4, 9M2
  QRadioButton* optText = nullptr;
  QRadioButton* optHex = nullptr;
  QCheckBox* chkFollow = nullptr;
  QTableView* tblTransactions = nullptr;  // on model()
  QPlainTextEdit* txtBytes = nullptr;
  QPushButton* cmdSave = nullptr;
  QLabel* lblSummary = nullptr;

  // The rows changed: the summary, and while following the newest selected.
  void rowsChanged();
  void showBytes();
  void save();

  const comms::traffic::TrafficLog* log_ = nullptr;
  TrafficModel* model_ = nullptr;
  qint64 seenSeq_ = -1;
  qint64 dropped_ = 0;
  QTimer* poll_ = nullptr;
};

// Adds "Traffic…" to the Record tab's actions: it opens the window on the
// session chosen in the tab's history (read from the record), or else on
// the running session, live from `live`.
void addTrafficButton(RecordTab& tab, const comms::traffic::TrafficLog* live);

}  // namespace window
