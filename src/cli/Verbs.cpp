/*
 * Does the work behind the command line's verbs on the calibration record: listing, exports, the
 * chain check, the impact of a reference meter and the calibration interval. A verb checks its
 * options, opens the record with openStore, loads the sessions it needs and hands them to the
 * report code, then prints or writes the result. The helpers complain on standard error where they
 * fail and return null or nullopt, so a caller has only to choose between kUsage and kFailed. The
 * record is opened read-only except when a session's certificate needs a new number. verifyRecord
 * and impact also ask the lab database, inside a callback that withLabDatabase runs while its
 * connection is open.
 */
#include "cli/Verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>

#include "common/Numbers.h"
#include "common/SettingsKeys.h"
#include "common/SettingsStore.h"
#include "record/lab/LabChain.h"
#include "record/lab/LabSessions.h"
#include "record/lab/LabTarget.h"

#include "record/report/Certificate.h"
#include "record/report/CertificateNumbers.h"
#include "record/report/Exports.h"
#include "record/report/Impact.h"
#include "record/report/ImpactExport.h"
#include "record/report/IntervalRecommendation.h"
#include "record/store/Codes.h"
#include "record/store/RecordStore.h"
#include "record/report/TrafficExport.h"

namespace cli {

namespace {

// Turns tabs and line breaks within a field into blanks, one for one. A tag such as "A<tab>B"
// would otherwise add a tenth column to the nine of listRecords, and a line break would split its
// row in two.
QString oneLine(QString text) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Writes UTF-8 whatever the locale, while complain uses the locale's encoding. No newline is
// added, so callers bring their own.
void print(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }

// A missing or invalid time gives an empty string, so the end column of a session still running is
// blank while the columns after it keep their places.
QString iso(const std::optional<QDateTime>& t) {
  return t && t->isValid() ? t->toUTC().toString(Qt::ISODate) : QString();
}

}  // namespace

// Goes to standard error, so that standard output carries just the results a script may be
// reading.
void complain(const QString& message) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), message.toLocal8Bit().constData());
}

// An empty --record counts as none given, and the default path is taken.
QString storePath(const QCommandLineParser& parser) {
  const QString given = parser.value(QStringLiteral("record"));
  return given.isEmpty() ? record::store::RecordStore::defaultPath() : given;
}

// Opens the record named on the command line, or returns null after a complaint; callers just
// return their failure status. The store belongs to the caller and must outlive the row objects
// taken from it, such as sessions() and certificates().
std::unique_ptr<record::store::RecordStore> openStore(const QCommandLineParser& parser,
                                                      record::store::RecordStore::Access access) {
  const QString path = storePath(parser);
  // Checked before the open, so that a wrong path, or one that names a folder, is told as a
  // missing record and not as a database error.
  if (!QFileInfo(path).isFile()) {
    complain(QStringLiteral("there is no calibration record at %1").arg(QDir::toNativeSeparators(path)));
    return nullptr;
  }
  auto store = std::make_unique<record::store::RecordStore>();
  const record::store::OpenStatus status = store->open(path, access);
  // Damage is tested before the general usable() check, which would otherwise report it as a plain
  // failure to read.
  if (status.result == record::store::OpenStatus::Result::Damaged) {
    complain(QStringLiteral("the calibration record %1 is damaged (%2); it is left as it is")
                 .arg(QDir::toNativeSeparators(path), status.error));
    return nullptr;
  }
  if (!status.usable()) {
    complain(
        QStringLiteral("cannot read the calibration record %1: %2").arg(QDir::toNativeSeparators(path), status.error));
    return nullptr;
  }
  return store;
}

std::optional<record::store::SessionRecord> loadSession(const record::store::RecordStore& store, const QString& id) {
  bool ok = false;
  const qint64 number = id.trimmed().toLongLong(&ok);
  // IDs start at 1: " 12 " is taken as 12, while "0", "-3", "12a" and a number too large for 64
  // bits are refused here, before the record is asked.
  if (!ok || number <= 0) {
    complain(QStringLiteral("\"%1\" is not a record ID (see --list-records)").arg(id));
    return std::nullopt;
  }
  std::optional<record::store::SessionRecord> session = store.sessions().load(number);
  if (!session) complain(QStringLiteral("there is no recorded session with ID %1 (see --list-records)").arg(number));
  return session;
}

