/*
 * Lays out a row of results for each verification point and the controls of a series, and fills
 * the rows from two sources. While a run lasts, showChange writes its live readings from the model
 * into the run's row; refresh rewrites the other rows from the recorder's session, so a finished
 * run appears as it was recorded. The buttons measure nothing here: their clicks leave as signals,
 * and seriesPlan hands over the chosen series. The model, the recorder and the settings store may
 * each be absent.
 */
#include "window/tabs/VerifyTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "common/AppInfo.h"
#include "common/SettingsStore.h"
#include "link/LinearTable.h"
#include "record/report/Quantities.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/Recorder.h"
#include "record/store/Verification.h"
#include "window/shared/VerificationDecision.h"

namespace window {

using comms::tx::LinearTable;

namespace {

using Field = core::Model::Field;

// Has to match one of the texts in permissibleErrors() exactly, since restoreChoice falls back to
// it by searching for the text.
const QString kDefault = QStringLiteral("1.0 %");

// `widest` is the longest text the label shows.
QLabel* valueLabel(QWidget* parent, const QString& name, int i, const QString& widest) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  // A fixed size: a new value repaints the label alone, without laying out
  // the tab again at every reading.
  l->setFixedSize(l->fontMetrics().horizontalAdvance(widest) + 2 * l->frameWidth() + 6, l->fontMetrics().height() + 8);
  return l;
}

}  // namespace

// The chosen text itself is what gets stored and later searched for, so respelling an entry makes
// a stored choice fall back to the default. permissibleErrorRow() gives out positions in this
// list, so an inserted entry shifts those after it.
QStringList VerifyTab::permissibleErrors() {
  return {QStringLiteral("0.1 %"), QStringLiteral("0.2 %"), QStringLiteral("0.25 %"), QStringLiteral("0.5 %"),
          QStringLiteral("0.75 %"), QStringLiteral("1.0 %"), QStringLiteral("1.5 %"), QStringLiteral("2.0 %"),
          QStringLiteral("2.5 %"), QStringLiteral("5.0 %")};
}

