/*
 * Collects the recorded snapshots a transmitter can be taken back to, and compares one of them
 * with its present values register by register. RestoreChoices() gathers the candidates; the
 * dialog lists them, and choose() turns the selected one into lines for showLines(), which fills
 * the table and the summary. The second constructor skips the list and shows finished lines for
 * confirmation. The dialog itself writes nothing to the transmitter: accepting it only tells the
 * caller to go on.
 */
#include "window/dialogs/RestoreDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Registers.h"
#include "link/TransmitterCommands.h"
#include "record/report/Holdings.h"
#include "record/store/RecordStore.h"

namespace window {

namespace {

// Converted to UTC and labelled so, which lets captions from computers in different time zones be
// compared.
QString When(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + " UTC"; }

// Words an operation for the middle of a caption. A positive percentage gets a plus sign, a
// negative one brings its own and zero has none: 25 gives "the match of +25 %", -10 gives "the
// match of -10 %".
QString OperationName(const record::store::OperationRecord& op) {
  switch (op.kind) {
    case core::journal::Operation::Preset:
      return QStringLiteral("PRESET 7K4");
    case core::journal::Operation::ResetTable:
      return QStringLiteral("Reset Linear Table");
    case core::journal::Operation::PointMatch:
      return op.match ? QStringLiteral("the match of %1%2 %")
                            .arg(op.match->setup.percent > 0 ? "+" : "")
                            .arg(op.match->setup.percent)
                      : QStringLiteral("a match");
    case core::journal::Operation::Restore:
      return QStringLiteral("a restore");
    default:
      return QStringLiteral("an operation");
  }
}

// True as soon as one restorable register has a value. A snapshot without any would offer the
// operator a choice with an empty table, so the callers leave it out.
bool Holds(const core::journal::TransmitterSnapshot& s) {
  for (int reg : core::RestorableRegisters())
    if (s.value(reg)) return true;
  return false;
}

}  // namespace

std::vector<RestoreChoice> RestoreChoices(const record::store::SessionRecord& session,
                                          const record::store::RecordStore* store) {
  std::vector<RestoreChoice> out;
  if (session.asFound && Holds(*session.asFound))
    out.push_back({QStringLiteral("As found, this session (%1)").arg(When(session.info.start)), *session.asFound});
  // Walked from the back, so the latest operation comes first. An operation without a usable copy
  // from before it adds no entry.
  for (auto op = session.operations.rbegin(); op != session.operations.rend(); ++op)
    if (op->before && Holds(*op->before))
      out.push_back({QStringLiteral("Before %1, %2").arg(OperationName(*op), When(op->start)), *op->before});
  // Earlier sessions are found by serial number alone, so with a blank one the search is skipped:
  // it could not tell one transmitter from another.
  const QString serial = session.info.identity.serial.trimmed();
  if (store && store->isOpen() && !serial.isEmpty())
    for (const record::store::SessionSummary& earlier : store->sessions().history(serial)) {
      // The history can contain the session in hand, whose snapshots are already in the list from
      // above.
      if (earlier.uid == session.info.uid) continue;
      const std::optional<record::store::SessionRecord> rec = store->sessions().load(earlier.id);
      // A session that cannot be loaded is passed over; the others are still offered.
      if (!rec) continue;
      if (rec->asFound && Holds(*rec->asFound))
        out.push_back({QStringLiteral("As found, session of %1").arg(When(earlier.start)), *rec->asFound});
      // What an earlier session left behind is worked out from its whole record, not read from a
      // stored snapshot. One session can therefore give two entries, as found and then as left.
      if (const core::journal::TransmitterSnapshot left = record::report::transmitterHolds(*rec).snapshot();
          Holds(left))
        out.push_back({QStringLiteral("As left, session of %1").arg(When(earlier.start)), left});
    }
  return out;
}

RestoreDialog::RestoreDialog(std::vector<RestoreChoice> choices, const core::journal::TransmitterSnapshot& known,
                             QWidget* parent)
    : QDialog(parent), choices_(std::move(choices)), known_(known) {
  // Made before build(), which takes the presence of this list as the sign that the dialog is for
  // choosing.
  lstSnapshots = new QListWidget(this);
  lstSnapshots->setObjectName(QStringLiteral("lstSnapshots"));
  // Row n of the list stands for choices_[n], and both choose() and chosen() rely on it: sorting
  // or filtering the list would pick the wrong snapshot.
  for (const RestoreChoice& c : choices_) lstSnapshots->addItem(c.caption);
  build(QStringLiteral("Restore\u2026"));
  // Connected after build(), because choose() ends up writing to the table and the label created
  // there.
  connect(lstSnapshots, &QListWidget::currentRowChanged, this, &RestoreDialog::choose);
  if (choices_.empty())
    lblSummary->setText(QStringLiteral("The record holds no snapshot of this transmitter to go back to."));
  else
    choose(0);
}

// With no list made, chosen() gives nullptr and choose() does nothing; the caller already holds
// the lines it is asking about.
RestoreDialog::RestoreDialog(const QList<core::RestoreLine>& lines, QWidget* parent) : QDialog(parent) {
  build(QStringLiteral("Write to the VKR7K4"));
  showLines(lines, true);
}

void RestoreDialog::build(const QString& buttonText) {
  setObjectName(QStringLiteral("dlgRestore"));
  setWindowTitle(QStringLiteral("Restore"));
  auto* layout = new QVBoxLayout(this);
  if (lstSnapshots) {
    layout->addWidget(new QLabel(QStringLiteral("Recorded snapshot to go back to:"), this));
    layout->addWidget(lstSnapshots);
  }
  tblCompare = new QTableWidget(0, Columns, this);
  tblCompare->setObjectName(QStringLiteral("tblCompare"));
  tblCompare->setHorizontalHeaderLabels(
      {QStringLiteral("Register"), QStringLiteral("VKR7K4 now"), QStringLiteral("Recorded")});
  tblCompare->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  tblCompare->verticalHeader()->hide();
  tblCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(tblCompare);
  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  lblSummary->setWordWrap(true);
  layout->addWidget(lblSummary);
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(buttonText);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(520, 560);
}

// Points into the dialog's own vector, so it is valid only while the dialog exists: copy the
// snapshot to keep it. It is nullptr when no row is selected, which includes an empty list, so
// test it even after the dialog was accepted.
const RestoreChoice* RestoreDialog::chosen() const {
  const int row = lstSnapshots ? lstSnapshots->currentRow() : -1;
  return row >= 0 && row < int(choices_.size()) ? &choices_[size_t(row)] : nullptr;
}

void RestoreDialog::choose(int row) {
  if (!lstSnapshots || row < 0 || row >= int(choices_.size())) return;
  if (lstSnapshots->currentRow() != row) lstSnapshots->setCurrentRow(row);  // comes back here
  QList<core::RestoreLine> lines;
  for (int reg : core::RestorableRegisters()) {
    const std::optional<QString> v = choices_[size_t(row)].snapshot.value(reg);
    // A register that the snapshot lacks gets no line at all, so the total in the summary counts
    // the recorded registers and not every restorable one.
    if (!v) continue;
    // Puts together the recorded reply, the present value if one is known, and the form in which
    // the recorded value can be written, which is empty when there is none.
    lines << core::RestoreLine{reg, *v, known_.value(reg), core::WritableValue(reg, *v)};
  }
  showLines(lines, false);
}

void RestoreDialog::showLines(const QList<core::RestoreLine>& lines, bool presentRead) {
  tblCompare->setRowCount(0);
  int differing = 0, unknown = 0, unwritable = 0;
  for (const core::RestoreLine& l : lines) {
    const int row = tblCompare->rowCount();
    tblCompare->insertRow(row);
    // Bold marks a row that a restore may have to write: the recorded value can be written, and
    // the present one is either different or not known. An unread register is therefore bold as
    // well, and a value that cannot be written stays plain.
    const bool differs = l.value && (!l.present || l.differs());
    // Each test adds 0 or 1. The three counts are independent, so one line can add to more than
    // one of them.
    differing += l.differs();
    unknown += !l.present;
    unwritable += !l.value;
    const QString present = l.present ? comms::tx::ReadableReply(*l.present) : QStringLiteral("(not read)");
    const QString recorded =
        l.value ? *l.value : comms::tx::ReadableReply(l.recorded) + QStringLiteral(" (cannot be written)");
    const QString cells[Columns] = {comms::tx::RegisterNumber(l.reg), present, recorded};
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (differs) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      tblCompare->setItem(row, c, item);
    }
  }
  QString text = QStringLiteral("%1 of %2 registers differ.").arg(differing).arg(lines.size());
  if (unknown > 0)
    text += QStringLiteral(" %1 not read in this session: the restore reads every register first and asks again.")
                .arg(unknown);
  if (unwritable > 0)
    text += QStringLiteral(" %1 recorded values cannot be written back and are left.").arg(unwritable);
  // Only the confirming dialog has values just read from the transmitter, so only there can the
  // text say what will follow. While choosing, the comparison rests on what was known before.
  if (presentRead)
    text += differing > 0 ? QStringLiteral(" The differing registers are written, saved, committed and read back.")
                          : QStringLiteral(" Nothing needs writing.");
  lblSummary->setText(text);
}

}  // namespace window
