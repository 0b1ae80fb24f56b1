/*
 * Translates the journal's enumerations and times to the texts kept in the database and back. One
 * table for each enumeration serves both directions through nameOf() and valueOf(), so a text
 * written from a table reads back as the same value. Nothing here reports an error: an unlisted
 * value gives an empty text, an unknown text gives none, and an unreadable time gives an invalid
 * QDateTime.
 */
#include "record/store/Codes.h"

#include <QDateTime>
#include <array>
#include <utility>

namespace record::store::codes {

namespace {

using core::journal::MatchResult;
using core::journal::Operation;
using core::journal::Outcome;

// A new enumerator needs an entry here and a higher count. A count above the number of entries
// would fill the rest with null names.
constexpr std::array<std::pair<Operation, const char*>, 7> kOperations{{
    {Operation::ReadSettings, "read_settings"},
    {Operation::Preset, "preset"},
    {Operation::ResetTable, "reset_table"},
    {Operation::Zero, "zero"},
    {Operation::PointMatch, "point_match"},
    {Operation::Restore, "restore"},
    {Operation::Verify, "verify"},
}};

constexpr std::array<std::pair<core::journal::VerificationEnd, const char*>, 3> kVerificationEnds{{
    {core::journal::VerificationEnd::Completed, "completed"},
    {core::journal::VerificationEnd::Aborted, "aborted"},
    {core::journal::VerificationEnd::Failed, "failed"},
}};

// The texts cannot be derived from the enumerators: NotTheSame is kept as
// "not_the_same_instrument". A text has its meaning within its own table, as "completed" and
// "aborted" also stand in kVerificationEnds.
constexpr std::array<std::pair<Outcome, const char*>, 12> kOutcomes{{
    {Outcome::Completed, "completed"},
    {Outcome::Refused, "refused"},
    {Outcome::SilentTransmitter, "silent_transmitter"},
    {Outcome::SilentMeter, "silent_meter"},
    {Outcome::BadReply, "bad_reply"},
    {Outcome::Aborted, "aborted"},
    {Outcome::Rejected, "rejected"},
    {Outcome::WriteNotKept, "write_not_kept"},
    {Outcome::NotSteady, "not_steady"},
    {Outcome::TargetNotReached, "target_not_reached"},
    {Outcome::NotTheSame, "not_the_same_instrument"},
    {Outcome::NotRecorded, "not_recorded"},
}};

constexpr std::array<std::pair<MatchResult, const char*>, 7> kResults{{
    {MatchResult::Accepted, "accepted"},
    {MatchResult::RejectedOutsideWindow, "rejected_outside_window"},
    {MatchResult::RejectedWrongSign, "rejected_wrong_sign"},
    {MatchResult::Aborted, "aborted"},
    {MatchResult::Failed, "failed"},
    {MatchResult::RefusedCrossing, "refused_crossing"},
    {MatchResult::RefusedUnconfirmed, "refused_unconfirmed"},
}};

constexpr std::array<std::pair<core::journal::Approach, const char*>, 3> kApproaches{{
    {core::journal::Approach::Zero, "zero"},
    {core::journal::Approach::FromBelow, "below"},
    {core::journal::Approach::FromAbove, "above"},
}};

// A linear search, short enough for tables of at most twelve entries. The first match wins, so
// values and names must be unique within a table.
template <typename E, std::size_t N>
QString nameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return QString::fromLatin1(name);
  return QString();
}

template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, const QString& text) {
  // The match is exact and case-sensitive: "zero" is found, "Zero" is not.
  for (const auto& [v, name] : table)
    if (text == QLatin1String(name)) return v;
  return std::nullopt;
}

}  // namespace

QString operation(Operation o) { return nameOf(kOperations, o); }
std::optional<Operation> operationFrom(const QString& s) { return valueOf(kOperations, s); }
QString outcome(Outcome o) { return nameOf(kOutcomes, o); }
std::optional<Outcome> outcomeFrom(const QString& s) { return valueOf(kOutcomes, s); }
QString matchResult(MatchResult r) { return nameOf(kResults, r); }
std::optional<MatchResult> matchResultFrom(const QString& s) { return valueOf(kResults, s); }

QString verificationEnd(core::journal::VerificationEnd e) { return nameOf(kVerificationEnds, e); }
std::optional<core::journal::VerificationEnd> verificationEndFrom(const QString& s) { return valueOf(kVerificationEnds, s); }
QString approach(core::journal::Approach a) { return nameOf(kApproaches, a); }
std::optional<core::journal::Approach> approachFrom(const QString& s) { return valueOf(kApproaches, s); }

QString time(const QDateTime& t) {
  // Every reading's row carries one: made by hand for the years four digits
  // hold, as Qt makes it ("2026-12-31T09:30:00.123Z").
  const QDateTime u = t.toUTC();
  const QDate d = u.date();
  // The digit loop below has four places for the year and no sign, so other years and invalid
  // times are left to Qt.
  if (!u.isValid() || d.year() < 1000 || d.year() > 9999) return u.toString(Qt::ISODateWithMs);
  const QTime c = u.time();
  // Each field's digits, then the character after it.
  const struct {
    int value, digits;
    char after;
  } fields[] = {{d.year(), 4, '-'},   {d.month(), 2, '-'},  {d.day(), 2, 'T'},   {c.hour(), 2, ':'},
                {c.minute(), 2, ':'}, {c.second(), 2, '.'}, {c.msec(), 3, 'Z'}};
  // Exactly filled: 17 digits and 7 separators make 24 characters. There is no terminating zero,
  // which is why the length is passed to fromLatin1().
  char text[24];
  int at = 0;
  for (const auto& f : fields) {
    // Fills the field from its last digit backwards, which also gives the leading zeros: month 7
    // puts '7' in the second place, then 0 / 10 leaves '0' for the first.
    for (int i = f.digits - 1, v = f.value; i >= 0; --i, v /= 10) text[at + i] = char('0' + v % 10);
    at += f.digits;
    text[at++] = f.after;
  }
  return QString::fromLatin1(text, at);
}

// Tries the form with milliseconds that time() writes, then plain ISO 8601. Qt takes a text
// without a zone as local time, so toUTC() shifts it, while one ending in 'Z' keeps its clock
// time.
QDateTime timeFrom(const QString& s) {
  QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  return t.toUTC();
}

}  // namespace record::store::codes
