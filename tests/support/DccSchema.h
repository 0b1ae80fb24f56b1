#pragma once
// Validation of a DCC against the PTB's schema 3.3.0, copied with its
// imports and licences into tests/record/dcc, by xmllint (libxml2-utils):
// a real validator, so a test cannot pass on one that accepts anything.

#include <QString>

// "" when `path` is a valid DCC; otherwise what xmllint said.
QString dccSchemaErrors(const QString& path);
