#pragma once
// The "Calibration Record" tab: who and what (the session's identity), the
// ten points as found and as left with the last run of each, a plot of the
// selected run and of the linearisation curve, and the earlier sessions of
// the same transmitter. It shows what the recorder holds and never talks to
// the instruments.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "record/store/SessionRecord.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QChartView;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QTableWidget;
class RecordWindow;

namespace record {
class LabRecord;
class Recorder;
}

class RecordTab : public QWidget {
  Q_OBJECT
 public:
  // `settings` keeps the reference meter's serial and due date for the next
  // start (section "Record").
  RecordTab(common::ISettingsStore* settings, QWidget* parent = nullptr);

  // Shows the recorder's session and follows it (while the tab is hidden,
  // a change of the identity at once, the runs from the next time it
  // shows); nullptr shows nothing.
  void setRecorder(record::Recorder* recorder);
  // Shows a session as given, with the earlier sessions of its serial.
  void showSession(const record::SessionRecord& session, const std::vector<record::SessionSummary>& history);
  void refresh();
  // Says which store is in use and how many rows wait for the lab
  // database, and adds the other rigs' sessions to the history; nullptr:
  // neither.
  void setLab(record::LabRecord* lab);

 signals:
  // A session was shown (after each refresh), or its list of earlier
  // sessions was filled anew (the lab database's answer).
  void sessionShown();

 public:

  // What the tab shows now, and the recorder it follows (may be nullptr).
  const record::SessionRecord& shownSession() const { return shown_; }
  record::Recorder* recorder() const { return recorder_; }
  // The store's id of the earlier session chosen in the history list;
  // none for another rig's session, which only the lab database holds.
  std::optional<qint64> selectedHistoryId() const;

  // Shows an earlier session of the store in a window of its own, read
  // only (what activating a line of the history does). Null when the store
  // holds no such session.
  RecordTab* openEarlierSession(qint64 id);

  // The record in a window of its own, resizable, following the tab
  // (window/RecordWindow.h); made when first opened.
  RecordWindow* openRecordWindow();

  // A button in the tab's row of actions (left to right in the order
  // added), for what works on the shown session: exports, restores.
  QPushButton* addButton(const QString& objectName, const QString& caption);
  // A row of controls of its own, below the buttons.
  void addRow(QWidget* widget);
  // A button in a second row, above the first: what is entered for the
  // certificate (lab, reference, conditions, approval).
  QPushButton* addDetailButton(const QString& objectName, const QString& caption);
  // Types a due date into the reference's field, as the operator would.
  void setMeterDue(const QString& due);

  // The row whose last run the run plot shows (0..9, -1: none).
  int selectedRow() const { return selectedRow_; }
  void selectRow(int row);

  QLineEdit* txtTag = nullptr;
  QLineEdit* txtSerial = nullptr;
  QLineEdit* txtWorkOrder = nullptr;
  QLineEdit* txtTechnician = nullptr;
  QLineEdit* txtMeterSerial = nullptr;
  QLineEdit* txtMeterDue = nullptr;  // yyyy-mm-dd
  QLabel* lblRecordState = nullptr;
  QLabel* lblStore = nullptr;  // the store in use, the rows waiting for the lab database (all of it: its tooltip)
  QTableWidget* tblPoints = nullptr;
  QChartView* chtRun = nullptr;
  QChartView* chtCurve = nullptr;
  QListWidget* lstHistory = nullptr;
  QHBoxLayout* actions = nullptr;  // the row of addButton()
  QHBoxLayout* details = nullptr;  // the row of addDetailButton()

  // Table columns.
  enum Column { Point, FoundX, FoundY, LeftX, LeftY, AvgFlow, StdDev, Count, ErrorFs, Result, Steadiness, Columns };

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void recorderChanged();
  void buildIdentity();
  void buildPlots();
  void identityEdited();
  void fillIdentity(const record::Identity& id);
  void fillTable();
  void fillPlots();
  void showOverdue(bool overdue);
  void showRecordState();
  void openRunWindow();
  void openCurveWindow();
  void fillHistory();
  void showLabStatus();
  void historyFromLab(const QString& serial, const std::vector<record::SessionSummary>& sessions, bool ok);

  common::ISettingsStore* settings_ = nullptr;
  record::Recorder* recorder_ = nullptr;
  record::SessionRecord shown_;
  std::vector<record::SessionSummary> history_;     // this computer's
  std::vector<record::SessionSummary> labHistory_;  // the lab database's, of labSerial_
  QString labSerial_;
  QPointer<record::LabRecord> lab_;
  int selectedRow_ = -1;
  RecordWindow* recordWindow_ = nullptr;
  bool filling_ = false;
  QString refused_;  // why characters typed into the identity were not taken
  QStringList recordState_;  // what the shown session's record says of itself
  bool stale_ = false;  // the recorder changed while the tab was hidden
};
