#pragma once
// The "Calibration Record" tab: who and what (the session's identity), a
// line for each of the ten points (its last match and its error as found and
// as left), and the buttons that work on the session. All the figures, the
// plots and the earlier sessions of the same transmitter are in the record's
// own window (window/record/RecordWindow.h), made with the tab. It shows what the
// recorder holds and never talks to the instruments.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "record/lab/LabTarget.h"
#include "record/store/SessionRecord.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace record::store {
class Recorder;
}

namespace record::lab {
class LabRecord;
}

namespace window {

class ImpactWindow;
class RecordWindow;

class RecordTab : public QWidget {
  Q_OBJECT
 public:
  // `settings` keeps the reference meter's serial and due date for the next
  // start (section "Record").
  RecordTab(common::ISettingsStore* settings, QWidget* parent = nullptr);

  // Shows the recorder's session and follows it (while the tab is hidden,
  // a change of the identity at once, the runs from the next time it
  // shows); nullptr shows nothing.
  void setRecorder(record::store::Recorder* recorder);
  // Shows a session as given, with the earlier sessions of its serial.
  void showSession(const record::store::SessionRecord& session,
                   const std::vector<record::store::SessionSummary>& history);
  void refresh();
  // Says which store is in use and how many rows wait for the lab
  // database, and adds the other rigs' sessions to the history; nullptr:
  // neither.
  void setLab(record::lab::LabRecord* lab);
  // The lab database in use, where a signer logs in; none without one.
  std::optional<record::lab::LabTarget> labTarget() const;
  // The group the lab's settings let read what this tab's buttons export,
  // "" for the owner alone.
  QString exportGroup() const;

 signals:
  // A session was shown (after each refresh), or its list of earlier
  // sessions was filled anew (the lab database's answer).
  void sessionShown();
  // The point whose run and budgets are shown was chosen (0..9, -1: none).
  void rowSelected(int row);
  // The operator finished typing the reference meter's serial, once the
  // identity has taken it.
  void meterSerialEdited();

 public:

  // What the tab shows now, and the recorder it follows (may be nullptr).
  const record::store::SessionRecord& shownSession() const { return shown_; }
  record::store::Recorder* recorder() const { return recorder_; }
  // The store's id of the earlier session chosen in the history list (in
  // the record's window); none for another rig's session, which only the
  // lab database holds.
  std::optional<qint64> selectedHistoryId() const;

  // Shows an earlier session of the store in a window of its own, read
  // only (what activating a line of the history does). Null when the store
  // holds no such session.
  RecordTab* openEarlierSession(qint64 id);
  // The impact of a reference found out of tolerance on this computer's
  // sessions, in a window of its own, starting from the shown session's
  // meter and its calibration date.
  ImpactWindow* openImpact();

  // The record in a window of its own, resizable, following the tab
  // (window/record/RecordWindow.h): made with the tab, hidden until opened.
  RecordWindow* recordWindow() const { return recordWindow_; }
  RecordWindow* openRecordWindow();

  // A button in the tab's row of actions (left to right in the order
  // added), for what works on the shown session: exports, restores.
  QPushButton* addButton(const QString& objectName, const QString& caption);
  // A button beside "Record window…", above the points: what opens a
  // window on how the points are taken or shown.
  QPushButton* addViewButton(const QString& objectName, const QString& caption);
  // A button in a second row, above the first: what is entered for the
  // certificate (lab, reference, conditions, approval).
  QPushButton* addDetailButton(const QString& objectName, const QString& caption);
  // What became of a match run: "Accepted", "Rejected: window", ...
  static QString resultText(const record::store::MatchRun& run);

  // Types a due date into the reference's field, as the operator would.
  void setMeterDue(const QString& due);
  // The reference meter's serial and due date as they stand typed.
  QString meterSerialText() const;
  QString meterDueText() const;

  // The point whose last run the record window's plot shows and whose
  // budget Budget… gives (0..9, -1: none); chosen here or in the window.
  int selectedRow() const { return selectedRow_; }
  void selectRow(int row);

  // The summary's columns: the point, its last match's result, its latest
  // error as found and as left (% of full scale) with the decision.
  enum Column { Point, Match, AsFound, AsLeft, Columns };

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void recorderChanged();
  void buildIdentity();
  void buildSummary();
  void identityEdited();
  void fillIdentity(const record::store::Identity& id);
  void fillSummary();
  void showOverdue(bool overdue);
  void showRecordState();
  void fillHistory();
  void fillInterval();
  void showLabStatus();
  void historyFromLab(const QString& serial, const std::vector<record::store::SessionSummary>& sessions, bool ok);

  QLineEdit* txtTag = nullptr;
  QLineEdit* txtSerial = nullptr;
  QLineEdit* txtWorkOrder = nullptr;
  QLineEdit* txtTechnician = nullptr;
  QLineEdit* txtMeterSerial = nullptr;
  QLineEdit* txtMeterDue = nullptr;  // yyyy-mm-dd
  QLabel* lblRecordState = nullptr;
  QLabel* lblStore = nullptr;  // the store in use, the rows waiting for the lab database (all of it: its tooltip)
  QTableWidget* tblSummary = nullptr;  // a line a point
  QHBoxLayout* views = nullptr;        // the row of addViewButton()
  QHBoxLayout* actions = nullptr;      // the row of addButton()
  QHBoxLayout* details = nullptr;      // the row of addDetailButton()

  common::ISettingsStore* settings_ = nullptr;
  record::store::Recorder* recorder_ = nullptr;
  record::store::SessionRecord shown_;
  std::vector<record::store::SessionSummary> history_;     // this computer's
  std::vector<record::store::SessionSummary> labHistory_;  // the lab database's, of labSerial_
  QString labSerial_;
  QPointer<record::lab::LabRecord> lab_;
  int selectedRow_ = -1;
  RecordWindow* recordWindow_ = nullptr;
  ImpactWindow* impactWindow_ = nullptr;
  bool filling_ = false;
  QString refused_;  // why characters typed into the identity were not taken
  QStringList recordState_;  // what the shown session's record says of itself
  bool stale_ = false;  // the recorder changed while the tab was hidden
};

}  // namespace window