VerifyTab::VerifyTab(common::ISettingsStore* settings, std::function<QString()> choices, QWidget* parent)
    : QWidget(parent), settings_(settings), choices_(std::move(choices)) {
  // The Record tab's smaller type: a decision ("conditional pass") and a
  // stage ("as found and as left") fit the fixed window beside the figures.
  QFont small = font();
  // Takes 1.5 points off but stops at 6.5: a font of 9 becomes 7.5, one of 7 becomes 6.5. It is
  // set before the children are made because valueLabel and the VERIFY buttons take their fixed
  // sizes from the font they have at that moment.
  small.setPointSizeF(std::max(6.5, small.pointSizeF() - 1.5));
  setFont(small);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 4, 6);
  auto* note = new QLabel(
      tr("VERIFY measures the VKR7K4's error at a point and writes nothing to it. Set the flow as for SET; the "
         "readings are taken as for a match. The VKR7K4 sends no reading of its output: its indicated flow is "
         "computed from its X bits (\"!M\") through the linearisation table it holds (registers 43 to 62)."),
      this);
  note->setObjectName(QStringLiteral("lblVerifyNote"));
  note->setWordWrap(true);
  layout->addWidget(note);
  // Where the runs are taken: a reference past its due date makes every
  // result of the session uncertified.
  lblReferenceOverdue = new QLabel(this);
  lblReferenceOverdue->setObjectName(QStringLiteral("lblReferenceOverdue"));
  lblReferenceOverdue->setWordWrap(true);
  lblReferenceOverdue->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  lblReferenceOverdue->hide();
  layout->addWidget(lblReferenceOverdue);

  auto* choiceRow = new QGridLayout;
  auto* mpeLabel = new QLabel(tr("Permissible Error (FSD)"), this);
  lstPermissibleError = new QComboBox(this);
  lstPermissibleError->setObjectName(QStringLiteral("lstPermissibleError"));
  lstPermissibleError->addItems(permissibleErrors());
  mpeLabel->setBuddy(lstPermissibleError);
  lstPermissibleError->setAccessibleName(mpeLabel->text());
  lblChoices = new QLabel(this);
  lblChoices->setObjectName(QStringLiteral("lblVerifyChoices"));
  lblChoices->setWordWrap(true);
  choiceRow->addWidget(mpeLabel, 0, 0);
  choiceRow->addWidget(lstPermissibleError, 0, 1);
  choiceRow->addWidget(lblChoices, 1, 0, 1, 3);
  choiceRow->setColumnStretch(2, 1);
  layout->addLayout(choiceRow);
  // Connected after addItems, which selects the first row by itself; connected earlier, that
  // selection would be saved over the stored choice. restoring_ keeps restoreChoice from saving in
  // the same way.
  connect(lstPermissibleError, &QComboBox::currentIndexChanged, this, [this] {
    if (!restoring_ && settings_)
      settings_->save(common::keys::kApplication, common::keys::verify::kGroup, common::keys::verify::kPermissible,
                      lstPermissibleError->currentText());
    refresh();
  });

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(3);
  const QStringList heads = {tr("Point"), QString(), tr("Reference"), tr("Indicated"), tr("Error\n% FS"),
                             tr("Result"), tr("Stage")};
  for (int c = 0; c < heads.size(); ++c) {
    auto* h = new QLabel(heads[c], this);
    h->setAlignment(Qt::AlignCenter);
    grid->addWidget(h, 0, c);
  }
  for (int i = 0; i < kRows; ++i) {
    lblVerifyPoint[size_t(i)] = new QLabel(LinearTable::rowCaption(i), this);
    lblVerifyPoint[size_t(i)]->setObjectName(QStringLiteral("lblVerifyPoint_%1").arg(i));
    auto* b = btnVerify[size_t(i)] = new QPushButton(tr("VERIFY"), this);
    b->setObjectName(QStringLiteral("btnVerify_%1").arg(i));
    b->setAccessibleName(tr("VERIFY %1").arg(LinearTable::rowCaption(i)));
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    // The row number is captured by value, so each button keeps its own after the loop has moved
    // on.
    connect(b, &QPushButton::clicked, this, [this, i] { emit verifyClicked(i); });
    strReference[size_t(i)] = valueLabel(this, QStringLiteral("strVerifyReference"), i, QStringLiteral("-9999.999"));
    strIndicated[size_t(i)] = valueLabel(this, QStringLiteral("strVerifyIndicated"), i, QStringLiteral("-9999.999"));
    strError[size_t(i)] = valueLabel(this, QStringLiteral("strVerifyError"), i, QStringLiteral("-10.000"));
    strResult[size_t(i)] = valueLabel(this, QStringLiteral("strVerifyResult"), i, QStringLiteral("conditional pass"));
    strStage[size_t(i)] = valueLabel(this, QStringLiteral("strVerifyStage"), i, QStringLiteral("as found and as left"));
    strResult[size_t(i)]->setAlignment(Qt::AlignCenter);
    strStage[size_t(i)]->setAlignment(Qt::AlignCenter);
    QWidget* cells[] = {lblVerifyPoint[size_t(i)], b, strReference[size_t(i)], strIndicated[size_t(i)],
                        strError[size_t(i)], strResult[size_t(i)], strStage[size_t(i)]};
    // The zero first: it is verified before ZERO 7K4, the points after it.
    const int gridRow = i == LinearTable::kZeroRow ? 1 : i + 2;
    for (int c = 0; c < 7; ++c) grid->addWidget(cells[c], gridRow, c);
  }
  layout->addLayout(grid);

  // A series: the zero, the points up (and down) in passes, the zero again.
  auto* seriesRow = new QHBoxLayout;
  lstSeriesSide = new QComboBox(this);
  lstSeriesSide->setObjectName(QStringLiteral("lstSeriesSide"));
  lstSeriesSide->addItems({tr("+ side"), tr("- side")});
  lstSeriesSide->setAccessibleName(tr("Series side"));
  seriesRow->addWidget(new QLabel(tr("Series:"), this));
  seriesRow->addWidget(lstSeriesSide);
  // The boxes stand for 20, 40, 60, 80 and 100 %, k + 1 steps of 20, and all start ticked.
  // seriesPlan relies on the same order to turn a box into a row.
  for (int k = 0; k < 5; ++k) {
    auto* c = chkSeriesPoint[size_t(k)] = new QCheckBox(QStringLiteral("%1").arg(20 * (k + 1)), this);
    c->setObjectName(QStringLiteral("chkSeriesPoint_%1").arg(k));
    c->setAccessibleName(tr("Series point %1 %").arg(20 * (k + 1)));
    c->setChecked(true);
    seriesRow->addWidget(c);
  }
  lstSeriesSequence = new QComboBox(this);
  lstSeriesSequence->setObjectName(QStringLiteral("lstSeriesSequence"));
  // The enumerator travels as the item's data, so seriesPlan reads the sequence from there and not
  // from the row number. The preselected row 1 is UpDown and would have to follow a change of this
  // order.
  for (core::SeriesSequence q : {core::SeriesSequence::Up, core::SeriesSequence::UpDown, core::SeriesSequence::UpDownUp})
    lstSeriesSequence->addItem(core::SequenceText(q), int(q));
  lstSeriesSequence->setCurrentIndex(1);
  lstSeriesSequence->setAccessibleName(tr("Series sequence"));
  seriesRow->addStretch(1);
  layout->addLayout(seriesRow);
  // The first line already belongs to the tab's layout, so the pointer can be used again for the
  // second.
  seriesRow = new QHBoxLayout;
  seriesRow->addWidget(lstSeriesSequence);
  spnSeriesCount = new QSpinBox(this);
  spnSeriesCount->setObjectName(QStringLiteral("spnSeriesCount"));
  spnSeriesCount->setRange(1, 5);
  spnSeriesCount->setValue(1);
  spnSeriesCount->setSuffix(tr(" x"));
  spnSeriesCount->setAccessibleName(tr("Number of series"));
  seriesRow->addWidget(spnSeriesCount);
  btnVerifySeries = new QPushButton(tr("VERIFY SERIES"), this);
  btnVerifySeries->setObjectName(QStringLiteral("btnVerifySeries"));
  connect(btnVerifySeries, &QPushButton::clicked, this, &VerifyTab::seriesClicked);
  seriesRow->addWidget(btnVerifySeries);
  seriesRow->addStretch(1);
  layout->addLayout(seriesRow);
  lblSeriesProgress = new QLabel(this);
  lblSeriesProgress->setObjectName(QStringLiteral("lblSeriesProgress"));
  lblSeriesProgress->setWordWrap(true);
  layout->addWidget(lblSeriesProgress);

  auto* runRow = new QHBoxLayout;
  lblVerifyCounter = new QLabel(this);
  lblVerifyCounter->setObjectName(QStringLiteral("lblVerifyCounter"));
  // A fixed size here too, so that the changing count does not lay out the tab again.
  lblVerifyCounter->setFixedSize(160, lblVerifyCounter->fontMetrics().height() + 4);
  btnVerifyAbort = new QPushButton(tr("ABORT"), this);
  btnVerifyAbort->setObjectName(QStringLiteral("btnVerifyAbort"));
  connect(btnVerifyAbort, &QPushButton::clicked, this, &VerifyTab::abortClicked);
  runRow->addWidget(lblVerifyCounter);
  runRow->addStretch(1);
  runRow->addWidget(btnVerifyAbort);
  layout->addLayout(runRow);
  layout->addStretch(1);
  // The counter and ABORT stay hidden until showRun is given a row.
  lblVerifyCounter->hide();
  btnVerifyAbort->hide();
}

