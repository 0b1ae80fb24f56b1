#pragma once
// --export-traffic: a recorded session's traffic as a traffic file
// (link/TrafficFile.h), which vkr-sim --replay plays back.

#include "common/WholeFile.h"
#include <QString>

namespace record::store {
class RecordStore;
}

namespace record::report {

// False with the reason (no such session, no traffic, damaged rows, a file
// that cannot be written).
bool exportTraffic(const store::RecordStore& store, qint64 sessionId, const QString& output, QString* error,
                   const common::WriteOptions& how = {});

}  // namespace record::report
