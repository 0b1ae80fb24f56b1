/*
 * Shows one calibration session on a tab and carries the operator's identity entries into the
 * recorder. The recorder's change signal leads to a refresh, which copies the session into shown_
 * and fills the fields, the table, the history and the state line from that copy; edits go the
 * other way, from the fields to the recorder, and come back through the same signal. While code
 * fills widgets, filling_ is set so that their signals are not taken for the operator's actions.
 * The same class, without settings or recorder, also serves as the read-only view of an earlier
 * session.
 */
#include "window/record/RecordTab.h"

#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/HiddenCharacters.h"
#include "common/SettingsStore.h"
#include "record/lab/LabRecord.h"
#include "record/report/IntervalRecommendation.h"
#include "record/report/PointResults.h"
#include "record/report/Quantities.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/Recorder.h"
#include "record/store/Verification.h"
#include "window/dialogs/ImpactWindow.h"
#include "window/record/LabStatusText.h"
#include "window/record/RecordWindow.h"
#include "window/shared/VerificationDecision.h"
#include "window/shared/WrappingToolTip.h"

namespace window {

namespace {

// A point's latest verification of one stage: its error in % of full
// scale and the decision under the lab's rule; nothing when there is none.
DecisionView verificationText(const record::store::SessionRecord& s, int row, bool asLeft) {
  // The stage is chosen by asLeft. A point without such a verification gives an empty view, so its
  // cell stays blank.
  const record::store::VerificationRun* run = record::report::latestVerification(s, row, asLeft);
  if (!run) return {};
  DecisionView d = decisionView(*run, s.info);
  // Puts the error in front of the decision's own text; the failure mark and the tool tip stay as
  // decisionView set them.
  d.text = QStringLiteral("%1  %2").arg(record::report::quantities::percentFs(run->result->errorFs), d.text);
  return d;
}

}  // namespace

QString RecordTab::resultText(const record::store::MatchRun& run) {
  // A run without an end record was cut off before it could finish, so it has no result to look
  // up.
  if (!run.end) return RecordTab::tr("Interrupted");
  switch (run.end->result) {
    case core::journal::MatchResult::Accepted:
      return RecordTab::tr("Accepted");
    case core::journal::MatchResult::RejectedOutsideWindow:
      return RecordTab::tr("Rejected: window");
    case core::journal::MatchResult::RejectedWrongSign:
      return RecordTab::tr("Rejected: X sign");
    case core::journal::MatchResult::Aborted:
      return RecordTab::tr("Aborted");
    case core::journal::MatchResult::Failed:
      return RecordTab::tr("Failed");
    case core::journal::MatchResult::RefusedCrossing:
      return RecordTab::tr("Refused: crossing");
    case core::journal::MatchResult::RefusedUnconfirmed:
      return RecordTab::tr("Refused: X far off");
  }
  return QString();
}

// Widgets appear in the order they are made here, since buildIdentity and buildSummary append to
// the same layout; moving a call moves its part of the tab. A null settings store means that no
// reference meter is read or kept.
RecordTab::RecordTab(common::ISettingsStore* settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);
  QFont small = font();
  // 1.5 points smaller than the inherited font but not below 6.5: 9 becomes 7.5, while 7 becomes
  // 6.5. A font sized in pixels reports -1 and also ends at 6.5.
  small.setPointSizeF(std::max(6.5, small.pointSizeF() - 1.5));
  setFont(small);
  buildIdentity();
  lblRecordState = new QLabel(this);
  lblRecordState->setObjectName(QStringLiteral("lblRecordState"));
  lblRecordState->setWordWrap(true);
  layout->addWidget(lblRecordState);
  buildSummary();
  lblStore = new QLabel(this);
  lblStore->setObjectName(QStringLiteral("lblStore"));
  lblStore->setWordWrap(true);
  lblStore->setTextInteractionFlags(Qt::TextSelectableByMouse);
  WrappingToolTip::install(lblStore);
  layout->addWidget(lblStore);
  layout->addStretch(1);
  details = new QHBoxLayout;
  details->setSpacing(4);
  // This stretch stays the last item of its row; the functions that add buttons insert in front of
  // it.
  details->addStretch(1);
  layout->addLayout(details);
  actions = new QHBoxLayout;
  actions->setSpacing(4);
  actions->addStretch(1);
  layout->addLayout(actions);
  // The window shows what the tab has no room for; it is made now so that
  // the earlier sessions, which it lists, are there from the start.
  recordWindow_ = new RecordWindow(*this, this);
  fillSummary();
  // Connected after identityEdited, which buildIdentity hooked to the same signal. Qt calls the
  // connections in the order they were made, so the recorder already has the new serial when
  // meterSerialEdited follows.
  connect(txtMeterSerial, &QLineEdit::editingFinished, this, &RecordTab::meterSerialEdited);
}