void VerifyTab::restoreChoice() {
  const QString stored = settings_ ? settings_->value(common::keys::kApplication, common::keys::verify::kGroup,
                                                      common::keys::verify::kPermissible, kDefault)
                                   : kDefault;
  // The search is for the whole text. A stored text that is not in the list gives -1, and the
  // default is selected instead, which is row 5.
  int row = lstPermissibleError->findText(stored);
  if (row < 0) row = lstPermissibleError->findText(kDefault);
  restoring_ = true;
  lstPermissibleError->setCurrentIndex(row);
  restoring_ = false;
}

void VerifyTab::setModel(const core::Model* model) { model_ = model; }

void VerifyTab::setRecorder(record::store::Recorder* recorder) {
  // Without this the former recorder would go on triggering refresh, and setting the same recorder
  // twice would connect it twice. A null recorder is accepted: the refresh below then empties the
  // rows.
  if (recorder_) disconnect(recorder_, nullptr, this, nullptr);
  recorder_ = recorder;
  if (recorder_) connect(recorder_, &record::store::Recorder::changed, this, &VerifyTab::refresh);
  refresh();
}

// Turns the controls into row numbers, in ascending order. On the negative side with 20 and 60
// ticked, the plan holds kFirstNegativeRow and kFirstNegativeRow + 2. With no box ticked its rows
// are empty, which the caller has to expect.
core::SeriesPlan VerifyTab::seriesPlan() const {
  core::SeriesPlan plan;
  const int first = lstSeriesSide->currentIndex() == 1 ? LinearTable::kFirstNegativeRow : 0;
  for (int k = 0; k < 5; ++k)
    if (chkSeriesPoint[size_t(k)]->isChecked()) plan.rows.push_back(first + k);
  plan.sequence = core::SeriesSequence(lstSeriesSequence->currentData().toInt());
  plan.count = spnSeriesCount->value();
  return plan;
}

