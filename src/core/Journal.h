#pragma once
// What the operations report as they run, for whoever keeps a record of
// them. The operations call it synchronously at each step; a listener must
// return quickly and must never throw or show anything. The default
// implementation of every call does nothing, so the operations can always
// be given one (NullJournal) and a listener overrides only what it keeps.
//
// Order of calls for one operation:
//   operationStarted
//     (registerRead | commandSent | snapshotBeforeWrite | readBack)*
//     [matchStarted readingTaken* matchEnded]        (a point match only)
//     [verificationStarted readingTaken* verificationEnded]  (a verification)
//   operationEnded
// A refused operation (one clicked while another runs, or one that refuses
// before sending anything) gives operationStarted and operationEnded with
// Outcome::Refused and nothing between them.

#include <QDateTime>
#include <QString>
#include <optional>

#include "link/RegisterTable.h"

namespace core::journal {

enum class Operation { ReadSettings, Preset, ResetTable, Zero, PointMatch, Restore, Verify };

enum class Outcome {
  Completed,          // every step done
  Refused,            // nothing sent: another operation ran, or an input was missing
  SilentTransmitter,  // an exchange with the VKR7K4 got no complete reply
  SilentMeter,        // an exchange with the VKR9M2 got no complete reply
  BadReply,           // a reply that could not be used stopped the operation
  Aborted,            // the operator pressed ABORT
  Rejected,           // a point match whose average failed the acceptance test
  WriteNotKept,       // a read-back after writing found a register differing
  NotSteady,          // the flow was not steady by the waiting's time-out
  TargetNotReached,   // the target uncertainty cannot be reached with the flow's scatter
  NotTheSame,         // a port that came back leads to another instrument (core/SameInstrument.h)
  NotRecorded,        // a reading could not be kept in the record (a full disk)
};

enum class MatchResult {
  Accepted,
  RejectedOutsideWindow,
  RejectedWrongSign,
  Aborted,
  Failed,
  // Accepted by the test, but not written (core/Plausibility.h): its X or Y
  // bits would cross a point matched in this session, or they lie far from
  // what the table leads one to expect and the operator did not confirm them.
  RefusedCrossing,
  RefusedUnconfirmed,
};

// The configuration registers and the linearisation table as the
// transmitter held them at one moment (as found, before a write, as left),
// as received (the reply line, without CR), by register number
// (link/RegisterTable.h). An empty optional is a register that was not read.
// What it holds now, as far as the session knows, are its holdings
// (core/SessionKnowledge.h; in a recorded session record/report/Holdings.h).
using TransmitterSnapshot = comms::tx::Snapshot;

struct RegisterRead {
  int reg = 0;
  QString received;  // the reply line as received
  QString shown;     // what the window shows for it ("" when nothing)
};

// A command that changes the transmitter: a register write ("!SE"), its
// save and commit ("!SU", "!SC"), a zero ("!Z"). Reads and read-backs
// ("!VE") are RegisterRead and ReadBack, a reading's "!M" a Reading: an
// operation that journals a CommandSent has adjusted the transmitter
// (record/report/VerificationStage.h), answered or not.
struct CommandSent {
  QString command;  // without its CR
  bool answered = false;
  QString reply;  // the wanted reply line when answered
  // A register write ("!SE"): the register and the value as sent; 0 and ""
  // for any other command.
  int reg = 0;
  QString value;
};

// A register read back after a group of writes. A group that stopped at an
// unanswered write also reads back the registers it did not reach.
struct ReadBack {
  int reg = 0;
  QString sent;                 // the value written; "" when the group stopped before it
  std::optional<QString> held;  // what the transmitter holds; nullopt: no answer
};

struct MatchSetup {
  int row = 0;            // 0..9; comms::tx::LinearTable::kZeroRow for a verification of the zero
  int percent = 0;        // 20..100, negative rows negative
  double lowerLimit = 0;  // the flow window as shown in the prompt
  double upperLimit = 0;
  int readings = 0;      // N
  QString tolerance;     // the list's text, e.g. "1.0%"
  double fullScale = 0;  // Display High
  QString units;         // strDISP_UN
  bool timesThousand = false;
  // N from a target U: the target, % of full scale; N above is then the
  // bound the readings may go up to, and the readings taken say how many.
  std::optional<double> targetUFs = std::nullopt;
};

struct Reading {
  int index = 0;       // 1..N
  QDateTime time;      // UTC, when the transmitter's reply came
  QString meterField;  // the reference meter's field text as taken
  double flow = 0;     // after the x1000 step
  double yBits = 0;
  double xBits = 0;
  QString transmitterReply;  // the "!M" reply line
  // When each reply's last CR was taken, in ms from the reading's first
  // request; with both asked at once their difference is the pair's skew.
  std::optional<double> meterReplyMs = std::nullopt;
  std::optional<double> transmitterReplyMs = std::nullopt;
};

// A reading of the meter alone while the program waits for a steady flow
// before it counts: kept apart from the counted readings.
struct SettlingReading {
  int index = 0;       // 1.. from the OK
  double seconds = 0;  // since the waiting began
  QString meterField;  // the field text as taken
  double flow = 0;     // after the x1000 step
};

struct MatchEnd {
  MatchResult result = MatchResult::Failed;
  // The averages as shown (texts of the row's captions); empty when the run
  // ended before them.
  QString averageFlow;
  QString averageY;
  QString averageX;
};

// A verification that is one step of a series (core/VerifySeries.cpp): the
// zero before the first point and after the last, and between them the
// points in the order of the sequence, each approached from below (on the
// way up) or from above (on the way down).
enum class Approach { Zero, FromBelow, FromAbove };
struct SeriesStep {
  int series = 0;  // the series' number in the session, from 1
  int pass = 0;    // which pass of the sequence, 1..; 0 for the zero
  Approach approach = Approach::FromBelow;
  int step = 0;   // 1..steps
  int steps = 0;  // of the whole series, the zeros included
  bool operator==(const SeriesStep&) const = default;
};

// A verification of one point: the readings of a match, nothing written.
struct VerificationSetup {
  MatchSetup point;          // the point, its flow window and N, as for a match
  QString permissibleError;  // the list's text, e.g. "1.0 %"
  double mpe = 0;            // the permissible error, % of full scale
  // The table the indication is computed through (registers 43..62, the
  // reply lines as the transmitter gave them), and whether this run read
  // any of it because the session did not know it.
  comms::tx::TableLines table;
  bool tableRead = false;
  std::optional<SeriesStep> series;  // none: a verification on its own
};

// How a verification's readings ended.
enum class VerificationEnd { Completed, Aborted, Failed };

class IJournal {
 public:
  virtual ~IJournal() = default;
  virtual void operationStarted(Operation) {}
  virtual void registerRead(const RegisterRead&) {}
  // A full (or partial) read that completed: what the transmitter holds.
  virtual void settingsRead(const TransmitterSnapshot&, bool fullRead) { (void)fullRead; }
  virtual void commandSent(const CommandSent&) {}
  // The values about to be overwritten, held before the first write: only
  // the registers the operation writes, as this session last found them
  // (a register it never read is absent).
  virtual void snapshotBeforeWrite(const TransmitterSnapshot&) {}
  virtual void readBack(const ReadBack&) {}
  virtual void matchStarted(const MatchSetup&) {}
  // Called after both instruments answered, before the next request. False
  // when the reading could not be kept (whyNotKept() says why): the
  // readings stop there, and nothing is written to the transmitter.
  virtual bool readingTaken(const Reading&) { return true; }
  virtual QString whyNotKept() const { return QString(); }
  virtual void settlingReading(const SettlingReading&) {}
  virtual void matchEnded(const MatchEnd&) {}
  virtual void verificationStarted(const VerificationSetup&) {}
  virtual void verificationEnded(VerificationEnd) {}
  // What the running operation works from, in words (a Restore: the
  // recorded snapshot it writes back).
  virtual void operationNote(const QString& note) { (void)note; }
  // message: the text shown to the operator at the end, if any.
  virtual void operationEnded(Outcome, const QString& message) { (void)message; }
};

class NullJournal final : public IJournal {};

}  // namespace core::journal