QPushButton* RecordTab::addButton(const QString& objectName, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(objectName);
  // The last item is the stretch, so inserting at count - 1 keeps the buttons at the left in the
  // order they were added.
  actions->insertWidget(actions->count() - 1, b);
  return b;
}

QPushButton* RecordTab::addDetailButton(const QString& objectName, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(objectName);
  details->insertWidget(details->count() - 1, b);
  return b;
}

QPushButton* RecordTab::addViewButton(const QString& objectName, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(objectName);
  // The row already holds the record window's button, so added buttons follow it and precede the
  // stretch.
  views->insertWidget(views->count() - 1, b);
  return b;
}

QString RecordTab::meterSerialText() const { return txtMeterSerial->text(); }
QString RecordTab::meterDueText() const { return txtMeterDue->text(); }

// For a due date set by code. setText does not emit editingFinished, so the edit is passed on by
// hand; an unchanged text returns early and neither saves nor signals.
void RecordTab::setMeterDue(const QString& due) {
  if (txtMeterDue->text() == due) return;
  txtMeterDue->setText(due);
  identityEdited();
}

// Lines that exist only in the lab database carry no id (see fillHistory), so choosing one gives
// nothing, as does having no current line.
std::optional<qint64> RecordTab::selectedHistoryId() const {
  const QListWidgetItem* item = recordWindow_->lstHistory->currentItem();
  if (!item || !item->data(Qt::UserRole).isValid()) return std::nullopt;
  return item->data(Qt::UserRole).toLongLong();
}

