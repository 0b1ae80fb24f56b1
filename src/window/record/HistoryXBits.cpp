/*
 * Adds to the history list the X bits that earlier sessions wrote, once on construction and again
 * on each sessionShown. amend() loads the earlier sessions from the finished store and matches
 * them to the list's items by session id. It appends to the text an item already has, so it relies
 * on the list having been filled before it runs.
 */
#include "window/record/HistoryXBits.h"

#include <QListWidget>
#include <map>

#include "record/report/Exports.h"
#include "record/report/PointResults.h"
#include "record/store/Recorder.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"

namespace window {

HistoryXBits::HistoryXBits(RecordTab* tab) : QObject(tab), tab_(tab) {
  connect(tab, &RecordTab::sessionShown, this, &HistoryXBits::amend);
  amend();
}

void HistoryXBits::amend() {
  record::store::Recorder* recorder = tab_->recorder();
  QListWidget* history = tab_->recordWindow()->lstHistory;
  if (!recorder || !recorder->recording() || history->count() == 0) return;
  std::map<qint64, std::array<std::optional<QString>, 10>> written;
  for (const record::report::HistoryEntry& e :
       record::report::earlierSessions(recorder->finishedStore().sessions(), tab_->shownSession()))
    written[e.summary.id] = e.xBits;
  for (int i = 0; i < history->count(); ++i) {
    QListWidgetItem* item = history->item(i);
    const auto found = written.find(item->data(Qt::UserRole).toLongLong());
    // Items whose id is not among the earlier sessions keep their text and tooltip.
    if (found == written.end()) continue;
    QStringList line, tip;
    for (int row = 0; row < 10; ++row) {
      // A point without an accepted run wrote nothing: a dash, never 0.
      const QString x = found->second[size_t(row)].value_or(QStringLiteral("\u2013"));
      // Ten entries a line, dashes included, so the position tells the point: the fourth is row 3.
      line << x;
      tip << tr("%1 %: X %2").arg(comms::tx::LinearTable::rowPercent(row), 4, 10, QLatin1Char(' ')).arg(x);
    }
    item->setText(tr("%1   X: %2").arg(item->text(), line.join(u' ')));
    // The list's own hint stays in front: an item's tooltip hides it.
    const QString hint = history->toolTip();
    item->setToolTip((hint.isEmpty() ? QString() : hint + u'\n') +
                     tr("X bits written by that session's accepted runs\n") + tip.join(u'\n'));
  }
}

}  // namespace window
