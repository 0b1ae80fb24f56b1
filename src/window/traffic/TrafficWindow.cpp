#include "window/traffic/TrafficWindow.h"

#include "common/WholeFile.h"

#include <QApplication>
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "window/shared/DocumentsFolder.h"
#include "window/traffic/TrafficModel.h"

namespace window {

namespace {

constexpr int kPollMs = 250;

QString msText(qint64 ns) { return QString::number(double(ns) / 1e6, 'f', 1); }

// One line a chunk of bytes: its time from the transaction's start, its
// direction, and the bytes as text or hex.
QString bytesText(const comms::traffic::Transaction& t, bool hex, const QString& indent) {
  QString out;
  for (const comms::traffic::Entry* e : t.entries) {
    if (!comms::traffic::isData(e->kind)) continue;
    out += QStringLiteral("%1%2 ms  %3  %4\n")
               .arg(indent, (QStringLiteral("+") + msText(e->monoNs - t.beginNs)).rightJustified(8),
                    e->kind == comms::traffic::Kind::Out ? QStringLiteral("out") : QStringLiteral("in "),
                    hex ? comms::traffic::hex(e->bytes) : comms::traffic::visible(e->bytes));
  }
  return out;
}

// Paints a cell's text as laid out once: a view repaints every visible row
// each time one is added, and laying the same texts out again each time
// (the style's way) is most of that paint. Kept per text and width, and
// forgotten when the table is long gone past them.
class CellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QVariant colour = index.data(Qt::ForegroundRole);
    painter->setPen(selected            ? option.palette.color(group, QPalette::HighlightedText)
                    : colour.isValid() ? colour.value<QColor>()
                                       : option.palette.color(group, QPalette::Text));
    const QRect area = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    const QStaticText& text = laidOut(index.data(Qt::DisplayRole).toString(), area.width(), option.font);
    painter->drawStaticText(area.left(), area.top() + (area.height() - int(text.size().height())) / 2, text);
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
      const QWidget* widget = option.widget;
      (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter,
                                                                        widget);
    }
  }

 private:
  static constexpr int kMargin = 4;
  static constexpr int kKept = 4000;  // about twenty screens of rows

  const QStaticText& laidOut(const QString& text, int width, const QFont& font) const {
    const Key key{text, width};
    auto it = kept_.find(key);
    if (it != kept_.end()) return *it;
    if (kept_.size() >= kKept) kept_.clear();
    // Laid out once; a text too wide for its cell, rarely, twice.
    const auto layOut = [&](const QString& t) {
      QStaticText laid(t);
      laid.setTextFormat(Qt::PlainText);
      laid.prepare(QTransform(), font);
      return laid;
    };
    QStaticText laid = layOut(text);
    if (laid.size().width() > width) laid = layOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    return *kept_.insert(key, laid);
  }

  struct Key {
    QString text;
    int width;
    bool operator==(const Key& o) const { return width == o.width && text == o.text; }
  };
  friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.width); }
  mutable QHash<Key, QStaticText> kept_;
};

// A table whose rows, while it follows, are only ever added at the end.
// Qt lays a table out again after rows are added and repaints all of it;
// after rows added at the end alone this one sets its scroll range and
// repaints from the first new row down, and following then scrolls by
// moving what is already painted: an update paints what it adds.
class AppendingView final : public QTableView {
 public:
  using QTableView::QTableView;

  void setModel(QAbstractItemModel* model) override {
    QTableView::setModel(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
      if (parent.isValid() || last + 1 != this->model()->rowCount())
        whole_ = true;
      else if (firstAdded_ < 0)
        firstAdded_ = first;
    });
    const auto whole = [this] { whole_ = true; };
    connect(model, &QAbstractItemModel::rowsRemoved, this, whole);
    connect(model, &QAbstractItemModel::rowsMoved, this, whole);
    connect(model, &QAbstractItemModel::columnsInserted, this, whole);
    connect(model, &QAbstractItemModel::columnsRemoved, this, whole);
    connect(model, &QAbstractItemModel::modelReset, this, whole);
    connect(model, &QAbstractItemModel::layoutChanged, this, whole);
  }

 protected:
  void doItemsLayout() override {
    const int first = std::exchange(firstAdded_, -1);
    if (std::exchange(whole_, false) || first < 0) {
      QTableView::doItemsLayout();
      return;
    }
    // The range grown, the rows in view may sit a few pixels otherwise
    // (the last row is kept flush with the bottom): moved, not repainted.
    const int offset = verticalHeader()->offset();
    updateGeometries();
    if (const int moved = offset - verticalHeader()->offset()) viewport()->scroll(0, moved);
    const int top = std::max(0, rowViewportPosition(first));
    if (top < viewport()->height()) viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
  }

 private:
  int firstAdded_ = -1;  // since the last layout, at the end alone
  bool whole_ = false;   // anything else since the last layout
};

