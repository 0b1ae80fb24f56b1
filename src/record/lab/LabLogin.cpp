/*
 * Opens a short-lived libpq connection to learn which role the lab's server lets in, then closes
 * it. Both public functions go through connectAs: a typed login counts only if the server used its
 * password, while the record's own role is accepted however libpq gets in. The result holds either
 * a role or the reason there is none.
 */
#include "record/lab/LabLogin.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <vector>

namespace record::lab {

namespace {

// Overwrites the bytes before the buffer goes.
void wipe(QByteArray& bytes) {
  bytes.fill('\0');
  bytes.clear();
}

// One connection as `user` (`password`: none: libpq finds it), asked who it
// is. `mustAskPassword`: a server that did not ask proves nothing.
LoginCheck connectAs(const LabTarget& t, const QString& user, QByteArray* password, bool mustAskPassword) {
  // Keywords and values apart: nothing typed can reach another keyword.
  std::vector<QByteArray> keys, values;
  // An empty value is left out, so libpq uses its own default: a port of 0 arrives here as an
  // empty string and is not passed as "0".
  const auto add = [&](const char* key, const QString& value) {
    if (value.isEmpty()) return;
    keys.emplace_back(key);
    values.push_back(value.toUtf8());
  };
  add("host", t.host);
  add("port", t.port > 0 ? QString::number(t.port) : QString());
  add("dbname", t.database);
  add("user", user);
  add("sslmode", t.sslmode);
  add("service", t.service);
  add("connect_timeout", QString::number(t.connectTimeoutSeconds));
  add("application_name", QStringLiteral("vkr7k4-flowmatch"));
  // These only point into keys, values and the password, so none of those may change or be wiped
  // before the connect call returns.
  std::vector<const char*> k, v;
  for (size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].constData());
    v.push_back(values[i].constData());
  }
  if (password) {
    k.push_back("password");
    v.push_back(password->constData());
  }
  k.push_back(nullptr);
  v.push_back(nullptr);
  // The final 0 keeps libpq from expanding dbname, so a database name that looks like a connection
  // string stays a name.
  PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
  if (password) wipe(*password);
  LoginCheck result;
  if (!conn) {
    result.why = QStringLiteral("the connection could not be made");
    return result;
  }
  // A failed connection is still an object that holds the error text and must reach PQfinish
  // below.
  if (PQstatus(conn) != CONNECTION_OK) {
    result.why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
  } else if (mustAskPassword && !PQconnectionUsedPassword(conn)) {
    result.why = QStringLiteral(
        "the lab database let %1 in without asking for a password, so the login proves nothing; its "
        "administrator must have it ask one (scram-sha-256)")
                     .arg(user);
  } else if (PGresult* r = PQexec(conn, "SELECT session_user"); PQresultStatus(r) == PGRES_TUPLES_OK &&
                                                                  PQntuples(r) == 1) {
    result.role = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
  } else {
    result.why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQclear(r);
  }
  PQfinish(conn);
  return result;
}

}  // namespace

LoginCheck LogInAs(const LabTarget& target, const QString& login, QString& password) {
  QByteArray secret = password.toUtf8();
  password.fill(QLatin1Char('\0'));
  password.clear();
  // Left empty, either one would be filled in by libpq itself: a default user, or a password from
  // its own file.
  if (login.trimmed().isEmpty() || secret.isEmpty()) {
    wipe(secret);
    return {std::nullopt, QStringLiteral("type your own login and password for the lab database")};
  }
  return connectAs(target, login.trimmed(), &secret, true);
}

LoginCheck RecordRole(const LabTarget& target) { return connectAs(target, target.user, nullptr, false); }

}  // namespace record::lab
