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

namespace record {

// Why the certificate is a draft, in words; empty when it is none.
QStringList draftReasons(const SessionRecord& session);

namespace certificate {

QString laboratory(const SessionRecord& s);        // under the title: who issues it
QString draftBanner(const SessionRecord& s);       // "" when not a draft
QString customerAndConditions(const SessionRecord& s);
QString referenceTraceability(const SessionRecord& s);
QString resultsWithUncertainty(const SessionRecord& s);
QString conformity(const SessionRecord& s);  // each verified point's error, U, decision and TUR
QString signatures(const SessionRecord& s);
QString budgetAnnex(const SessionRecord& s);
QString closing();                                  // the last words, and the end mark

}  // namespace certificate

}  // namespace record