std::optional<QPageSize> paperSize(const QCommandLineParser& parser) {
  if (!parser.isSet(QStringLiteral("paper"))) return record::report::defaultPaper();
  // Case does not matter: "LETTER" and "letter" are the same. Any other name is a complaint and
  // nullopt, which callers turn into kUsage.
  const QString name = parser.value(QStringLiteral("paper")).toLower();
  if (name != QLatin1String("a4") && name != QLatin1String("letter")) {
    complain(QStringLiteral("--paper takes A4 or Letter"));
    return std::nullopt;
  }
  return QPageSize(name == QLatin1String("a4") ? QPageSize::A4 : QPageSize::Letter);
}

// How an export writes its --output file: readable by the lab's export
// group when its settings name one.
common::WriteOptions how(const QCommandLineParser& parser) {
  common::QSettingsStore settings;
  return {.replaceReadOnly = parser.isSet(QStringLiteral("replace")), .group = common::exportGroup(settings)};
}

std::optional<QString> outputPath(const QCommandLineParser& parser) {
  const QString path = parser.value(QStringLiteral("output"));
  // `--output ""` is treated like a missing option. Whether the file can be written shows only
  // when the export writes it.
  if (path.isEmpty()) {
    complain(QStringLiteral("say where to write with --output FILE"));
    return std::nullopt;
  }
  return path;
}

int listRecords(const QCommandLineParser& parser, const QString&) {
  // No record yet is no fault: nothing has been recorded. Nothing is made.
  if (const QString path = storePath(parser); !QFileInfo::exists(path)) {
    print(QStringLiteral("No session is recorded: there is no calibration record at %1\n")
              .arg(QDir::toNativeSeparators(path)));
    return kDone;
  }
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return kFailed;
  // Stays nullopt without --serial, which lists the sessions of all transmitters.
  std::optional<QString> serial;
  if (parser.isSet(QStringLiteral("serial"))) serial = parser.value(QStringLiteral("serial"));
  QString out = QStringLiteral("id\tstart_utc\tend_utc\tstate\tserial\ttag\ttechnician\thost\taccepted_points\n");
  for (const record::store::SessionSummary& s : store->sessions().list(serial)) {
    // The interrupted mark goes before the end time: a session that has both is "interrupted", one
    // with just an end is "ended", and one with neither is "running".
    const QString state =
        s.interrupted ? QStringLiteral("interrupted") : (s.end ? QStringLiteral("ended") : QStringLiteral("running"));
    out += QStringList{QString::number(s.id),
                       iso(s.start),
                       iso(s.end),
                       state,
                       oneLine(s.serial),
                       oneLine(s.tag),
                       oneLine(s.technician),
                       oneLine(s.host),
                       QString::number(s.acceptedPoints)}
               .join(QLatin1Char('\t')) +
           QLatin1Char('\n');
  }
  print(out);
  return kDone;
}

// What every export does around its own writing: the output path, the
// store, the session. `write` returns why it failed, or nothing when done.
template <typename Write>
int exportSession(const QCommandLineParser& parser, const QString& id, record::store::RecordStore::Access access,
                  Write write) {
  // The path comes first, so a missing --output is a usage error and the record is not opened for
  // it.
  const std::optional<QString> path = outputPath(parser);
  if (!path) return kUsage;
  const std::unique_ptr<record::store::RecordStore> store = openStore(parser, access);
  if (!store) return kFailed;
  const std::optional<record::store::SessionRecord> session = loadSession(*store, id);
  if (!session) return kFailed;
  // `write` returns its reason and does not complain itself; otherwise the same failure would be
  // told twice.
  if (const std::optional<QString> why = write(*store, *session, *path)) {
    complain(*why);
    return kFailed;
  }
  return kDone;
}