// Gives null when nothing is being recorded or the session cannot be loaded. The caller must not
// keep the returned view past its closing, since it deletes itself then.
RecordTab* RecordTab::openEarlierSession(qint64 id) {
  if (!recorder_ || !recorder_->recording()) return nullptr;
  const auto session = recorder_->finishedStore().sessions().load(id);
  if (!session) return nullptr;
  // Made without settings and never given a recorder, so identityEdited returns at once in this
  // view: it can neither change the running session nor overwrite the kept reference meter.
  auto* view = new RecordTab(nullptr, this);
  view->setWindowFlag(Qt::Window);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(tr("Calibration Record: the session of %1")
                           .arg(session->info.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
  view->showSession(*session, {});
  view->recordWindow()->setWindowTitle(view->windowTitle());
  // The search goes through all descendants, so line edits inside the view's own record window
  // become read-only too.
  for (QLineEdit* field : view->findChildren<QLineEdit*>()) field->setReadOnly(true);
  view->resize(std::max(width(), 487), std::max(height(), 552));
  view->show();
  return view;
}

void RecordTab::buildIdentity() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  // Holds the address of each member pointer, so that one loop can create the fields and store
  // them in the class.
  const struct {
    QLineEdit** field;
    const char* name;
    QString caption;
  } fields[] = {
      {&txtTag, "txtTag", tr("Tag")},
      {&txtSerial, "txtSerial", tr("Serial no.")},
      {&txtWorkOrder, "txtWorkOrder", tr("Work order")},
      {&txtTechnician, "txtTechnician", tr("Technician")},
      {&txtMeterSerial, "txtMeterSerial", tr("Ref. meter")},
      {&txtMeterDue, "txtMeterDue", tr("Cal. due")},
  };
  int i = 0;
  for (const auto& f : fields) {
    *f.field = new QLineEdit(this);
    (*f.field)->setObjectName(QLatin1String(f.name));
    (*f.field)->setMaxLength(64);
    // Two label and field pairs to a line: the fourth field (i = 3) lands in row 1, with its label
    // in column 2 and the edit in column 3.
    grid->addWidget(new QLabel(f.caption, this), i / 2, (i % 2) * 2);
    grid->addWidget(*f.field, i / 2, (i % 2) * 2 + 1);
    connect(*f.field, &QLineEdit::editingFinished, this, &RecordTab::identityEdited);
    ++i;
  }
  txtMeterDue->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
  // Overrides the 64 set in the loop; ten characters hold exactly one yyyy-mm-dd date.
  txtMeterDue->setMaxLength(10);
  // Brings back the reference meter that identityEdited saved, so it carries over from one session
  // to the next. The other fields start empty.
  if (settings_) {
    txtMeterSerial->setText(settings_->value(common::keys::kApplication, common::keys::record::kGroup,
                                             common::keys::record::kMeterSerial, {}));
    txtMeterDue->setText(settings_->value(common::keys::kApplication, common::keys::record::kGroup,
                                          common::keys::record::kMeterDue, {}));
  }
  // The cast relies on the constructor having installed a QVBoxLayout before this call.
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
}

void RecordTab::buildSummary() {
  views = new QHBoxLayout;
  views->setSpacing(4);
  auto* windowButton = new QPushButton(tr("Record window\u2026"), this);
  windowButton->setObjectName(QStringLiteral("btnRecordWindow"));
  windowButton->setToolTip(
      tr("Every figure of the points, their plots, the error plot, the budgets and the earlier "
         "sessions, in a window that can be resized"));
  connect(windowButton, &QPushButton::clicked, this, &RecordTab::openRecordWindow);
  views->addWidget(windowButton);
  views->addStretch(1);
  static_cast<QVBoxLayout*>(layout())->addLayout(views);

  tblSummary = new QTableWidget(10, Columns, this);
  tblSummary->setObjectName(QStringLiteral("tblRecordSummary"));
  tblSummary->setHorizontalHeaderLabels(
      {tr("Point"), tr("Last match"), tr("As found: error % FS"), tr("As left: error % FS")});
  // The header items exist only once the labels are set, so the tool tips must come after them.
  tblSummary->horizontalHeaderItem(AsFound)->setToolTip(
      tr("The latest verification before any write to the transmitter in this session: the error of its "
         "indication (indicated \u2212 reference) in % of full scale, and the decision under the lab's rule"));
  tblSummary->horizontalHeaderItem(AsLeft)->setToolTip(
      tr("The latest verification after the last write to the transmitter in this session: its error in % of full "
         "scale and the decision under the lab's rule"));
  tblSummary->verticalHeader()->hide();
  tblSummary->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 7);
  tblSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblSummary->setSelectionMode(QAbstractItemView::SingleSelection);
  tblSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QHeaderView* head = tblSummary->horizontalHeader();
  head->setSectionResizeMode(QHeaderView::Stretch);
  head->setSectionResizeMode(Point, QHeaderView::ResizeToContents);
  // All ten lines in view, nothing to scroll.
  tblSummary->setFixedHeight(head->sizeHint().height() + 10 * tblSummary->verticalHeader()->defaultSectionSize() +
                             2 * tblSummary->frameWidth());
  // Passes on only a choice by the operator: filling_ marks changes made by code, a negative row
  // means no current cell, and a row already selected needs no second signal.
  connect(tblSummary, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (filling_ || row < 0 || row == selectedRow_) return;
    selectRow(row);
  });
  static_cast<QVBoxLayout*>(layout())->addWidget(tblSummary);
  auto* note = new QLabel(
      tr("Error: the VKR7K4's indicated flow, computed from its X bits (\"!M\") through the linearisation table it "
         "held, less the reference's flow, in % of full scale (VERIFY on the Verify tab); the decision under the "
         "lab's rule (Lab\u2026). Every figure of the points, their plots, the budgets and the earlier sessions: "
         "Record window\u2026"),
      this);
  note->setObjectName(QStringLiteral("lblSummaryNote"));
  note->setWordWrap(true);
  static_cast<QVBoxLayout*>(layout())->addWidget(note);
}

// May be called again with another recorder or with null. The old one's signals are cut first, so
// they cannot refresh the tab with the wrong session; with null, the tab keeps what it last
// showed.
void RecordTab::setRecorder(record::store::Recorder* recorder) {
  if (recorder_) disconnect(recorder_, nullptr, this, nullptr);
  recorder_ = recorder;
  if (!recorder_) return;
  connect(recorder_, &record::store::Recorder::changed, this, &RecordTab::recorderChanged);
  // The account name is only a default and does not replace a name already in the field.
  if (txtTechnician->text().isEmpty()) txtTechnician->setText(recorder_->session().info.osUser);
  identityEdited();  // the defaults and the kept meter belong to this session
  // Called outright because recorderChanged may only have marked a hidden tab as stale.
  refresh();
}

