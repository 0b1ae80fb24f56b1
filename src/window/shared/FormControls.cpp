#include "window/shared/FormControls.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <algorithm>

#include "window/shared/InstructionPanel.h"
#include "window/shared/ValueLabel.h"

namespace window::form {

namespace {

// The tab strip of the tab control takes this much of its height; positions
// on a tab are drawn from the tab control's top.
constexpr int kTabStripTwips = 390;

// How often a progress bar is painted at most while it runs. A paint of the
// bar costs more than the rest of a register's work together; five a second
// still show it moving.
constexpr int kBarPaintMs = 200;

// Holds a progress bar's paints back: its value is set at once, its picture
// follows in the event loop (the next exchange's wait), no sooner than
// kBarPaintMs after its last paint. A bar paints itself at once when its
// value changes, which would hold up the next command by the time the paint
// takes; updates are off while a paint is held.
class BarPaints final : public QObject {
 public:
  explicit BarPaints(QProgressBar* bar) : QObject(bar), bar_(bar) {
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] { bar_->setUpdatesEnabled(true); });  // and so paints
    bar->installEventFilter(this);
  }
  static BarPaints& of(QProgressBar* bar) {
    if (auto* p = bar->property(kKey).value<QObject*>()) return *static_cast<BarPaints*>(p);
    auto* p = new BarPaints(bar);
    bar->setProperty(kKey, QVariant::fromValue<QObject*>(p));
    return *p;
  }
  void show(int value) {
    if (!held_.isActive()) {
      if (!bar_->updatesEnabled()) {  // off for another reason: not ours to turn on
        bar_->setValue(value);
        return;
      }
      bar_->setUpdatesEnabled(false);
      const qint64 since = painted_.isValid() ? painted_.elapsed() : kBarPaintMs;
      held_.start(int(std::max<qint64>(0, kBarPaintMs - since)));
    }
    bar_->setValue(value);
  }

 private:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted_.start();
    return false;
  }
  static constexpr const char* kKey = "vkrBarPaints";
  QProgressBar* bar_;
  QTimer held_;
  QElapsedTimer painted_;
};

}  // namespace

int top(const QWidget* w) {
  const QVariant t = w->property("twipsTop");
  return t.isValid() ? t.toInt() : toTwips(w->y());
}

void setTop(QWidget* w, int twipsTop) {
  w->move(w->x(), twips(twipsTop));
  w->setProperty("twipsTop", twipsTop);
}

void place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twips(left), twips(top), twips(width), twips(height));
  w->setProperty("twipsTop", top);
}

void placeOnTab(QWidget* w, int left, int top, int width, int height) {
  place(w, left, top - kTabStripTwips, width, height);
  w->setProperty("twipsTop", top);
}

QFont uiFont(double points, bool bold) {
  QFont f;
  // The window was drawn for MS Sans Serif; Liberation Sans has nearly its
  // metrics where it is missing, and any sans-serif will do after that.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

void setBackground(QWidget* w, const QColor& c, bool border) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, c);
  pal.setColor(QPalette::WindowText, Qt::black);
  w->setPalette(pal);
  if (auto* frame = qobject_cast<QFrame*>(w)) {
    frame->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    frame->setLineWidth(1);
  }
}

QLabel* label(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QLabel* valueBox(QWidget* parent, const QString& name, const QColor& colour, const QFont& font,
                 const QString& caption) {
  auto* l = new ValueLabel(caption, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  setBackground(l, colour, true);
  return l;
}

QLabel* textPanel(QWidget* parent, const QString& name, const QString& text, const QColor& colour, const QFont& font) {
  auto* l = new InstructionPanel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A little room inside the frame, so that no letter touches it.
  l->setMargin(3);
  setBackground(l, colour, true);
  return l;
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  g->setFont(uiFont(8.25));
  return g;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QFont& font) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setFont(font);
  // Enter activates the focused button, as Space does.
  b->setAutoDefault(true);
  return b;
}

QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& rows, const QFont& font) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setFont(font);
  c->addItems(rows);
  c->setCurrentIndex(-1);
  c->setMaxVisibleItems(12);
  return c;
}

QProgressBar* progressBar(QWidget* parent, const QString& name) {
  auto* p = new QProgressBar(parent);
  p->setObjectName(name);
  p->setTextVisible(false);
  p->setRange(0, 100);
  p->setValue(0);
  return p;
}

void showProgress(QProgressBar* bar, int value) { BarPaints::of(bar).show(value); }

bool chooseRow(QComboBox* list, int index) {
  if (index < -1 || index >= list->count()) return false;
  list->setCurrentIndex(index);
  emit list->activated(index);
  return true;
}

}  // namespace window::form
