#pragma once
// The texts the store keeps for the journal's enumerations. They are part of
// the schema: a shared server and later versions read them, so they never
// change once written.

#include <QString>
#include <optional>

#include "core/Journal.h"

namespace record::codes {

QString operation(journal::Operation);
std::optional<journal::Operation> operationFrom(const QString&);
QString outcome(journal::Outcome);
std::optional<journal::Outcome> outcomeFrom(const QString&);
QString matchResult(journal::MatchResult);
std::optional<journal::MatchResult> matchResultFrom(const QString&);
QString verificationEnd(journal::VerificationEnd);
std::optional<journal::VerificationEnd> verificationEndFrom(const QString&);

// Times as ISO 8601 UTC with milliseconds ("2026-12-31T09:30:00.123Z").
QString time(const QDateTime&);
QDateTime timeFrom(const QString&);

}  // namespace record::codes
