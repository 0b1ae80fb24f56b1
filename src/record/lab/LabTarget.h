#pragma once
// Where the lab's shared record lives: a PostgreSQL server named by a
// connection URI, postgresql://user@host[:port]/database, or with
// ?host=/socket/folder for a server on this machine's Unix socket, or
// ?service=NAME for an entry of libpq's service file (~/.pg_service.conf,
// PGSERVICEFILE). The password never comes from here: libpq finds it itself
// (~/.pgpass, PGPASSFILE, PGPASSWORD). A URI that carries one is refused,
// so that it is neither kept nor shown.

#include <QString>
#include <optional>

class QProcessEnvironment;
class QSqlDatabase;

namespace record::lab {

// A line to the server that stops carrying the link's data is found lost
// within these (documented for the lab's administrator): the kernel gives
// up on data the server has not acknowledged after kTcpUserTimeoutMs (TCP
// user time-out; keepalives find an idle line lost after 35 s), the server
// ends a statement that runs longer than kStatementTimeoutMs, and the link
// cuts off an exchange that has had no answer for kAnswerLimitMs (a server
// that is stopped, whose computer still acknowledges every packet).
inline constexpr int kTcpUserTimeoutMs = 15000;
inline constexpr int kStatementTimeoutMs = 15000;
inline constexpr int kAnswerLimitMs = 20000;

struct LabTarget {
  QString host;      // a host name or address, or a socket folder (starts with '/'); "": libpq's default
  int port = -1;     // -1: libpq's default
  QString database;  // "": libpq's default (the user's name)
  QString user;      // "": libpq's default (the operating-system user)
  QString sslmode;   // "": libpq's default
  QString service;   // an entry of libpq's service file; "": none
  int connectTimeoutSeconds = 10;

  // The URI as the operator may see it (there is nothing secret in it).
  QString display() const;
  // Sets a QPSQL connection to reach the server.
  void applyTo(QSqlDatabase& db) const;
};

struct LabTargetParse {
  std::optional<LabTarget> target;
  QString error;  // why it was refused; never holds the URI's text
};

LabTargetParse parseLabUri(const QString& uri);

// The URI in force: VKR7K4_RECORD_DB when set and not blank, else the
// per-user setting Record/Database; "" when neither names a lab database.
QString chosenLabUri(const QProcessEnvironment& env, const QString& setting);

}  // namespace record::lab
