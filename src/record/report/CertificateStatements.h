#pragma once
// What the certificate states beside the measurements, each a part of its
// text (HTML): the laboratory, the customer and the conditions, the
// traceability of the reference, the results with their uncertainty and
// the decision under the lab's rule, the signatures, the closing
// statements, and the uncertainty budgets as an annex. A certificate is a
// draft while it is not approved or lacks what it must state; a draft
// gives no U where the reference's data is missing, and so no decision
// under guarded acceptance (simple acceptance decides on the error alone).

#include <QString>
#include <QStringList>

#include "record/store/SessionRecord.h"

namespace record::report {

// Whether a signature still holds: given after the session's last
// operation (one given before signed a record that has changed since).
bool approvalCurrent(const store::SessionRecord& session, const store::Approval& approval);

// Why the certificate is a draft, in words; empty when it is none.
QStringList draftReasons(const store::SessionRecord& session);

namespace certificate {

QString laboratory(const store::SessionRecord& s);   // under the title: who issues it
QString draftBanner(const store::SessionRecord& s);  // "" when not a draft
QString customerAndConditions(const store::SessionRecord& s);
QString referenceTraceability(const store::SessionRecord& s);
QString resultsWithUncertainty(const store::SessionRecord& s);
QString conformity(const store::SessionRecord& s);  // each verified point's error, U, decision and TUR
QString signatures(const store::SessionRecord& s);
QString budgetAnnex(const store::SessionRecord& s);
QString closing();                                  // the last words, and the end mark

}  // namespace certificate

}  // namespace record::report