// The table's scroll bar. Following, its slider moves a pixel or two with
// each update, and a scroll bar's paint costs more than the rows added
// (Qt spreads a fill that tall over its thread pool): while it stands at
// its end and follows, it is painted about once a second. Moved off its
// end, by the operator or otherwise, it is painted at once.
class FollowingScrollBar final : public QScrollBar {
 public:
  explicit FollowingScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    held_.setSingleShot(true);
    held_.setInterval(kHeldMs);
    connect(&held_, &QTimer::timeout, this, [this] { update(); });
  }
  void setFollowing(bool on) {
    following_ = on;
    if (!on && held_.isActive()) {
      held_.stop();
      update();
    }
  }

 protected:
  void sliderChange(SliderChange change) override {
    // Rows added grow the range under a bar at its end; following moves it
    // to the new end at once.
    const bool atEnd = value() == maximum() || (change == SliderRangeChange && atEnd_);
    atEnd_ = value() == maximum();
    if (following_ && atEnd && (change == SliderRangeChange || change == SliderValueChange) && !isSliderDown()) {
      if (!held_.isActive()) held_.start();
      return;
    }
    held_.stop();
    QScrollBar::sliderChange(change);
  }

 private:
  // A second or so, and halfway between two looks at the log, so that its
  // paint is not added to theirs.
  static constexpr int kHeldMs = 4 * kPollMs + kPollMs / 2;
  QTimer held_;
  bool following_ = false;
  bool atEnd_ = true;  // as of the last change
};

FollowingScrollBar& followingBar(QTableView* table) {
  return *static_cast<FollowingScrollBar*>(table->verticalScrollBar());
}

}  // namespace

TrafficWindow::TrafficWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmTraffic"));
  setWindowTitle(tr("Traffic"));
  auto* layout = new QVBoxLayout(this);

  auto* bar = new QHBoxLayout;
  cboPort = new QComboBox(this);
  cboPort->setObjectName(QStringLiteral("cboPort"));
  cboPort->addItem(tr("Both ports"));
  cboPort->addItem(comms::traffic::lineName(comms::traffic::Line::Transmitter));
  cboPort->addItem(comms::traffic::lineName(comms::traffic::Line::Meter));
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
  model_ = new TrafficModel(this);
  tblTransactions = new AppendingView(split);
  tblTransactions->setObjectName(QStringLiteral("tblTransactions"));
  tblTransactions->setModel(model_);
  tblTransactions->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblTransactions->setSelectionMode(QAbstractItemView::SingleSelection);
  tblTransactions->setWordWrap(false);
  tblTransactions->setItemDelegate(new CellPainter(tblTransactions));
  auto* scrollBar = new FollowingScrollBar(tblTransactions);
  tblTransactions->setVerticalScrollBar(scrollBar);
  // Fixed heights, and widths from the font, never from the rows: a row
  // added costs its own paint, not a look at every other.
  tblTransactions->verticalHeader()->setVisible(false);
  tblTransactions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tblTransactions->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  QHeaderView* header = tblTransactions->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  const auto width = [this](const QString& widest) { return fontMetrics().horizontalAdvance(widest) + 16; };
  header->resizeSection(Time, width(QStringLiteral("00:00:00.000")));
  header->resizeSection(Port, width(QStringLiteral("Port.")));
  header->resizeSection(Command, width(QStringLiteral("!SE 43 -32768<CR>")));
  header->resizeSection(Duration, width(QStringLiteral("2000.0")));
  header->resizeSection(Result, width(QStringLiteral("time-out after 1 line(s)")));
  header->setSectionResizeMode(Reply, QHeaderView::Stretch);
  txtBytes = new QPlainTextEdit(split);
  txtBytes->setObjectName(QStringLiteral("txtBytes"));
  txtBytes->setReadOnly(true);
  txtBytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  // Its text changes a few times a second while following: its width must
  // not lay the whole window out again each time.
  lblSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(lblSummary);
  resize(760, 480);

  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &TrafficWindow::refresh);
  connect(cboPort, &QComboBox::currentIndexChanged, this, [this](int filter) {
    const int selected = tblTransactions->currentIndex().row();
    model_->setFilter(filter);
    if (selected >= 0 && selected < model_->rowCount()) tblTransactions->selectRow(selected);
    rowsChanged();
  });
  connect(optText, &QRadioButton::toggled, this, &TrafficWindow::showBytes);
  connect(tblTransactions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TrafficWindow::showBytes);
  connect(chkFollow, &QCheckBox::toggled, this, [this](bool on) {
    followingBar(tblTransactions).setFollowing(on && log_);
    if (on) refresh();
  });
  connect(cmdSave, &QPushButton::clicked, this, &TrafficWindow::save);
}

