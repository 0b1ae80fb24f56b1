// "Traffic…" on the Record tab: the window on the chosen earlier session,
// read from the record, or on the running session, live.

#include <QPointer>
#include <QPushButton>

#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"
#include "window/record/RecordTab.h"
#include "window/traffic/TrafficWindow.h"

namespace window {

namespace {

// The QPointer turns null when the window is destroyed, so the next click builds a new one; until
// then the same window is reused and only its content changes.
void openTraffic(RecordTab& tab, const comms::traffic::TrafficLog* live, QPointer<TrafficWindow>& window) {
  if (!window) window = new TrafficWindow(&tab);
  window->shareWith = tab.exportGroup();
  record::store::Recorder* recorder = tab.recorder();
  const std::optional<qint64> chosen = tab.selectedHistoryId();
  // A chosen session is read only while the recorder is recording. Without a choice, a recorder or
  // a recording, the live log is followed instead, if there is one.
  if (chosen && recorder && recorder->recording()) {
    QString why;
    const std::optional<record::store::SessionRecord> session = recorder->finishedStore().sessions().load(*chosen);
    // `why` is filled only by a failed load of the traffic; a session that was not found gets its
    // own message below.
    const auto entries = session
                             ? record::store::loadTraffic(recorder->finishedStore().traffic(), session->info.uid, &why)
                             : std::nullopt;
    const QString caption = QObject::tr("session %1").arg(*chosen);
    if (entries)
      window->showEntries(*entries, caption);
    else
      window->showUnreadable(caption, session ? why : QObject::tr("Session %1 is not in the record.").arg(*chosen));
  } else if (live) {
    // An earlier showEntries() may have left a session's caption in the title, and follow() does
    // not reset it.
    window->setWindowTitle(QObject::tr("Traffic"));
    window->follow(live);
  }
  window->show();
  window->raise();
}

}  // namespace

void addTrafficButton(RecordTab& tab, const comms::traffic::TrafficLog* live) {
  QPushButton* button = tab.addButton(QStringLiteral("cmdTraffic"), QObject::tr("Traffic…"));
  // The connection's functor is copied, so the QPointer is held through a shared pointer: each
  // click then sees the window that an earlier click made. `live` is kept as a plain pointer and
  // must outlive the button's use.
  auto window = std::make_shared<QPointer<TrafficWindow>>();
  QObject::connect(button, &QPushButton::clicked, &tab, [&tab, live, window] { openTraffic(tab, live, *window); });
}

}  // namespace window