// Rebuilding the table and the plots takes milliseconds: not at the end of
// every operation while the operator works on another tab.
void RecordTab::recorderChanged() {
  // Compares with the copy last shown, not with the fields, which may hold a half-typed entry.
  const record::store::Identity& now = recorder_->session().info.identity;
  const record::store::Identity& shown = shown_.info.identity;
  const bool sameIdentity = now.tag == shown.tag && now.serial == shown.serial && now.workOrder == shown.workOrder &&
                            now.technician == shown.technician && now.meterSerial == shown.meterSerial &&
                            now.meterDue == shown.meterDue && now.meterOverdue == shown.meterOverdue;
  // Who and what, and so the earlier sessions, follow at once; the runs
  // when the tab shows.
  if (!isVisible() && sameIdentity) {
    // Any number of changes while the tab is hidden cost one rebuild, done by showEvent.
    stale_ = true;
    return;
  }
  refresh();
}

void RecordTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) refresh();
}

// Reads the recorder's session anew and hands it to showSession with the earlier sessions of the
// same transmitter. Without a serial there is nothing to look them up by, so the list stays empty.
void RecordTab::refresh() {
  stale_ = false;
  if (!recorder_) return;
  std::vector<record::store::SessionSummary> earlier;
  const QString serial = recorder_->session().info.identity.serial;
  if (!serial.isEmpty() && recorder_->recording())
    for (const auto& s : recorder_->finishedStore().sessions().history(serial))
      if (s.uid != recorder_->session().info.uid) earlier.push_back(s);
  showSession(recorder_->session(), earlier);
  if (!recorder_->recording()) {
    // Must follow showSession, which rewrites the label and hides it when there is nothing to say;
    // hence the text is put in front and the label made visible again.
    lblRecordState->setText(tr("This session is not recorded.") + u' ' + lblRecordState->text());
    lblRecordState->setVisible(true);
  }
  // Other rigs may have added sessions since: asked again at each change
  // (an operation's end, the identity), answered in the background.
  if (lab_ && lab_->active() && !serial.isEmpty()) lab_->requestHistory(serial);
}

QString RecordTab::exportGroup() const { return settings_ ? common::exportGroup(*settings_) : QString(); }

std::optional<record::lab::LabTarget> RecordTab::labTarget() const {
  // sync() is reached only for an active lab link; otherwise there is no target to give.
  if (!lab_ || !lab_->active()) return std::nullopt;
  return lab_->sync()->target();
}

// Changes the lab link or, with null, removes it. The status follows even a link that is not
// active, so that a problem with the chosen URI can be shown, while history is asked for only from
// an active one.
void RecordTab::setLab(record::lab::LabRecord* lab) {
  if (lab_) disconnect(lab_, nullptr, this, nullptr);
  lab_ = lab;
  // Sessions fetched through the previous link must not stay listed under the new one; fillHistory
  // below then redraws without them.
  labHistory_.clear();
  labSerial_.clear();
  if (lab_) {
    connect(lab_, &record::lab::LabRecord::changed, this, &RecordTab::showLabStatus);
    if (lab_->active()) {
      connect(lab_, &record::lab::LabRecord::historyReady, this, &RecordTab::historyFromLab);
      if (recorder_ && !recorder_->session().info.identity.serial.isEmpty())
        lab_->requestHistory(recorder_->session().info.identity.serial);
    }
  }
  showLabStatus();
  fillHistory();
}

void RecordTab::showLabStatus() {
  if (!lab_) {
    lblStore->clear();
    lblStore->setToolTip(QString());
    return;
  }
  // One short line on the tab, where room is scarce; all of it on hovering.
  const record::lab::LabRecord::Status lab = lab_->status();
  lblStore->setText(labSummaryText(lab));
  const QString status = labStatusText(lab);
  lblStore->setToolTip(status.isEmpty() ? labStoreText(lab) : labStoreText(lab) + u'\n' + status);
  // Rows that cannot go (or a URI not used) stand out; sending does not.
  const bool trouble = !labProblemText(lab).isEmpty();
  lblStore->setStyleSheet(trouble ? QStringLiteral("color: #b00000;") : QString());
}