int VerifyTab::permissibleErrorRow() const { return lstPermissibleError->currentIndex(); }
QString VerifyTab::permissibleErrorText() const { return lstPermissibleError->currentText(); }

void VerifyTab::showChange(Field field, int index) {
  if (!model_) return;
  switch (field) {
    case Field::VerifyCounter:
      lblVerifyCounter->setText(model_->text(field));
      break;
    case Field::VerifyRun:
      showRun(index);
      break;
    case Field::VerifyFlow:
      // The reading is taken without its padding, as the label aligns it to the right by itself.
      if (index >= 0 && index < kRows) strReference[size_t(index)]->setText(model_->text(field, index).trimmed());
      break;
    case Field::VerifyIndicated: {
      const QString t = model_->text(field, index);
      // To the decimals of the reference's reading beside it.
      if (index < 0 || index >= kRows) break;
      // The decimals are counted from the text the reference label shows at this moment, so the
      // flow has to be shown before the indicated value that goes with it.
      const int decimals = record::report::quantities::flowDecimals({strReference[size_t(index)]->text()});
      // An empty text is passed on as empty; converted to a number it would read as a flow of
      // zero.
      strIndicated[size_t(index)]->setText(t.isEmpty() ? QString()
                                                       : record::report::quantities::flow(t.toDouble(), decimals));
      break;
    }
    case Field::SeriesProgress:
      lblSeriesProgress->setText(model_->text(field));
      break;
    case Field::NegativeCovered:
      // On the LHZ scale the flow has no negative side.
      for (int i = 5; i < 10; ++i) btnVerify[size_t(i)]->setEnabled(!model_->flag(field));
      // The side is moved to the positive one before the list is locked; otherwise a negative side
      // chosen earlier would stay in seriesPlan with no way to change it. Lifting the cover
      // unlocks the list but leaves it on the positive side.
      if (model_->flag(field)) lstSeriesSide->setCurrentIndex(0);
      lstSeriesSide->setEnabled(!model_->flag(field));
      break;
    default:
      break;
  }
}

// A row from 0 up starts the display of a run, and a negative one ends it. At the end refresh
// fills the row from the record, so the model's verifyRunRow() must no longer name it by then, or
// refresh would pass over it.
void VerifyTab::showRun(int row) {
  lblVerifyCounter->setVisible(row >= 0);
  btnVerifyAbort->setVisible(row >= 0);
  if (row < 0 || row >= kRows) {
    refresh();
    return;
  }
  // Figures of the row's previous run would otherwise stand beside the new readings. The two flow
  // labels are left for VerifyFlow and VerifyIndicated to overwrite.
  for (QLabel* l : {strError[size_t(row)], strResult[size_t(row)], strStage[size_t(row)]}) l->clear();
  strResult[size_t(row)]->setText(tr("reading"));
}