namespace {

// What a certificate verb writes: the PDF, or the DCC.
using SaveIssued = record::report::ExportResult (*)(record::store::CertificateRows&,
                                                    const record::store::SessionRecord&, const QString&,
                                                    const QPageSize&, const QString&, const common::WriteOptions&);

// Goes from the certificate number to the session it was issued for, checks that the session still
// has the content the certificate was issued with, and then lets `save` write the file. `save` is
// handed the session and not the number, so the content check has to come first.
int reprintCertificate(const QCommandLineParser& parser, const QString& number, const QPageSize& paper,
                       SaveIssued save) {
  const std::optional<QString> path = outputPath(parser);
  if (!path) return kUsage;
  // A reprint writes nothing: the record is only read.
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return kFailed;
  const std::optional<record::report::IssuedCertificate> issued =
      record::report::issuedCertificate(store->certificates(), number);
  if (!issued) {
    complain(QStringLiteral("\"%1\" is neither a record ID nor a certificate number of this record").arg(number));
    return kFailed;
  }
  const std::optional<record::store::SessionRecord> session = store->sessions().loadUid(issued->sessionUid);
  if (!session) {
    complain(QStringLiteral("the session of certificate %1 is not in the record").arg(number));
    return kFailed;
  }
  // The content computed from the session now is compared with the content kept at issue. Any
  // difference ends the reprint, so a known number is not put on changed results.
  if (record::report::certificateContent(*session) != issued->content) {
    // The last entry is taken as the session's current certificate. With two issued, asking for
    // the first names the second as its replacement; asking for the second leaves that clause out,
    // as a certificate cannot replace itself.
    const auto all = record::report::issuedCertificates(store->certificates(), issued->sessionUid);
    complain(QStringLiteral("certificate %1 cannot be reprinted: session %2 has changed since it was issued%3; "
                            "--export-certificate %2 gives its current certificate")
                 .arg(number)
                 .arg(session->info.id)
                 .arg(!all.empty() && all.back().number != number
                          ? QStringLiteral(" (certificate %1 replaces it)").arg(all.back().number)
                          : QString()));
    return kFailed;
  }
  const record::report::ExportResult result =
      save(store->certificates(), *session, *path, paper, QString(), how(parser));
  if (!result.ok) {
    complain(result.error);
    return kFailed;
  }
  print(result.number + QLatin1Char('\n'));
  return kDone;
}

// Whether the session's certificate takes a new number (its content
// changed since the last one, or none was issued), read from the record
// without writing; nullopt after a complaint.
std::optional<bool> needsNewNumber(const QCommandLineParser& parser, const QString& id) {
  // This store is closed when the function returns, so exportIssued can open the record again with
  // the access the answer calls for.
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return std::nullopt;
  const std::optional<record::store::SessionRecord> session = loadSession(*store, id);
  if (!session) return std::nullopt;
  const std::vector<record::report::IssuedCertificate> issued =
      record::report::issuedCertificates(store->certificates(), session->info.uid);
  // Only the last certificate counts. If a session was certified with content A, then with B, and
  // is now back at A, the last one still holds B and a new number is needed. The empty test must
  // stand first, because back() on an empty vector is undefined.
  return issued.empty() || issued.back().content != record::report::certificateContent(*session);
}

// Why the record (the file, and the folder its log files go into) cannot
// be written, or nothing.
std::optional<QString> unwritable(const QString& path) {
  // absolutePath resolves a bare file name against the current folder, so the folder test also
  // works for a relative --record.
  const QString folder = QFileInfo(path).absolutePath();
  for (const QString& p : {path, folder})
    if (!QFileInfo(p).isWritable()) return QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(p));
  return std::nullopt;
}

// The certificate of a session ID, or a reprint of an issued number, as
// `save` writes it.
int exportIssued(const QCommandLineParser& parser, const QString& id, SaveIssued save) {
  const std::optional<QPageSize> chosen = paperSize(parser);
  if (!chosen) return kUsage;
  const QPageSize paper = *chosen;
  // A certificate number in place of an ID: that certificate, reprinted,
  // while its session is as it was when it was issued.
  bool isId = false;
  // Whatever reads as a whole number is an ID, even "-3", which loadSession then refuses.
  // Everything else is looked up as a certificate number.
  id.trimmed().toLongLong(&isId);
  if (!isId) return reprintCertificate(parser, id.trimmed(), paper, save);
  // The record is only read, unless a new number is to be issued: that one
  // is kept in it. A record that cannot take it is told as such.
  if (!outputPath(parser)) return kUsage;
  // Three answers: nullopt when the look failed and was complained about, true for a new number,
  // false when the last certificate still fits.
  const std::optional<bool> fresh = needsNewNumber(parser, id);
  if (!fresh) return kFailed;
  if (*fresh) {
    if (const std::optional<QString> why = unwritable(storePath(parser))) {
      complain(QStringLiteral("session %1 needs a new certificate number, which is kept in the calibration record, "
                              "and %2; a certificate already issued for it is reprinted from a record that is only "
                              "read")
                   .arg(id.trimmed(), *why));
      return kFailed;
    }
  }
  // exportSession opens the record anew and loads the session again. Write access is asked for
  // only with a new number, so a reprint also works from a record the user may not write.
  return exportSession(
      parser, id, *fresh ? record::store::RecordStore::Access::Existing : record::store::RecordStore::Access::ReadOnly,
      [&](record::store::RecordStore& store, const record::store::SessionRecord& session,
          const QString& path) -> std::optional<QString> {
        const record::report::ExportResult result =
            save(store.certificates(), session, path, paper, QString(), how(parser));
        if (!result.ok) return result.error;
        // Printed only after the file is written, alone on its line, so a script can take the
        // number from standard output.
        print(result.number + QLatin1Char('\n'));
        return std::nullopt;
      });
}

}  // namespace