void TrafficWindow::follow(const comms::traffic::TrafficLog* log) {
  log_ = log;
  chkFollow->setEnabled(true);
  chkFollow->setChecked(true);
  followingBar(tblTransactions).setFollowing(true);
  seenSeq_ = -1;
  model_->reset({});
  dropped_ = 0;
  poll_->start();
  refresh();
  rowsChanged();
}

void TrafficWindow::showEntries(std::vector<comms::traffic::Entry> entries, const QString& caption) {
  log_ = nullptr;
  poll_->stop();
  chkFollow->setChecked(false);
  chkFollow->setEnabled(false);
  setWindowTitle(tr("Traffic: %1").arg(caption));
  model_->reset(std::move(entries));
  dropped_ = 0;
  rowsChanged();
}

void TrafficWindow::showUnreadable(const QString& caption, const QString& why) {
  showEntries({}, caption);
  lblSummary->setText(why);
}

void TrafficWindow::refresh() {
  if (!log_ || !chkFollow->isChecked() || log_->lastSeq() == seenSeq_) return;
  seenSeq_ = log_->lastSeq();
  bool changed = model_->append(log_->since(model_->lastSeq()));
  // As much as the log holds, no more.
  if (!log_->entries().empty()) {
    const int rows = model_->rowCount();
    model_->dropBefore(log_->entries().front().seq);
    changed = changed || rows != model_->rowCount();
  }
  dropped_ = log_->droppedBytes();
  if (changed) rowsChanged();
}

std::vector<comms::traffic::Transaction> TrafficWindow::shown() const { return model_->shown(); }

void TrafficWindow::rowsChanged() {
  const int rows = model_->rowCount();
  QString summary = tr("%n transaction(s), ", nullptr, rows) + tr("%n byte(s)", nullptr, int(model_->bytes()));
  if (model_->timeOuts()) summary += tr(", %n time-out(s)", nullptr, model_->timeOuts());
  if (dropped_) summary += tr("; the oldest %n byte(s) went to the log's bound", nullptr, int(dropped_));
  lblSummary->setText(summary);
  if (chkFollow->isChecked() && rows > 0) {
    if (tblTransactions->currentIndex().row() != rows - 1) tblTransactions->selectRow(rows - 1);
    tblTransactions->scrollToBottom();
  }
  // The newest row may have taken more bytes while selected.
  showBytes();
}

void TrafficWindow::showBytes() {
  const int r = tblTransactions->currentIndex().row();
  if (r < 0 || r >= model_->rowCount()) {
    txtBytes->clear();
    return;
  }
  const QString text = bytesText(model_->transaction(r), optHex->isChecked(), QString());
  if (text != txtBytes->toPlainText()) txtBytes->setPlainText(text);
}

QString TrafficWindow::text() const {
  QString out;
  for (const comms::traffic::Transaction& t : shown()) {
    out += QStringLiteral("%1  %2  %3  ->  %4  %5 ms  %6\n")
               .arg(QDateTime::fromMSecsSinceEpoch(t.wallMs, Qt::UTC).toString(Qt::ISODateWithMs),
                    comms::traffic::lineName(t.line), comms::traffic::visible(t.sent),
                    t.replyLines().join(QStringLiteral(" | ")), msText(t.durationNs()), resultText(t));
    out += bytesText(t, false, QStringLiteral("    "));
    out += bytesText(t, true, QStringLiteral("    "));
  }
  return out;
}

bool TrafficWindow::saveText(const QString& path, QString* error) const {
  // The save dialog asked before an existing file is replaced.
  if (const std::optional<QString> why =
          common::replaceFileWhole(path, text().toUtf8(), {}, {.replaceReadOnly = true, .group = shareWith})) {
    *error = tr("The traffic was not saved to %1: %2").arg(path, *why);
    return false;
  }
  return true;
}

void TrafficWindow::save() {
  const QString path = askSavePath ? askSavePath()
                                   : QFileDialog::getSaveFileName(this, tr("Save the traffic as text"),
                                                                  inDocumentsFolder(QStringLiteral("traffic.txt")),
                                                                  tr("Text (*.txt)"));
  if (path.isEmpty()) return;
  QString why;
  if (saveText(path, &why)) return;
  if (tellSaveFailed)
    tellSaveFailed(why);
  else
    QMessageBox::warning(this, windowTitle(), why);
}

}  // namespace window
