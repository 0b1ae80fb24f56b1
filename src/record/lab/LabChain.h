#pragma once
// The record's chain as the lab database keeps it (record/store/RecordChain.h):
// each rig's links, sent as rows of record_chain like any other, walked on
// the server against the row revisions it holds. A server keeps every
// revision a rig sent, so each link is checked against the very revision it
// names. A revision the rig replaced before it linked it has no link of its
// own (only the later one has), and one it replaced before it sent it is not
// on the server (a later one is): neither is a change; a row none of whose
// revisions is linked, in a session that no longer runs, is reported as
// inserted.

#include <QString>
#include <vector>

#include "record/store/RecordChain.h"

class QSqlDatabase;

namespace record::lab {

// One report a rig's chain; one with `error` when the server cannot be read,
// none when it holds no chain yet.
std::vector<store::chain::ChainReport> verifyChains(QSqlDatabase& db);

}  // namespace record::lab