int exportCertificate(const QCommandLineParser& parser, const QString& id) {
  return exportIssued(parser, id, &record::report::saveCertificate);
}

int exportDcc(const QCommandLineParser& parser, const QString& id) {
  return exportIssued(parser, id, &record::report::saveDcc);
}

int exportCsv(const QCommandLineParser& parser, const QString& id) {
  const QString separator =
      parser.isSet(QStringLiteral("separator")) ? parser.value(QStringLiteral("separator")) : QStringLiteral(",");
  // Past this test the separator is exactly one character, which is what makes `separator.at(0)`
  // below valid; an empty --separator is refused here too.
  if (separator != QLatin1String(",") && separator != QLatin1String(";")) {
    complain(QStringLiteral("--separator takes \",\" or \";\""));
    return kUsage;
  }
  return exportSession(parser, id, record::store::RecordStore::Access::ReadOnly,
                       [&](record::store::RecordStore& store, const record::store::SessionRecord& session,
                           const QString& path) -> std::optional<QString> {
                         const record::report::ExportResult result =
                             record::report::saveCsv(store.sessions(), session, path, separator.at(0), how(parser));
                         if (!result.ok) return result.error;
                         return std::nullopt;
                       });
}

int exportTraffic(const QCommandLineParser& parser, const QString& id) {
  return exportSession(parser, id, record::store::RecordStore::Access::ReadOnly,
                       [&](record::store::RecordStore& store, const record::store::SessionRecord& session,
                          const QString& path) -> std::optional<QString> {
                         QString why;
                         // The export reports through a bool and `why`; the lambda turns that into
                         // the optional reason exportSession expects.
                         if (!record::report::exportTraffic(store, session.info.id, path, &why, how(parser)))
                           return why;
                         return std::nullopt;
                       });
}

namespace {

// The number option `name` into *into when it is given ("." as the decimal
// point; between 0 and 1 when `fraction`); false, with a complaint, when it
// is not such a number.
bool numberOption(const QCommandLineParser& parser, const QString& name, double* into, bool fraction = false) {
  // An option not given is a success and leaves *into alone, so the caller's initial value is the
  // default: interval starts both of its numbers at 0.95.
  if (!parser.isSet(name)) return true;
  const std::optional<double> v = common::num::StrictNumber(parser.value(name));
  // Both ends are excluded for a fraction: 0.95 passes, while 0 and 1 are refused, and so is 95
  // typed as a percentage.
  if (v && (!fraction || (*v > 0 && *v < 1))) {
    *into = *v;
    return true;
  }
  complain(fraction ? QStringLiteral("--%1 takes a number between 0 and 1, \".\" as the decimal point").arg(name)
                    : QStringLiteral("--%1 takes a number with \".\" as the decimal point").arg(name));
  return false;
}

// None is kept apart from Failed because a computer without a lab database is no error, while one
// that is set but cannot be reached makes the verb fail.
enum class LabUse { None, Used, Failed };

// Runs `use` on the lab database this computer sends to (VKR7K4_RECORD_DB
// or the setting Record/Database), logged in as the rig; None when none is
// set, Failed (with a complaint) when it cannot be reached.
LabUse withLabDatabase(const std::function<void(QSqlDatabase& db, const QString& where)>& use) {
  common::QSettingsStore settings;
  const QString uri = record::lab::chosenLabUri(
      QProcessEnvironment::systemEnvironment(),
      settings.value(common::keys::kApplication, common::keys::record::kGroup, common::keys::record::kDatabase, QString()));
  if (uri.trimmed().isEmpty()) return LabUse::None;
  const record::lab::LabTargetParse target = record::lab::parseLabUri(uri);
  if (!target.target) {
    complain(QStringLiteral("the lab database's setting is refused: %1").arg(target.error));
    return LabUse::Failed;
  }
  const QString where = QStringLiteral("lab database %1").arg(target.target->display());
  const QString name = QStringLiteral("verb-lab");
  // Used says only that the connection opened and `use` ran. What goes wrong inside `use` must be
  // carried out by the callback itself, as impact does with `labError`.
  LabUse done = LabUse::Used;
  {
    // The block ends the life of `db` before removeDatabase, which Qt requires: a connection must
    // not be removed while a QSqlDatabase or a query still refers to it. For the same reason `use`
    // must not keep a copy of `db`.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    target.target->applyTo(db);
    if (db.open()) {
      use(db, where);
      db.close();
    } else {
      complain(QStringLiteral("%1 cannot be reached: %2").arg(where, db.lastError().text().simplified()));
      done = LabUse::Failed;
    }
  }
  QSqlDatabase::removeDatabase(name);
  return done;
}

}  // namespace

