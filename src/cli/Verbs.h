#pragma once
// One function a verb: what the command line does for it. A verb gets the
// parsed command line and the value of its own option, writes its result
// to standard output or to --output, its complaints to standard error, and
// returns the exit status.

#include <QCommandLineParser>
#include <QPageSize>
#include <QString>
#include <memory>
#include <optional>

#include "record/store/RecordStore.h"

namespace cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;  // the job could not be done (bad ID, file, store)
inline constexpr int kUsage = 2;   // the command line itself is wrong

// Shared by the verbs.
void complain(const QString& message);
// The record the verb reads: --record FILE, or the program's own.
QString storePath(const QCommandLineParser& parser);
// The record store, opened for the verb; nullptr (and a complaint) when it
// cannot be read. It is never made where there is none, and a damaged one
// is left where it is.
std::unique_ptr<record::store::RecordStore> openStore(const QCommandLineParser& parser,
                                                      record::store::RecordStore::Access access);
// The session of an ID given on the command line, or a complaint.
std::optional<record::store::SessionRecord> loadSession(const record::store::RecordStore& store, const QString& id);
// The value of --output, or a complaint.
std::optional<QString> outputPath(const QCommandLineParser& parser);

int listRecords(const QCommandLineParser& parser, const QString& value);
int exportCertificate(const QCommandLineParser& parser, const QString& id);
int exportDcc(const QCommandLineParser& parser, const QString& id);
int exportCsv(const QCommandLineParser& parser, const QString& id);
int exportTraffic(const QCommandLineParser& parser, const QString& id);
int labSetup(const QCommandLineParser& parser, const QString& value);
int verifyRecord(const QCommandLineParser& parser, const QString& value);
int impact(const QCommandLineParser& parser, const QString& serial);
int interval(const QCommandLineParser& parser, const QString& serial);
// The operational qualification (Qualify.cpp), and the program it kills.
int qualify(const QCommandLineParser& parser, const QString&);
int qualifyChild(const QCommandLineParser& parser, const QString& record);
// --paper's choice, or a complaint.
std::optional<QPageSize> paperSize(const QCommandLineParser& parser);

}  // namespace cli