void RecordTab::historyFromLab(const QString& serial, const std::vector<record::store::SessionSummary>& sessions,
                               bool ok) {
  if (!ok) return;  // the server could not be asked: the status says why
  // Kept with the list because the answer comes later: if the operator has changed the serial from
  // A to B meanwhile, fillHistory sees that the list belongs to A and leaves it out.
  labSerial_ = serial;
  labHistory_ = sessions;
  fillHistory();
  emit sessionShown();  // the list is new: what amends its lines does so again
}

// This computer's sessions and, of the serial shown, the lab database's,
// each once, newest first.
void RecordTab::fillHistory() {
  struct Line {
    record::store::SessionSummary s;
    bool here;
  };
  std::vector<Line> lines;
  for (const auto& h : history_) lines.push_back({h, true});
  if (labSerial_ == shown_.info.identity.serial)
    for (const auto& h : labHistory_) {
      // Matches by uid, the identity shared by both stores. The shown session is skipped as well,
      // since the list is for the others.
      const bool known = h.uid == shown_.info.uid || std::any_of(history_.begin(), history_.end(), [&](const auto& l) {
                           return l.uid == h.uid;
                         });
      if (!known) lines.push_back({h, false});
    }
  // Newest first. Being stable, the sort keeps this computer's line ahead of a lab line with the
  // same start.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.s.start > b.s.start; });
  QListWidget* list = recordWindow_->lstHistory;
  list->clear();
  for (const Line& l : lines) {
    const auto& h = l.s;
    QString line = QStringLiteral("%1  %2  %3  %4")
                       .arg(h.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), h.technician, h.host,
                            tr("%n point(s) accepted", nullptr, h.acceptedPoints));
    if (h.interrupted) line += tr("  (interrupted)");
    if (!l.here) line += tr("  (lab database)");
    auto* item = new QListWidgetItem(line, list);
    // The id is the key in this computer's store and means nothing for a lab line, which therefore
    // gets none; selectedHistoryId depends on that.
    if (l.here) item->setData(Qt::UserRole, h.id);
  }
  // The interval uses the same history_, so it is worked out again whenever the list changes.
  fillInterval();
}

// The window is made at the first call and brought forward at later ones. It gets a function
// instead of data, so the sessions are read from the store when it asks for them.
ImpactWindow* RecordTab::openImpact() {
  if (!impactWindow_) {
    impactWindow_ = new ImpactWindow(
        [this] {
          std::vector<record::report::ImpactSession> out;
          if (!recorder_ || !recorder_->recording()) return out;
          record::store::RecordStore& store = recorder_->finishedStore();
          for (const record::store::SessionSummary& s : store.sessions().list()) {
            std::optional<record::store::SessionRecord> rec = store.sessions().loadUid(s.uid);
            // A session that cannot be loaded is passed over, and the rest still count.
            if (!rec) continue;
            record::report::ImpactSession one;
            one.record = std::move(*rec);
            for (const auto& c : store.certificates().ofSession(s.uid)) one.certificates << c.number;
            out.push_back(std::move(one));
          }
          return out;
        },
        this);
    impactWindow_->setMeter(shown_.info.identity.meterSerial, shown_.info.reference.calibrated);
  }
  impactWindow_->show();
  impactWindow_->raise();
  return impactWindow_;
}

// What the serial's sessions on this computer give for its next interval:
// the drift of each point's as-found error (the interval test over every
// transmitter is the verb --interval's).
void RecordTab::fillInterval() {
  QLabel* label = recordWindow_->lblInterval;
  const QString serial = shown_.info.identity.serial;
  label->setVisible(!serial.isEmpty());
  if (serial.isEmpty()) return;
  // Starts with the shown session and adds those of history_, from which refresh has removed the
  // current one, so it is not counted twice. A view of an earlier session has no recorder and uses
  // its own session alone.
  std::vector<record::store::SessionRecord> sessions{shown_};
  if (recorder_ && recorder_->recording())
    for (const auto& h : history_)
      if (std::optional<record::store::SessionRecord> rec = recorder_->finishedStore().sessions().loadUid(h.uid))
        sessions.push_back(std::move(*rec));
  const record::report::IntervalRecommendation r = record::report::recommendInterval(sessions, serial);
  // tr() fills %n with the number of sessions the recommendation used, and arg() then fills %1
  // with the serial.
  label->setText(tr("Interval for %1, from its %n session(s) here (a recommendation for the lab):", nullptr,
                    r.sessions)
                     .arg(serial) +
                 u'\n' + record::report::driftLines(r).join(u'\n'));
}

