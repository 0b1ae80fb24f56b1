#pragma once
// Every test binary (and every helper program of the tests) links this in:
// before main() runs it gives the process private, fresh settings, data,
// cache, runtime and home folders under one temporary root, whatever the
// environment said, and removes them when the process ends. So a test run
// by hand cannot touch the operator's stored choices or records.

#include <QString>

namespace testsupport {

// The temporary root that holds this process's private folders.
QString privateRoot();

}  // namespace testsupport
