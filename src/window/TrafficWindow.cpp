/*
 * Shows recorded or live port traffic as a table of transactions, with the selected one's bytes
 * below, and saves the shown rows as text. Entries arrive either from a log that a timer polls or
 * as a finished list, and both ways end in fillRows(), which groups them into transactions,
 * filters them by port and rebuilds the table. The grouped transactions point into the stored
 * entries, so the rows must be filled anew whenever the entries are replaced. Table row r stands
 * for element r of the shown list, which the byte view and the saved text read too.
 */
#include "window/TrafficWindow.h"

#include "common/WholeFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "window/DocumentsFolder.h"

namespace {

// Four looks a second at the log; a look that finds no new entry ends at once in refresh().
constexpr int kPollMs = 250;

// Local time of day for the table only; the saved text writes the same instant in UTC with its
// date.
QString wallText(qint64 wallMs) {
  return QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Nanoseconds to milliseconds with one decimal: 12345678 gives "12.3".
QString msText(qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 1); }

// The time-out is tested first, so a timed-out transaction reads as such whether or not it is
// finished. An unfinished one with a negative linesAwaited is "unmarked"; with 0 or more it is
// "waiting".
QString resultText(const traffic::Transaction& t) {
  if (t.timedOut) return QObject::tr("time-out after %n line(s)", nullptr, t.linesDone);
  if (!t.finished) return t.linesAwaited < 0 ? QObject::tr("unmarked") : QObject::tr("waiting");
  return QObject::tr("ok");
}

// One line a chunk of bytes: its time from the transaction's start, its
// direction, and the bytes as text or hex.
QString bytesText(const traffic::Transaction& t, bool hex, const QString& indent) {
  QString out;
  for (const traffic::Entry* e : t.entries) {
    // Entries of other kinds carry no bytes to show and get no line.
    if (!traffic::isData(e->kind)) continue;
    // All four values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls, a "%1" within the traffic's own bytes would be taken for a marker. The time
    // is padded to eight characters so that the columns line up: "+12.3" gets three spaces in
    // front.
    out += QStringLiteral("%1%2 ms  %3  %4\n")
               .arg(indent, (QStringLiteral("+") + msText(e->monoNs - t.beginNs)).rightJustified(8),
                    e->kind == traffic::Kind::Out ? QStringLiteral("out") : QStringLiteral("in "),
                    hex ? traffic::hex(e->bytes) : traffic::visible(e->bytes));
  }
  return out;
}

}  // namespace