// Every display of a session passes through here. shown_ is set first because the fill functions
// read it and not the argument; sessionShown comes last, when the table, the history and the state
// line all match.
void RecordTab::showSession(const record::store::SessionRecord& session,
                            const std::vector<record::store::SessionSummary>& history) {
  shown_ = session;
  fillIdentity(session.info.identity);
  fillSummary();
  // The test for a negative row must come first, as it guards the index. A chosen row is kept
  // while it has a run in this session; with row 3 chosen but empty and the last match on row 7,
  // row 7 is taken. With no match at all the choice stays as it was.
  if (selectedRow_ < 0 || !record::report::pointResults(shown_)[selectedRow_].lastRun) {
    // The latest run, when none of the shown rows is chosen.
    for (auto it = shown_.operations.rbegin(); it != shown_.operations.rend(); ++it)
      if (it->match) {
        selectedRow_ = it->match->setup.row;
        break;
      }
  }
  filling_ = true;
  // Done under filling_, so rowSelected is not emitted; listeners learn of the new row from
  // sessionShown.
  tblSummary->setCurrentCell(selectedRow_, 0);
  filling_ = false;
  history_ = history;
  fillHistory();
  QStringList state;
  if (session.info.interrupted) state << tr("This session was interrupted.");
  if (session.info.incomplete) state << tr("The record of this session is incomplete.");
  if (record::report::referenceOverdue(session.info))
    state << tr("Reference meter past its calibration due date: the certificate will be a draft, without the "
                "traceability statement and without a decision.");
  // Concerns the files of the running recorder, so it is shown only with that recorder's own
  // session.
  if (recorder_ && session.info.uid == recorder_->session().info.uid && !recorder_->tightened().isEmpty())
    state << tr("The calibration record could be read by other accounts on this computer; it is now yours alone "
                "(%1).")
                 .arg(QDir::toNativeSeparators(recorder_->tightened().join(QStringLiteral(", "))));
  // Held apart from refused_, so that either part can change and showRecordState can rebuild the
  // line from both.
  recordState_ = state;
  showRecordState();
  emit sessionShown();
}

// Writes the session's identity into the fields but leaves the one with the focus alone, so a
// refresh in the middle of typing does not wipe the entry.
void RecordTab::fillIdentity(const record::store::Identity& id) {
  filling_ = true;
  for (auto [field, text] :
       {std::pair{txtTag, id.tag}, std::pair{txtSerial, id.serial}, std::pair{txtWorkOrder, id.workOrder},
        std::pair{txtTechnician, id.technician}, std::pair{txtMeterSerial, id.meterSerial}})
    if (!field->hasFocus() && field->text() != text) field->setText(text);
  // A missing date does not clear the field: a text that is no valid date stays there to be
  // corrected, with the hint from showOverdue.
  if (!txtMeterDue->hasFocus() && id.meterDue) txtMeterDue->setText(id.meterDue->toString(Qt::ISODate));
  filling_ = false;
  showOverdue(id.meterOverdue);
}

// Runs after an edit in any of the identity fields and sends all of them together, so the recorder
// gets a complete identity each time. Without a recorder nothing is cleaned, saved or sent.
void RecordTab::identityEdited() {
  if (filling_ || !recorder_) return;
  // Control characters and direction overrides are not taken: they would
  // make a serial print as another ("SN<U+202E>4321" reads "SN1234"). The
  // field keeps the rest, and the tab says what was left out.
  QStringList removed;
  // The due date is not in this list because only a text that parses as a date is passed on from
  // it.
  for (QLineEdit* field : {txtTag, txtSerial, txtWorkOrder, txtTechnician, txtMeterSerial}) {
    QStringList here;
    const QString clean = common::text::withoutHiddenControls(field->text(), &here);
    if (here.isEmpty()) continue;
    filling_ = true;
    field->setText(clean);
    filling_ = false;
    removed += here;
  }
  if (!removed.isEmpty()) {
    // The same character may turn up in several fields; the message names it once.
    removed.removeDuplicates();
    refused_ = tr("Not taken into the record: the control or direction characters %1 (they do not print as "
                  "what they are).")
                   .arg(removed.join(QStringLiteral(", ")));
    showRecordState();
  }
  record::store::Identity id;
  id.tag = txtTag->text().trimmed();
  id.serial = txtSerial->text().trimmed();
  id.workOrder = txtWorkOrder->text().trimmed();
  id.technician = txtTechnician->text().trimmed();
  id.meterSerial = txtMeterSerial->text().trimmed();
  const QString due = txtMeterDue->text().trimmed();
  // The pattern and the calendar must both fit: 2025-02-30 gives an invalid date, so the identity
  // goes out without a due date and an empty one is saved.
  const QDate date = QDate::fromString(due, QStringLiteral("yyyy-MM-dd"));
  if (date.isValid()) id.meterDue = date;
  if (settings_) {
    settings_->save(common::keys::kApplication, common::keys::record::kGroup, common::keys::record::kMeterSerial,
                    id.meterSerial);
    settings_->save(common::keys::kApplication, common::keys::record::kGroup, common::keys::record::kMeterDue,
                    date.isValid() ? due : QString());
  }
  recorder_->setIdentity(id);  // emits changed(), which refreshes a shown tab
  // The recorder's copy is read back because meterOverdue is not set on the identity built here.
  // The call is needed even after setIdentity, which need not lead to a refresh.
  showOverdue(recorder_->session().info.identity.meterOverdue);
}