// Rebuilds the notes and rows from scratch, so it can be called at any time and in any order with
// the other methods. It runs when the recorder changes, a run ends, the permissible error is
// changed or the tab is shown.
void VerifyTab::refresh() {
  // With no model the value is -1, which matches no row, so none is skipped below.
  const int running = model_ ? model_->verifyRunRow() : -1;
  const record::store::SessionRecord* session = recorder_ ? &recorder_->session() : nullptr;
  // The decision is the certificate's, under the rule the lab chose.
  const bool guarded = session && session->info.lab.rule == metrology::DecisionRule::Guarded;
  // An empty function is allowed and leaves the label as it is. Without a session the simple rule
  // is the one described.
  if (choices_)
    lblChoices->setText(
        tr("%1 (chosen on the Match Flow tab). %2")
            .arg(choices_(),
                 guarded ? tr("Decision rule: guarded acceptance (Lab\u2026): PASS when |error| + U is at most the "
                              "permissible error, FAIL when |error| \u2212 U exceeds it, a conditional pass or fail "
                              "in between; U, the run's expanded uncertainty, needs the reference's data.")
                         : tr("Decision rule: simple acceptance (Lab\u2026): a point passes when the magnitude of "
                              "its mean error is at most the permissible error.")));
  const bool overdue = session && record::report::referenceOverdue(session->info);
  // The text is renewed only while the warning applies; otherwise the label is hidden and its old
  // text does not matter.
  if (overdue)
    lblReferenceOverdue->setText(
        tr("The reference meter %1 is past its calibration due date (%2): this session's certificate will be a "
           "draft, without the traceability statement and without a decision.")
            .arg(session->info.identity.meterSerial,
                 session->info.identity.meterDue ? session->info.identity.meterDue->toString(Qt::ISODate) : QString()));
  lblReferenceOverdue->setVisible(overdue);
  for (int i = 0; i < kRows; ++i) {
    // The running row shows live readings, which its latest recorded run would overwrite whenever
    // the recorder changes.
    if (i == running) continue;
    std::size_t at = 0;
    // The search also gives the run's position in the session through at, because the stage is
    // worked out from the session and that position rather than from the run alone.
    const record::store::VerificationRun* run = session ? record::report::latestVerificationOfRow(*session, i, &at) : nullptr;
    // These start empty and are written to the labels in every case, so a row without a run is
    // cleared of whatever it showed before.
    QString reference, indicated, error, result, stage, why;
    bool fails = false;
    if (run) {
      stage = record::report::stageText(record::report::verificationStage(*session, at));
      if (const auto& r = run->result) {
        // One count of decimals, taken from the run, serves both flows, so the two figures can be
        // compared digit by digit.
        const int decimals = record::report::quantities::flowDecimals(*run);
        reference = record::report::quantities::flow(r->referenceMean, decimals);
        indicated = record::report::quantities::flow(r->indicatedMean, decimals);
        error = record::report::quantities::percentFs(r->errorFs);
        const DecisionView d = decisionView(*run, session->info);
        result = d.text;
        why = d.toolTip;
        fails = d.fails;
      } else {
        // A run without a result has no figures, and its ending supplies the word: none recorded
        // reads as interrupted, Aborted as aborted, and any other as failed. The presence of an
        // ending is tested first because the next test dereferences it.
        result = !run->end ? tr("interrupted")
                 : *run->end == core::journal::VerificationEnd::Aborted ? tr("aborted")
                                                                  : tr("failed");
      }
    }
    strReference[size_t(i)]->setText(reference);
    strIndicated[size_t(i)]->setText(indicated);
    strError[size_t(i)]->setText(error);
    strResult[size_t(i)]->setText(result);
    strResult[size_t(i)]->setToolTip(why);
    strStage[size_t(i)]->setText(stage);
    // A style sheet is costly to set: only when it changes.
    const QString style = fails ? QStringLiteral("color: #b00000; font-weight: bold") : QString();
    if (strResult[size_t(i)]->styleSheet() != style) strResult[size_t(i)]->setStyleSheet(style);
  }
}

// The text from choices_ is fetched and not announced, so a choice changed on the other tab while
// this one was hidden is picked up here.
void VerifyTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

}  // namespace window
