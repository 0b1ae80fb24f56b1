#pragma once
// Journal calls as the operations make them, for feeding a recorder without
// instruments.

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <vector>

#include "core/Journal.h"

namespace journalscript {

// Row 0 at full scale 1000, 1.0 %: the window 190..210 ltr/min.
core::journal::MatchSetup setupRow0(int readings);

// A Read settings that found `table` (register 43 + i holds table[i]) and a
// plausible configuration.
core::journal::TransmitterSnapshot snapshot(const std::vector<int>& table);
void readSettings(core::journal::IJournal& j, const core::journal::TransmitterSnapshot& s, bool fullRead);

// One point match: a reading for each flow, with X bits 10000 + i; then the
// end with `result` and averages when accepted. `after` runs after each
// reading was reported and the event loop ran once, before the next.
template <typename After>
void matchRun(core::journal::IJournal& j, const core::journal::MatchSetup& setup, const std::vector<double>& flows,
              core::journal::MatchResult result, After after) {
  j.operationStarted(core::journal::Operation::PointMatch);
  j.matchStarted(setup);
  QDateTime t = QDateTime::fromString(QStringLiteral("2026-12-31T09:00:00.125Z"), Qt::ISODateWithMs);
  for (std::size_t i = 0; i < flows.size(); ++i) {
    core::journal::Reading r;
    r.index = static_cast<int>(i) + 1;
    r.time = t.addMSecs(static_cast<qint64>(i) * 150);
    r.meterField = QStringLiteral("  %1").arg(flows[i], 0, 'f', 2);
    r.flow = flows[i];
    r.yBits = std::floor(flows[i] / setup.fullScale * 25000);
    r.xBits = 10000 + static_cast<double>(i);
    r.transmitterReply = QStringLiteral("M 0000 0000 0 %1").arg(10000 + i);
    j.readingTaken(r);
    // The next requests go out and their wait runs the event loop, as in
    // the operation.
    QCoreApplication::processEvents();
    after(r.index);
  }
  core::journal::MatchEnd e;
  e.result = result;
  if (result == core::journal::MatchResult::Accepted || result == core::journal::MatchResult::RejectedOutsideWindow) {
    double sum = 0;
    for (double f : flows) sum += f;
    e.averageFlow = QString::number(sum / flows.size());
    e.averageY = QStringLiteral("5000");
    e.averageX = QStringLiteral("10001");
  }
  j.matchEnded(e);
  if (result == core::journal::MatchResult::Accepted) {
    j.commandSent({QStringLiteral("!SE 43 10001"), true, QStringLiteral("OK"), 43, QStringLiteral("10001")});
    j.commandSent({QStringLiteral("!SE 48 5000"), true, QStringLiteral("OK"), 48, QStringLiteral("5000")});
  }
  j.operationEnded(result == core::journal::MatchResult::Accepted ? core::journal::Outcome::Completed : core::journal::Outcome::Rejected,
                   QString());
}

inline void matchRun(core::journal::IJournal& j, const core::journal::MatchSetup& setup, const std::vector<double>& flows,
                     core::journal::MatchResult result) {
  matchRun(j, setup, flows, result, [](int) {});
}

}  // namespace journalscript
