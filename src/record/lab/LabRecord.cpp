#include "record/lab/LabRecord.h"

#include <QDir>
#include <QTimer>
#include <algorithm>

namespace record::lab {

LabRecord::LabRecord(store::Recorder& recorder, const QString& uri, store::Recorder::Notifier notifier,
                     LabSync::Options options)
    : recorder_(recorder), notifier_(std::move(notifier)) {
  connect(&recorder_, &store::Recorder::changed, this, &LabRecord::flush);
  if (uri.isEmpty()) return;
  const LabTargetParse parsed = parseLabUri(uri);
  if (!parsed.target) {
    refused_ = parsed.error;
    tell(parsed.error + QStringLiteral(" The record is kept on this computer only."));
    return;
  }
  if (!recorder_.recording()) return;  // nothing to send from: the recorder told why
  sync_ = std::make_unique<LabSync>(recorder_.store().path(), *parsed.target, options);
  connect(sync_.get(), &LabSync::statusChanged, this, &LabRecord::changed);
  connect(sync_.get(), &LabSync::problem, this, &LabRecord::tell);
  connect(&recorder_, &store::Recorder::changed, sync_.get(), &LabSync::syncNow);
  sync_->syncNow();
}

LabRecord::~LabRecord() {
  // The session's end is written by now: one last send.
  if (sync_) sync_->syncNow();
}

bool LabRecord::operationRunning() const {
  const auto& ops = recorder_.session().operations;
  return std::any_of(ops.begin(), ops.end(), [](const store::OperationRecord& op) { return !op.end; });
}

void LabRecord::tell(const QString& text) {
  pending_ << text;
  flush();
}

// From the event loop, never inside an operation.
void LabRecord::flush() {
  if (pending_.isEmpty() || operationRunning()) return;
  const QStringList texts = std::exchange(pending_, {});
  QTimer::singleShot(0, this, [this, texts] {
    for (const QString& t : texts)
      if (notifier_) notifier_(t, store::kRecordMessageTitle);
  });
}

QString LabRecord::storeText() const {
  const QString here = QDir::toNativeSeparators(recorder_.store().path());
  if (!sync_) return QStringLiteral("This computer only: %1").arg(here);
  return QStringLiteral("Lab database %1, and this computer: %2").arg(sync_->target().display(), here);
}

namespace {

QString rows(int n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); }

QString shortReason(LabProblem::Kind kind) {
  switch (kind) {
    case LabProblem::Kind::Unreachable:
      return QStringLiteral("the server cannot be reached");
    case LabProblem::Kind::LoginRefused:
      return QStringLiteral("the login is refused");
    case LabProblem::Kind::NoDatabase:
      return QStringLiteral("the database does not exist");
    case LabProblem::Kind::SchemaMissing:
      return QStringLiteral("its tables wait for the owner's first start");
    case LabProblem::Kind::SchemaTooNew:
      return QStringLiteral("made by a newer version");
    case LabProblem::Kind::LocalStore:
      return QStringLiteral("this computer's record cannot be read");
    case LabProblem::Kind::Refused:
      return QStringLiteral("a row is refused");
    case LabProblem::Kind::ServerError:
      return QStringLiteral("the server answers with an error");
    case LabProblem::Kind::None:
      break;
  }
  return QString();
}

}  // namespace

QString LabRecord::summaryText() const {
  if (!refused_.isEmpty()) return QStringLiteral("Record on this computer only: the lab database setting is not used.");
  if (!sync_) return QStringLiteral("Record on this computer only.");
  const LabStatus s = sync_->status();
  QString text = stateText(s);
  if (s.setAside > 0)
    text += QStringLiteral(" %1 refused by the server, kept here only.").arg(rows(s.setAside));
  return text;
}

QString LabRecord::stateText(const LabStatus& s) const {
  const QString head = QStringLiteral("Lab database %1: ").arg(sync_->target().display());
  switch (s.state) {
    case LabStatus::State::Starting:
      return head + QStringLiteral("connecting.");
    case LabStatus::State::Sending:
      return head + QStringLiteral("sending %1.").arg(rows(s.waiting));
    case LabStatus::State::UpToDate:
      return head + (s.waiting > 0 ? QStringLiteral("%1 waiting.").arg(rows(s.waiting)) : QStringLiteral("every row sent."));
    case LabStatus::State::Waiting: {
      const QString count = s.waiting < 0 ? QStringLiteral("rows waiting") : rows(s.waiting) + QStringLiteral(" waiting");
      const QString why = shortReason(s.kind);
      return head + count + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(why));
    }
  }
  return head;
}

QString LabRecord::problemText() const {
  if (!refused_.isEmpty() || !sync_) return refused_;
  const LabStatus s = sync_->status();
  if (s.state == LabStatus::State::Waiting) return s.problem;
  return s.setAside > 0 ? asideText(s) : QString();
}

QString LabRecord::asideText(const LabStatus& s) const {
  return QStringLiteral("Rows the lab database refused, kept on this computer only: %1 (the latest: %2).")
      .arg(s.setAside)
      .arg(s.setAsideReason);
}

QString LabRecord::statusText() const {
  if (!refused_.isEmpty()) return refused_;
  if (!sync_) return QString();
  const LabStatus s = sync_->status();
  const QString count = s.waiting < 0 ? QStringLiteral("Rows waiting to be sent: not counted yet.")
                                      : QStringLiteral("Rows waiting to be sent: %1.").arg(s.waiting);
  switch (s.state) {
    case LabStatus::State::Starting:
      return QStringLiteral("Connecting to the lab database.");
    case LabStatus::State::Sending:
      return count + QStringLiteral(" Sending.");
    case LabStatus::State::UpToDate:
      return s.setAside > 0 ? count + QLatin1Char(' ') + asideText(s) : count;
    case LabStatus::State::Waiting:
      return count + QLatin1Char(' ') + s.problem + (s.setAside > 0 ? QLatin1Char(' ') + asideText(s) : QString());
  }
  return count;
}

}  // namespace record::lab
