#pragma once
// The exchange between the local record and the lab's server, done in one
// thread (the one that makes the object): its own connection to the local
// SQLite file and its own to the server. The local store is written by the
// recorder; this only reads it, and marks what the server confirmed.
//
// A row is sent with its revision, in batches of one server transaction
// each; after the commit its sent_revision is set locally, so that a row
// changed meanwhile stays unsent. A batch sent twice (a crash between the
// server's commit and the local mark) is stored once: every insert is ON
// CONFLICT DO NOTHING on the row's key and revision.
//
// A row the server refuses for what it holds (a value it cannot store, a
// key it already has otherwise) is set aside: kept in the local table
// lab_refused with the server's reason, not sent again until the row
// changes, while every other row goes on. Text reaches the server with each
// U+0000 (a NUL byte in an instrument's reply, which PostgreSQL's text
// cannot hold) as U+2400 "SYMBOL FOR NUL": an instrument's bytes arrive as
// Latin-1, so no other character of a reply is ever U+2400 and the mark is
// read back without doubt.
//
// No SQLite lock is held while the server is waited for.

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "record/lab/LabTarget.h"
#include "record/lab/LineCutter.h"
#include "record/store/LogFile.h"
#include "record/store/SessionRecord.h"

class QSqlError;

namespace record::lab {

struct LabProblem {
  enum class Kind {
    None,
    Unreachable,    // no server there, or it went away
    LoginRefused,   // wrong password, unknown role, not allowed to connect
    NoDatabase,     // the database does not exist
    SchemaMissing,  // the server has no (or an older) schema and this login may not make it
    SchemaTooNew,   // made by a newer program
    LocalStore,     // the local file cannot be read
    Refused,        // the server refused a row (e.g. a certificate number another rig holds)
    ServerError,    // the server answered, with an error that is no row's
  };
  Kind kind = Kind::None;
  QString text;  // for the operator: what failed and what happens now
};

class LabLink {
 public:
  // `cutter`: where the connection's socket is kept for whoever watches
  // the link (none: no one).
  LabLink(const QString& localPath, const LabTarget& target, std::shared_ptr<LineCutter> cutter = {});
  ~LabLink();
  LabLink(const LabLink&) = delete;
  LabLink& operator=(const LabLink&) = delete;

  // Rows of the local store that the server has not confirmed; -1 when the
  // local store cannot be read.
  int waiting();
  // Sends every unsent row. True when nothing waits any more; else
  // problem() says why, and the connection is dropped for the next try.
  bool sendWaiting(int* sent = nullptr);
  // Called after each batch the server committed, while more may follow.
  void setProgress(std::function<void()> progress) { progress_ = std::move(progress); }
  LabProblem problem() const { return problem_; }
  // Rows set aside because the server refused them, and the latest reason.
  int setAside();
  QString setAsideReason();

  // The sessions of a transmitter on the server, every rig's, newest first.
  std::optional<std::vector<store::SessionSummary>> history(const QString& serial);

 private:
  bool connectLab();
  bool openLocal();
  void dropLab();
  bool sendTable(const QString& table, int* sent, bool* more);
  bool sendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                bool rowByRow, std::vector<QVariantList>* stored, std::vector<std::pair<QVariantList, QString>>* refused,
                QStringList* clashes, bool* rowRefused);
  bool ensureRefusedTable();
  int countUnsent(bool aside);
  void keepLocalLog();
  bool setRowsAside(const QString& table, const QStringList& columns,
                    const std::vector<std::pair<QVariantList, QString>>& refused);
  void fail(LabProblem::Kind kind, const QString& detail);
  void failFromLab(const QSqlError& error);

  QString localPath_;
  LabTarget target_;
  QString local_;  // connection names
  QString lab_;
  bool schemaChecked_ = false;
  LabProblem problem_;
  store::LogFile localLog_;
  std::shared_ptr<LineCutter> cutter_;
  std::function<void()> progress_;
};

}  // namespace record::lab
