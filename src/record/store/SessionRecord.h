#pragma once
// A recorded session as read back from the store: what the Record tab, the
// certificate, the exports and a restore work from. Plain values, no Qt SQL.
// Times are UTC. A value the record lacks is an empty optional, never 0.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "core/Journal.h"
#include "record/store/CalibrationContext.h"
#include "record/store/Verification.h"

namespace record::store {

// Who and what: typed on the Calibration Record tab.
struct Identity {
  QString tag;
  QString serial;
  QString workOrder;
  QString technician;
  QString meterSerial;
  std::optional<QDate> meterDue;
  bool meterOverdue = false;  // due date before the session's day
};

struct SessionInfo {
  qint64 id = 0;  // the store's id (what --export-* take)
  QString uid;    // a UUID, unique across rigs
  QDateTime start;
  std::optional<QDateTime> end;  // none: the session never ended (interrupted)
  int utcOffsetSeconds = 0;      // local offset at the start
  QString host;
  QString osUser;
  QString version;  // the program's
  int com7K4 = 0;
  int com9M2 = 0;
  QString path7K4;
  QString path9M2;
  bool interrupted = false;  // ended without closing (crash, kill, power cut)
  bool incomplete = false;   // the store failed during it: rows may be missing
  Identity identity;
  // What applied to the session: typed on the Record tab, or the lab's and
  // the reference's settings as they stood while it ran.
  Conditions conditions;
  LabSettings lab;
  ReferenceData reference;
};

struct RecordedReading {
  int index = 0;
  QDateTime time;
  QString meterField;
  double flow = 0;
  double yBits = 0;
  double xBits = 0;
  QString transmitterReply;
  // ms from the reading's first request to each reply (none: not noted).
  std::optional<double> meterReplyMs;
  std::optional<double> transmitterReplyMs;
};

// Statistics of a run's flow readings (none when it has no reading).
struct FlowStatistics {
  int count = 0;
  double mean = 0;
  std::optional<double> stdDev;    // sample standard deviation (N-1); none for N < 2
  std::optional<double> stdError;  // stdDev / sqrt(N)
  double min = 0;
  double max = 0;
};

struct MatchRun {
  core::journal::MatchSetup setup;
  std::vector<RecordedReading> readings;
  // Taken while it waited for a steady flow, before the counted ones.
  std::vector<core::journal::SettlingReading> settling;
  std::optional<core::journal::MatchEnd> end;  // none: interrupted
  std::optional<FlowStatistics> stats;
  // Accepted while its standard error exceeded a quarter of the window's
  // half-width.
  bool unsteady = false;
};

// A step of an operation with its place in the session: `seq` numbers all
// of a session's steps in the order they happened.
template <typename T>
struct Recorded : T {
  qint64 seq = 0;
};

struct OperationRecord {
  qint64 id = 0;
  core::journal::Operation kind = core::journal::Operation::ReadSettings;
  QDateTime start;
  std::optional<QDateTime> end;
  std::optional<core::journal::Outcome> outcome;  // none: interrupted
  QString message;
  QString note;           // what it worked from (a Restore: the snapshot's caption)
  bool fullRead = false;  // Read settings only
  std::vector<Recorded<core::journal::RegisterRead>> reads;
  // From the store, a command's reg and value are not filled: a write's
  // register and value are its read-back's and `written`'s.
  std::vector<core::journal::CommandSent> commands;
  std::vector<Recorded<core::journal::ReadBack>> readBacks;
  std::optional<core::journal::TransmitterSnapshot> before;  // held before writing
  std::optional<core::journal::TransmitterSnapshot> after;   // what a read found
  qint64 afterSeq = 0;
  // The values of its answered "!SE" writes, by register (whether or not
  // they were read back).
  std::optional<core::journal::TransmitterSnapshot> written;
  std::optional<MatchRun> match;  // a point match only
  std::optional<VerificationRun> verification;  // a verification only
};

struct SessionRecord {
  SessionInfo info;
  std::vector<OperationRecord> operations;  // in order
  // The first full read of the session, and the latest read (each register
  // as the latest read that took it found it). What the session left in
  // the transmitter is transmitterHolds() (record/report/Holdings.h), not asLeft.
  std::optional<core::journal::TransmitterSnapshot> asFound;
  std::optional<core::journal::TransmitterSnapshot> asLeft;
  // Reviews and approvals, in the order they were given.
  std::vector<Approval> approvals;
};

// One line of a listing (--list-records, the history of a serial).
struct SessionSummary {
  qint64 id = 0;
  QString uid;
  QDateTime start;
  std::optional<QDateTime> end;
  QString serial;
  QString tag;
  QString technician;
  QString host;
  bool interrupted = false;
  int acceptedPoints = 0;
};

}  // namespace record::store
