#pragma once
// The measuring station: the two instruments' ports, the clock and the
// exchanges on them, one operation at a time, ABORT, and who is told what
// happens (the operator, the journal); what the session has learnt from the
// exchanges is its knowledge() (core/SessionKnowledge.h). The operations run
// on it; it holds no widget.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/Journal.h"
#include "core/LookupTables.h"
#include "core/Model.h"
#include "core/Operator.h"
#include "core/ReadingsEstimate.h"
#include "core/SessionKnowledge.h"
#include "link/GetCommsReading.h"

namespace comms {
class ICommsClock;
class ISerialPort;
}  // namespace comms

namespace core {

class IInputs;

class Station {
 public:
  struct Ports {
    comms::ISerialPort* transmitter = nullptr;  // the VKR7K4
    comms::ISerialPort* meter = nullptr;        // the VKR9M2
    comms::ICommsClock* clock = nullptr;
  };
  Station(const Ports& ports, IOperator& op, IInputs& inputs);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Model& model() { return model_; }
  const LookupTables& tables() const { return tables_; }
  IInputs& inputs() { return inputs_; }
  comms::ISerialPort& transmitter() { return *ports_.transmitter; }
  comms::ISerialPort& meter() { return *ports_.meter; }

  // Who keeps a record of the runs; a NullJournal until one is set. The
  // journal must outlive the station or be replaced first.
  void setJournal(journal::IJournal* journal);
  journal::IJournal& journal() { return *journal_; }

  // Tells the operator (OK only) or asks (OK / Cancel: true for OK). The
  // title defaults to the application's. Once closing, nothing is shown.
  void tell(const QString& prompt, const QString& title = QString(), const QString& detail = QString());
  bool ask(const QString& prompt, const QString& title = QString());

  // One exchange on one port (see link/GetCommsReading.h). A failed one
  // leaves the reason for the journal in failure().
  QString exchange(comms::ISerialPort& port, const QString& command, qint16 lineCount, qint16 wantedLine);
  // A command to the transmitter, journalled with its answer. Returns the
  // wanted line, or "BAD COMMS READING" when it was not answered.
  QString send(const QString& command, qint16 lineCount = 2, qint16 wantedLine = 2);
  // Two exchanges at once (see link/GetCommsReading.h); a failure is kept
  // for the journal as exchange() keeps it.
  void exchangeTogether(comms::PairedExchange& first, comms::PairedExchange& second);
  // The station's monotonic clock, in nanoseconds.
  qint64 nowNs() const;
  // Waits in the event loop until untilNs, or sooner on ABORT or closing.
  void pause(qint64 untilNs);

  // Who estimates the readings a target uncertainty needs; none: a target
  // cannot be used.
  void setReadingsEstimator(ReadingsEstimator estimator) { estimator_ = std::move(estimator); }
  const ReadingsEstimator& readingsEstimator() const { return estimator_; }
  // The same for a write of `value` to register `reg`, which the journal is
  // given as such.
  QString send(const QString& command, int reg, const QString& value, qint16 lineCount = 2, qint16 wantedLine = 2);
  journal::Outcome failure() const { return failure_; }
  // A reply that was junk (noise where a number stands): the failure is a
  // bad reply, and what waits on `port` then is taken off and thrown away
  // (logged in the traffic) before the next operation's first command, so
  // that it starts clean.
  void replyWasJunk(comms::ISerialPort& port);
  // A reply refused for another reason: the failure is `why`.
  void replyRefused(journal::Outcome why) { failure_ = why; }
  // The sentence a message about such a reply ends with.
  static QString junkDiscardedText();
  // Reads register `reg` back after a write ("!VE"): the value line, or
  // nullopt when no answer came. Lines still arriving from an exchange that
  // ran out of time are passed over until the echo of this command. No
  // not-responding message is shown: the caller tells the operator once,
  // for all the registers it read back.
  std::optional<QString> readBack(int reg);

  // What the session knows of its instruments.
  SessionKnowledge& knowledge() { return knowledge_; }
  const SessionKnowledge& knowledge() const { return knowledge_; }

  bool busy() const { return running_; }
  bool closing() const { return closing_; }
  // The window closes: a waiting exchange ends at once and nothing more is
  // sent or shown.
  void close();

  // One operation: refuses when another runs (or the station is closing),
  // and reports start and end to the journal.
  class Run {
   public:
    Run(Station& station, journal::Operation operation);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    explicit operator bool() const { return ok_; }
    // The outcome reported when the run ends (Completed until set).
    void setOutcome(journal::Outcome outcome) { outcome_ = outcome; }
    // Keeps the first failure of the run's exchanges as its outcome.
    void exchangeFailed();
    // A read-back found a register differing from what was written; an
    // earlier failure of an exchange stays the outcome.
    void writeNotKept();

   private:
    Station& s_;
    bool ok_;
    bool failed_ = false;
    journal::Outcome outcome_ = journal::Outcome::Completed;
  };

  // Reads register `reg` ("!VE", echo and value line) as a read of the
  // settings or of the table does: the value line is kept as the last reply
  // and as what the transmitter is known to hold, and journalled with the
  // text the window shows for it, `shown(line)` (none when not given).
  // nullopt when it was not answered.
  std::optional<QString> readRegister(int reg, const std::function<QString(const QString& line)>& shown = {});

  // ABORT: asks the running match or verification to end after its current
  // reading.
  void requestAbort() { abortRequested_ = true; }
  // Whether ABORT was asked since the last take; the request is used up.
  bool takeAbort() { return std::exchange(abortRequested_, false); }

 private:
  Ports ports_;
  IOperator& operator_;
  IInputs& inputs_;
  Model model_;
  LookupTables tables_;
  journal::NullJournal nullJournal_;
  journal::IJournal* journal_ = &nullJournal_;
  comms::CommsContext comms_;
  QString lastMessage_;  // shown since the operation began, for the journal
  SessionKnowledge knowledge_;
  bool quiet_ = false;
  journal::Outcome failure_ = journal::Outcome::Completed;
  ReadingsEstimator estimator_;
  void noteFailure(comms::ISerialPort& port);
  void markJunk(comms::ISerialPort& port);
  void discardJunk();
  bool junkOnTransmitter_ = false;
  bool junkOnMeter_ = false;
  bool running_ = false;
  bool closing_ = false;
  bool abortRequested_ = false;
};

}  // namespace core