TrafficWindow::TrafficWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmTraffic"));
  setWindowTitle(tr("Traffic"));
  auto* layout = new QVBoxLayout(this);

  auto* bar = new QHBoxLayout;
  cboPort = new QComboBox(this);
  cboPort->setObjectName(QStringLiteral("cboPort"));
  // The order matters: fillRows() takes the index less one as the number of the line.
  cboPort->addItem(tr("Both ports"));
  cboPort->addItem(traffic::lineName(traffic::Line::Transmitter));
  cboPort->addItem(traffic::lineName(traffic::Line::Meter));
  optText = new QRadioButton(tr("Text"), this);
  optText->setObjectName(QStringLiteral("optText"));
  optText->setChecked(true);
  optHex = new QRadioButton(tr("Hex"), this);
  optHex->setObjectName(QStringLiteral("optHex"));
  chkFollow = new QCheckBox(tr("Follow"), this);
  chkFollow->setObjectName(QStringLiteral("chkFollow"));
  chkFollow->setChecked(true);
  cmdSave = new QPushButton(tr("Save as text…"), this);
  cmdSave->setObjectName(QStringLiteral("cmdSave"));
  bar->addWidget(new QLabel(tr("Port:"), this));
  bar->addWidget(cboPort);
  bar->addSpacing(12);
  bar->addWidget(optText);
  bar->addWidget(optHex);
  bar->addSpacing(12);
  bar->addWidget(chkFollow);
  bar->addStretch(1);
  bar->addWidget(cmdSave);
  layout->addLayout(bar);

  auto* split = new QSplitter(Qt::Vertical, this);
  tblTransactions = new QTableWidget(0, Columns, split);
  tblTransactions->setObjectName(QStringLiteral("tblTransactions"));
  tblTransactions->setHorizontalHeaderLabels(
      {tr("Time"), tr("Port"), tr("Command"), tr("Reply"), tr("ms"), tr("Result")});
  tblTransactions->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblTransactions->setSelectionMode(QAbstractItemView::SingleSelection);
  tblTransactions->verticalHeader()->setVisible(false);
  tblTransactions->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  tblTransactions->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tblTransactions->horizontalHeader()->setSectionResizeMode(Reply, QHeaderView::Stretch);
  txtBytes = new QPlainTextEdit(split);
  txtBytes->setObjectName(QStringLiteral("txtBytes"));
  txtBytes->setReadOnly(true);
  txtBytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  layout->addWidget(lblSummary);
  resize(760, 480);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &TrafficWindow::refresh);
  // The signals are connected only after the widgets exist and have their first values, so filling
  // the box and checking the buttons above does not run fillRows() or showBytes() early.
  connect(cboPort, &QComboBox::currentIndexChanged, this, &TrafficWindow::fillRows);
  // One button is enough: the two exclude each other, so a switch either way toggles optText.
  connect(optText, &QRadioButton::toggled, this, &TrafficWindow::showBytes);
  connect(tblTransactions, &QTableWidget::itemSelectionChanged, this, &TrafficWindow::showBytes);
  // Switching on catches up at once instead of at the next tick. Switching off leaves the rows as
  // they are, since refresh() then returns early.
  connect(chkFollow, &QCheckBox::toggled, this, [this](bool on) {
    if (on) refresh();
  });
  connect(cmdSave, &QPushButton::clicked, this, &TrafficWindow::save);
}

void TrafficWindow::follow(const traffic::TrafficLog* log) {
  log_ = log;
  chkFollow->setEnabled(true);
  chkFollow->setChecked(true);
  // Set after the box is checked, because that may already have run refresh() against the number
  // seen in an earlier log. The reset keeps that number from passing for this log's own.
  seenSeq_ = -1;
  poll_->start();
  refresh();
}

// Lets go of the live log and stops the timer first, so that no tick can replace the given
// entries. With Follow off, fillRows() also does not jump to the last row.
void TrafficWindow::showEntries(std::vector<traffic::Entry> entries, const QString& caption) {
  log_ = nullptr;
  poll_->stop();
  chkFollow->setChecked(false);
  chkFollow->setEnabled(false);
  setWindowTitle(tr("Traffic: %1").arg(caption));
  entries_ = std::move(entries);
  dropped_ = 0;
  fillRows();
}

void TrafficWindow::refresh() {
  // An unchanged last number means nothing new, so an idle log costs no rebuild of the table.
  if (!log_ || !chkFollow->isChecked() || log_->lastSeq() == seenSeq_) return;
  seenSeq_ = log_->lastSeq();
  // The whole log is fetched each time, not just the new part, because the transactions are
  // grouped afresh from all entries and the last one may have grown.
  entries_ = log_->since(0);
  dropped_ = log_->droppedBytes();
  fillRows();
}