// Joins the session's messages and the refused characters into one red line, and hides the label
// when there are none so that it takes no room.
void RecordTab::showRecordState() {
  QStringList state = recordState_;
  if (!refused_.isEmpty()) state << refused_;
  lblRecordState->setText(state.join(u' '));
  lblRecordState->setStyleSheet(state.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
  lblRecordState->setVisible(!lblRecordState->text().isEmpty());
}

void RecordTab::showOverdue(bool overdue) {
  txtMeterDue->setStyleSheet(overdue ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
  const QString due = txtMeterDue->text().trimmed();
  // An empty field counts as in order here, so the hint about the format appears only for a text
  // that cannot be read as a date. Being overdue takes precedence over both.
  const bool date = due.isEmpty() || QDate::fromString(due, QStringLiteral("yyyy-MM-dd")).isValid();
  txtMeterDue->setToolTip(overdue ? tr("The reference meter is past its calibration due date")
                          : date  ? QString()
                                  : tr("Not a date: write it as yyyy-mm-dd"));
}

// Rebuilds the table from shown_. Several findings may add to one match text, but the tool tip
// keeps the last: a run can read "Accepted, unsteady, target U not reached" and explain only the
// target.
void RecordTab::fillSummary() {
  filling_ = true;
  for (const auto& p : record::report::pointResults(shown_)) {
    QString match, why;
    if (const record::store::MatchRun* run = p.lastRun) {
      match = resultText(*run);
      if (run->unsteady) {
        match += tr(", unsteady");
        why = tr("Accepted while the flow was unsteady: the record's window gives the figures");
      }
      if (const auto t = record::report::targetOutcome(*run, shown_.info); t && !t->met) {
        match += tr(", target U not reached");
        why = record::report::targetText(*t);
      }
    }
    const DecisionView found = verificationText(shown_, p.row, false);
    const DecisionView left = verificationText(shown_, p.row, true);
    // The order must follow the column enumeration and the header labels.
    const QString cells[Columns] = {p.label, match, found.text, left.text};
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The two verification columns take colour and tool tip from their own decision. The point
      // and match columns get the amber background instead, and only when there is something to
      // explain.
      if (const DecisionView* d = c == AsFound ? &found : c == AsLeft ? &left : nullptr) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (d->fails) item->setForeground(QColor(176, 0, 0));
        item->setToolTip(d->toolTip);
      } else if (!why.isEmpty()) {
        item->setBackground(QColor(255, 225, 160));
        item->setToolTip(why);
      }
      // The table owns the item and deletes the one it replaces, so repeated filling does not pile
      // up items.
      tblSummary->setItem(p.row, c, item);
    }
  }
  filling_ = false;
}

// Also reached from the table's own signal, so moving the current cell is done under filling_ to
// keep it from calling back here. rowSelected is emitted even when the row was already chosen.
void RecordTab::selectRow(int row) {
  selectedRow_ = row;
  filling_ = true;
  tblSummary->setCurrentCell(row, 0);
  filling_ = false;
  emit rowSelected(row);
}

RecordWindow* RecordTab::openRecordWindow() {
  // Brought up to date before it is shown; raising and activating also bring forward a window that
  // is already open behind others.
  recordWindow_->refresh();
  recordWindow_->show();
  recordWindow_->raise();
  recordWindow_->activateWindow();
  return recordWindow_;
}

}  // namespace window
