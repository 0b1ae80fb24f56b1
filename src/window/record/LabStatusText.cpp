/*
 * Turns the lab record's status into sentences for the operator: where records are kept, a
 * one-line summary, the current problem and the full state. Apart from labStoreText(), the public
 * functions look first for a refused setting, then at whether the lab database is active, and only
 * then at the sync state. A negative waiting count stands for rows not counted yet.
 */
#include "window/record/LabStatusText.h"

#include <QDir>

namespace window {

using record::lab::LabProblem;
using record::lab::LabStatus;

QString labStoreText(const record::lab::LabRecord::Status& lab) {
  const QString here = QDir::toNativeSeparators(lab.localPath);
  if (!lab.active) return QStringLiteral("This computer only: %1").arg(here);
  return QStringLiteral("Lab database %1, and this computer: %2").arg(lab.target, here);
}

namespace {

QString rows(int n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); }

// None gives a null string, which lets stateText() leave out the brackets. The switch has no
// default, so a compiler that warns about unhandled enum values can point out a new kind.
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

QString stateText(const QString& target, const LabStatus& s) {
  const QString head = QStringLiteral("Lab database %1: ").arg(target);
  switch (s.state) {
    case LabStatus::State::Starting:
      return head + QStringLiteral("connecting.");
    case LabStatus::State::Sending:
      return head + QStringLiteral("sending %1.").arg(rows(s.waiting));
    case LabStatus::State::UpToDate:
      return head + (s.waiting > 0 ? QStringLiteral("%1 waiting.").arg(rows(s.waiting)) : QStringLiteral("every row sent."));
    case LabStatus::State::Waiting: {
      // Three rows and an unreachable server read "3 rows waiting (the server cannot be
      // reached)."; a count of -1 with no kind reads "rows waiting."
      const QString count = s.waiting < 0 ? QStringLiteral("rows waiting") : rows(s.waiting) + QStringLiteral(" waiting");
      const QString why = shortReason(s.kind);
      return head + count + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(why));
    }
  }
  return head;
}

QString asideText(const LabStatus& s) {
  return QStringLiteral("Rows the lab database refused, kept on this computer only: %1 (the latest: %2).")
      .arg(s.setAside)
      .arg(s.setAsideReason);
}

}  // namespace

QString labSummaryText(const record::lab::LabRecord::Status& lab) {
  if (!lab.refused.isEmpty()) return QStringLiteral("Record on this computer only: the lab database setting is not used.");
  if (!lab.active) return QStringLiteral("Record on this computer only.");
  const LabStatus& s = lab.sync;
  QString text = stateText(lab.target, s);
  // Added whatever the state, as refused rows stay here even when the others have been sent.
  if (s.setAside > 0)
    text += QStringLiteral(" %1 refused by the server, kept here only.").arg(rows(s.setAside));
  return text;
}

// An empty result means there is nothing to report. A current problem hides the rows set aside:
// with two of them and the state Waiting, only s.problem is returned, and they show once the state
// is another.
QString labProblemText(const record::lab::LabRecord::Status& lab) {
  if (!lab.refused.isEmpty() || !lab.active) return lab.refused;
  const LabStatus& s = lab.sync;
  if (s.state == LabStatus::State::Waiting) return s.problem;
  return s.setAside > 0 ? asideText(s) : QString();
}

// Unlike labProblemText(), the Waiting state gives both the problem and the rows set aside.
// Starting leaves the count out, and Sending does not mention rows set aside.
QString labStatusText(const record::lab::LabRecord::Status& lab) {
  if (!lab.refused.isEmpty()) return lab.refused;
  if (!lab.active) return QString();
  const LabStatus& s = lab.sync;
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

}  // namespace window
