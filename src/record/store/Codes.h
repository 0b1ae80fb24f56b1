#pragma once
// The texts the store keeps for the journal's enumerations. They are part of
// the schema: a shared server and later versions read them, so they never
// change once written.

#include <QString>
#include <optional>

#include "core/Journal.h"

namespace record::store::codes {

QString operation(core::journal::Operation);
std::optional<core::journal::Operation> operationFrom(const QString&);
QString outcome(core::journal::Outcome);
std::optional<core::journal::Outcome> outcomeFrom(const QString&);
QString matchResult(core::journal::MatchResult);
std::optional<core::journal::MatchResult> matchResultFrom(const QString&);
QString verificationEnd(core::journal::VerificationEnd);
std::optional<core::journal::VerificationEnd> verificationEndFrom(const QString&);
QString approach(core::journal::Approach);  // "zero", "below", "above"
std::optional<core::journal::Approach> approachFrom(const QString&);

// Times as ISO 8601 UTC with milliseconds ("2026-12-31T09:30:00.123Z").
QString time(const QDateTime&);
QDateTime timeFrom(const QString&);

}  // namespace record::store::codes