int verifyRecord(const QCommandLineParser& parser, const QString&) {
  using record::store::chain::ChainReport;
  // A clock that went back is printed but does not fail the verb. A report with two ClockBack
  // findings is whole; one finding of another kind, or a walk that ended in an error, makes it not
  // whole.
  const auto whole = [](const ChainReport& r) {
    if (!r.error.isEmpty()) return false;
    for (const record::store::chain::Finding& f : r.findings)
      if (f.kind != record::store::chain::Finding::Kind::ClockBack) return false;
    return true;
  };
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return kFailed;
  const ChainReport local = store->chain().verify();
  print(describe(local, QDir::toNativeSeparators(storePath(parser))).join(QLatin1Char('\n')) + QLatin1Char('\n'));
  bool ok = whole(local);
  if (!local.error.isEmpty()) complain(QStringLiteral("the record's chain cannot be walked: %1").arg(local.error));

  // The lab database's copy, when this computer sends to one.
  const LabUse lab = withLabDatabase([&](QSqlDatabase& db, const QString& where) {
    const std::vector<ChainReport> chains = record::lab::verifyChains(db);
    // An empty lab database is told but leaves `ok` as it was.
    if (chains.empty()) print(QStringLiteral("%1: not chained: it holds no rig's chain yet\n").arg(where));
    for (const ChainReport& r : chains) {
      print(describe(r, QStringLiteral("%1, chain %2").arg(where, r.storeUid)).join(QLatin1Char('\n')) +
            QLatin1Char('\n'));
      // One chain that is not whole settles the result: `ok` cannot become true again with a later
      // chain, and the remaining chains are still printed.
      ok = whole(r) && ok;
    }
  });
  // With no lab database set, the local chain alone decides.
  return ok && lab != LabUse::Failed ? kDone : kFailed;
}