void TrafficWindow::fillRows() {
  const int filter = cboPort->currentIndex();  // 0: both; 1, 2: the line + 1
  // Read before the rows are rebuilt, so that the selection can be put back afterwards.
  const int selected = tblTransactions->currentRow();
  shown_.clear();
  int timeOuts = 0;
  qint64 bytes = 0;
  for (traffic::Transaction& t : traffic::transactions(entries_)) {
    // Index 1 keeps the line numbered 0, index 2 the line numbered 1; index 0 keeps both.
    if (filter > 0 && int(t.line) != filter - 1) continue;
    timeOuts += t.timedOut ? 1 : 0;
    bytes += t.sent.size() + t.received.size();
    // The pointers go into entries_; whatever replaces it fills the rows anew.
    shown_.push_back(std::move(t));
  }
  // Changing rows and selection would emit itemSelectionChanged and run showBytes() in the middle
  // of the rebuild. The signals stay blocked until the end, where showBytes() is called once.
  QSignalBlocker block(tblTransactions);
  tblTransactions->setRowCount(int(shown_.size()));
  for (int r = 0; r < int(shown_.size()); ++r) {
    const traffic::Transaction& t = shown_[std::size_t(r)];
    const QString cells[Columns] = {wallText(t.wallMs),       traffic::lineName(t.line),
                                    traffic::visible(t.sent), t.replyLines().join(QStringLiteral(" | ")),
                                    msText(t.durationNs()),   resultText(t)};
    for (int c = 0; c < Columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == Result && t.timedOut) item->setForeground(QColor(0xb0, 0, 0));
      tblTransactions->setItem(r, c, item);
    }
  }
  QString summary = tr("%n transaction(s), ", nullptr, int(shown_.size())) + tr("%n byte(s)", nullptr, int(bytes));
  if (timeOuts) summary += tr(", %n time-out(s)", nullptr, timeOuts);
  if (dropped_) summary += tr("; the oldest %n byte(s) went to the log's bound", nullptr, int(dropped_));
  lblSummary->setText(summary);
  // While following, the newest row wins over an earlier selection. Otherwise the selection
  // returns by row number, not by transaction, so after a change of port it may rest on a
  // different one; a number past the end is not restored.
  if (chkFollow->isChecked() && !shown_.empty()) {
    tblTransactions->selectRow(int(shown_.size()) - 1);
    tblTransactions->scrollToBottom();
  } else if (selected >= 0 && selected < int(shown_.size())) {
    tblTransactions->selectRow(selected);
  }
  block.unblock();
  showBytes();
}

void TrafficWindow::showBytes() {
  const int r = tblTransactions->currentRow();
  // Without a selection currentRow() is -1; the upper bound guards the index into shown_.
  if (r < 0 || r >= int(shown_.size())) {
    txtBytes->clear();
    return;
  }
  txtBytes->setPlainText(bytesText(shown_[std::size_t(r)], optHex->isChecked(), QString()));
}

// Works from shown_, so the saved text holds just the port chosen in the box. Each transaction
// gets a summary line, then its bytes twice, as text and as hex, whatever the view is set to.
QString TrafficWindow::text() const {
  QString out;
  for (const traffic::Transaction& t : shown_) {
    out += QStringLiteral("%1  %2  %3  ->  %4  %5 ms  %6\n")
               .arg(QDateTime::fromMSecsSinceEpoch(t.wallMs, Qt::UTC).toString(Qt::ISODateWithMs),
                    traffic::lineName(t.line), traffic::visible(t.sent), t.replyLines().join(QStringLiteral(" | ")),
                    msText(t.durationNs()), resultText(t));
    out += bytesText(t, false, QStringLiteral("    "));
    out += bytesText(t, true, QStringLiteral("    "));
  }
  return out;
}

// The file helper returns a reason on failure and nothing on success. `error` is written without a
// check, so it must not be null.
bool TrafficWindow::saveText(const QString& path, QString* error) const {
  if (const std::optional<QString> why = files::replaceFileWhole(path, text().toUtf8())) {
    *error = tr("The traffic was not saved to %1: %2").arg(path, *why);
    return false;
  }
  return true;
}

void TrafficWindow::save() {
  // askSavePath and tellSaveFailed, when set, take the place of the file dialog and the message
  // box, so saving can run without either.
  const QString path = askSavePath ? askSavePath()
                                   : QFileDialog::getSaveFileName(this, tr("Save the traffic as text"),
                                                                  inDocumentsFolder(QStringLiteral("traffic.txt")),
                                                                  tr("Text (*.txt)"));
  // An empty path means the choice was cancelled, which is no failure and is not reported.
  if (path.isEmpty()) return;
  QString why;
  if (saveText(path, &why)) return;
  if (tellSaveFailed)
    tellSaveFailed(why);
  else
    QMessageBox::warning(this, windowTitle(), why);
}
