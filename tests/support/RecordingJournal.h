/*
 * Turns each callback it overrides into one line appended to calls, with enum values spelled out
 * by the name() overloads. Settings snapshots, copies made before a write and readings are also
 * kept whole in their own lists, for checks on values the text leaves out. Nothing here clears the
 * lists, so several operations on one recorder follow each other in them.
 */
#pragma once
// A journal that writes every call down as one line of text, so a test
// compares the whole sequence of an operation at once.

#include <QStringList>
#include <iterator>

#include "core/Journal.h"
#include "core/Registers.h"

class RecordingJournal final : public core::journal::IJournal {
 public:
  static QString name(core::journal::Operation op) {
    // The enum's value is the index, so the names must stand in enum order. The assertion checks
    // only their number, with Verify taken as the last value.
    const char* names[] = {"ReadSettings", "Preset", "ResetTable", "Zero", "PointMatch", "Restore", "Verify"};
    static_assert(std::size(names) == size_t(core::journal::Operation::Verify) + 1);
    return QString::fromLatin1(names[int(op)]);
  }
  static QString name(core::journal::Outcome o) {
    const char* names[] = {"Completed", "Refused",  "SilentTransmitter", "SilentMeter",     "BadReply",
                           "Aborted",   "Rejected", "WriteNotKept",      "NotSteady",       "TargetNotReached",
                           "NotTheSame"};
    static_assert(std::size(names) == size_t(core::journal::Outcome::NotTheSame) + 1);
    return QString::fromLatin1(names[int(o)]);
  }
  static QString name(core::journal::MatchResult r) {
    const char* names[] = {"Accepted", "RejectedOutsideWindow", "RejectedWrongSign", "Aborted",
                           "Failed",   "RefusedCrossing",       "RefusedUnconfirmed"};
    static_assert(std::size(names) == size_t(core::journal::MatchResult::RefusedUnconfirmed) + 1);
    return QString::fromLatin1(names[int(r)]);
  }

  void operationStarted(core::journal::Operation op) override { calls << QStringLiteral("started ") + name(op); }
  void registerRead(const core::journal::RegisterRead& r) override {
    // Both texts go in through one arg() call: with chained calls, a "%1" inside the received text
    // would be taken for a placeholder.
    calls << QStringLiteral("register %1 \"%2\" shown \"%3\"").arg(r.reg).arg(r.received, r.shown);
  }
  void settingsRead(const core::journal::TransmitterSnapshot& s, bool fullRead) override {
    snapshots << s;
    calls << QStringLiteral("settings %1").arg(fullRead ? "full" : "partial");
  }
  void commandSent(const core::journal::CommandSent& c) override {
    // An answered command with an empty reply shows as "" in quotes, which keeps it apart from the
    // bare word unanswered.
    calls << QStringLiteral("command %1 %2").arg(c.command, c.answered ? "\"" + c.reply + "\"" : "unanswered");
  }
  // The copy as `before 43 "5000", 48 "5000"`.
  void snapshotBeforeWrite(const core::journal::TransmitterSnapshot& s) override {
    copies << s;
    QStringList held;
    // The order of the text is that of SnapshotRegisters(), not the order of setting. A register
    // outside that list is missing from the line but is still in copies.
    for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
      if (const auto v = s.value(r.number)) held << QStringLiteral("%1 \"%2\"").arg(r.number).arg(*v);
    calls << QStringLiteral("before ") + (held.isEmpty() ? QStringLiteral("(nothing)") : held.join(", "));
  }
  void readBack(const core::journal::ReadBack& r) override {
    // A held value is quoted and a missing one is the bare word none, so a register holding the
    // text "none" still reads differently.
    calls << QStringLiteral("readback %1 sent \"%2\" held %3")
                 .arg(r.reg)
                 .arg(r.sent, r.held ? "\"" + *r.held + "\"" : QStringLiteral("none"));
  }
  void matchStarted(const core::journal::MatchSetup& m) override {
    // For journalscript::setupRow0(4) with timesThousand false this gives: match row 0 20%
    // 190..210 N=4 "1.0%" fs 1000 ltr/min
    calls << QStringLiteral("match row %1 %2% %3..%4 N=%5 \"%6\" fs %7 %8%9")
                 .arg(m.row)
                 .arg(m.percent)
                 .arg(m.lowerLimit)
                 .arg(m.upperLimit)
                 .arg(m.readings)
                 .arg(m.tolerance)
                 .arg(m.fullScale)
                 .arg(m.units, m.timesThousand ? " x1000" : "");
  }
  bool readingTaken(const core::journal::Reading& r) override {
    readings << r;
    calls << QStringLiteral("reading %1 \"%2\" flow %3 y %4 x %5 \"%6\"")
                 .arg(r.index)
                 .arg(r.meterField)
                 .arg(r.flow)
                 .arg(r.yBits)
                 .arg(r.xBits)
                 .arg(r.transmitterReply);
    return true;
  }
  void matchEnded(const core::journal::MatchEnd& e) override {
    calls << QStringLiteral("ended %1 \"%2\" \"%3\" \"%4\"").arg(name(e.result), e.averageFlow, e.averageY, e.averageX);
  }
  void operationEnded(core::journal::Outcome outcome, const QString& message) override {
    // Only the first 30 characters of the message are kept, so an expected line must be cut at the
    // same place.
    calls << QStringLiteral("outcome %1 \"%2\"").arg(name(outcome), message.left(30));
  }

  QStringList calls;
  // Full and partial reads alike; the matching "settings" line in calls tells which it was.
  QList<core::journal::TransmitterSnapshot> snapshots;
  QList<core::journal::TransmitterSnapshot> copies;  // held before writing
  QList<core::journal::Reading> readings;
};