int impact(const QCommandLineParser& parser, const QString& serial) {
  if (serial.trimmed().isEmpty()) {
    complain(QStringLiteral("--impact takes the reference meter's serial number"));
    return kUsage;
  }
  // A missing --since yields an empty string, which is no valid date, so leaving the option out
  // and mistyping it end in the same complaint.
  const QDate since = QDate::fromString(parser.value(QStringLiteral("since")), Qt::ISODate);
  if (!since.isValid()) {
    complain(QStringLiteral("say the date of the meter's last good calibration with --since yyyy-mm-dd"));
    return kUsage;
  }
  record::report::ReferenceCorrection correction;
  // The second option is not read when the first is wrong, so one complaint is given at a time.
  if (!numberOption(parser, QStringLiteral("correction-percent"), &correction.percentOfReading) ||
      !numberOption(parser, QStringLiteral("correction-offset"), &correction.offset))
    return kUsage;
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return kFailed;
  std::vector<record::report::ImpactSession> sessions;
  // The list is not filtered by serial, since its filter is the transmitter's while this serial is
  // the reference meter's. Each session is loaded and usedReference decides.
  for (const record::store::SessionSummary& s : store->sessions().list()) {
    std::optional<record::store::SessionRecord> rec = store->sessions().loadUid(s.uid);
    if (!rec || !record::report::usedReference(rec->info, serial, since)) continue;
    record::report::ImpactSession one;
    one.record = std::move(*rec);
    for (const record::store::CertificateRows::Row& c : store->certificates().ofSession(s.uid))
      one.certificates << c.number;
    sessions.push_back(std::move(one));
  }
  // The other rigs' sessions, from the lab database when one is set.
  QTemporaryDir copies;
  QStringList labUids;
  std::optional<QString> labError;
  const LabUse lab = withLabDatabase([&](QSqlDatabase& db, const QString& where) {
    // The lab's sessions are copied into a record file in a temporary folder, so the same
    // RecordStore calls read them as read the local ones. QTemporaryDir deletes the folder when
    // the verb returns.
    const QString copy = copies.filePath(QStringLiteral("lab.sqlite"));
    // The copy starts a day early, at midnight UTC: for a --since of 10 May, from 9 May 00:00 UTC.
    // That leaves room for places where the local day begins before the UTC day; usedReference
    // below applies `since` itself.
    labError = record::lab::copyMeterSessions(db, serial, record::store::codes::time(since.startOfDay(Qt::UTC).addDays(-1)),
                                              copy, &labUids);
    if (labError) {
      // Kept for after the callback, because withLabDatabase reports Used even when the copy
      // failed.
      labError = QStringLiteral("%1: %2").arg(where, *labError);
      return;
    }
    if (labUids.isEmpty()) return;
    record::store::RecordStore labStore;
    if (!labStore.open(copy, record::store::RecordStore::Access::ReadOnly).usable()) return;
    for (const QString& uid : labUids) {
      // A session this computer sent to the lab is in both places. Matching by uid keeps it from
      // being counted twice, and the local one stays.
      if (std::any_of(sessions.begin(), sessions.end(),
                      [&uid](const record::report::ImpactSession& s) { return s.record.info.uid == uid; }))
        continue;  // this computer's own, already in
      std::optional<record::store::SessionRecord> rec = labStore.sessions().loadUid(uid);
      if (!rec || !record::report::usedReference(rec->info, serial, since)) continue;
      record::report::ImpactSession one;
      one.record = std::move(*rec);
      one.labDatabase = true;
      for (const record::store::CertificateRows::Row& c : labStore.certificates().ofSession(uid))
        one.certificates << c.number;
      sessions.push_back(std::move(one));
    }
  });
  // An impact without the other rigs' sessions would look complete, so either lab failure stops
  // the verb before anything is printed. A failed connection has already been complained about and
  // leaves `labError` empty.
  if (labError) {
    complain(QStringLiteral("the lab database's sessions cannot be read: %1").arg(*labError));
    return kFailed;
  }
  if (lab == LabUse::Failed) return kFailed;
  const record::report::Impact impact = record::report::impactOf(sessions, serial, since, correction);
  print(record::report::impactLines(impact).join(QLatin1Char('\n')) + QLatin1Char('\n'));
  // The file is an extra: the lines are on standard output by now, even if writing it fails and
  // the status is kFailed.
  if (parser.isSet(QStringLiteral("output"))) {
    if (const std::optional<QString> why = record::report::saveImpact(impact, parser.value(QStringLiteral("output")))) {
      complain(*why);
      return kFailed;
    }
  }
  return kDone;
}

int interval(const QCommandLineParser& parser, const QString& serial) {
  if (serial.trimmed().isEmpty()) {
    complain(QStringLiteral("--interval takes the transmitter's serial number"));
    return kUsage;
  }
  // These defaults hold unless numberOption overwrites them.
  double target = 0.95, confidence = 0.95;
  if (!numberOption(parser, QStringLiteral("target"), &target, true) ||
      !numberOption(parser, QStringLiteral("confidence"), &confidence, true))
    return kUsage;
  const std::unique_ptr<record::store::RecordStore> store =
      openStore(parser, record::store::RecordStore::Access::ReadOnly);
  if (!store) return kFailed;
  std::vector<record::store::SessionRecord> sessions;
  // Sessions of all transmitters are loaded, not just this serial's, because the interval test
  // runs over the whole record; recommendInterval gets the serial to pick out this one's history.
  for (const record::store::SessionSummary& s : store->sessions().list())
    if (std::optional<record::store::SessionRecord> rec = store->sessions().loadUid(s.uid))
      sessions.push_back(std::move(*rec));
  const record::report::IntervalRecommendation r =
      record::report::recommendInterval(sessions, serial.trimmed(), target, confidence);
  // Without a session of this transmitter there is no history to judge, so a mistyped serial ends
  // as a failure and no interval is printed.
  if (r.sessions == 0) {
    complain(QStringLiteral("the record holds no session of transmitter %1").arg(serial.trimmed()));
    return kFailed;
  }
  print(record::report::intervalLines(r).join(QLatin1Char('\n')) + QLatin1Char('\n'));
  return kDone;
}

}  // namespace cli
