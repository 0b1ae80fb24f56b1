/*
 * Turns a connection URI into a LabTarget, and a LabTarget into connection settings or a text to
 * show. parseLabUri() cuts the URI into authority, database and parameters and has two helpers
 * fill one LabTarget, the parameters last, so that they win over what stood before them. The
 * helpers return an empty string for success, a message for a refusal, or the bare word
 * "password", which parseLabUri() replaces with its full message. A target is handed out only when
 * no part was refused.
 */
#include "record/lab/LabTarget.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>
#include <QUrl>

namespace record::lab {

namespace {

const QString kWhat = QStringLiteral("The lab database setting (Record/Database or VKR7K4_RECORD_DB) ");

// Called on parts already cut out, so that an escaped separator stays text: "a%40b" as the user
// gives "a@b" and does not end the user name.
QString decoded(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

std::optional<int> portNumber(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  // toInt() would take "+5432", so the plus sign is refused separately; "0" and "-1" fail the
  // range, and an empty text fails the conversion.
  if (!ok || port < 1 || port > 65535 || text.startsWith(QLatin1Char('+'))) return std::nullopt;
  return port;
}

// user@host:port, where host may be [an:ip:v6] address.
QString parseAuthority(const QString& authority, LabTarget& t) {
  QString hostPort = authority;
  // The last '@' divides, so one left unescaped in the user name still belongs to the name.
  if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
    const QString userInfo = authority.left(at);
    // Looked for before decoding: a bare ':' starts a password, while "%3A" is part of the name.
    if (userInfo.contains(QLatin1Char(':'))) return QStringLiteral("password");
    t.user = decoded(userInfo);
    hostPort = authority.mid(at + 1);
  }
  QString portText;
  if (hostPort.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
    if (close < 0) return kWhat + QStringLiteral("has an address without its closing ']'.");
    // For "[::1]:5433" close is 4, which gives the host "::1", the rest ":5433" and the port text
    // "5433". The brackets keep the address's own colons apart from the port's.
    t.host = hostPort.mid(1, close - 1);
    const QString rest = hostPort.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
      return kWhat + QStringLiteral("has text after its address.");
    portText = rest.mid(1);
  } else {
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    t.host = decoded(colon < 0 ? hostPort : hostPort.left(colon));
    if (colon >= 0) portText = hostPort.mid(colon + 1);
  }
  // A colon with nothing after it, as in "labserver:", is refused as a bad port; without a colon
  // the port stays -1.
  if (!portText.isEmpty() || hostPort.endsWith(QLatin1Char(':'))) {
    const auto port = portNumber(portText);
    if (!port) return kWhat + QStringLiteral("has a port that is not a number from 1 to 65535.");
    t.port = *port;
  }
  return QString();
}

QString parseParameter(const QString& key, const QString& value, LabTarget& t) {
  // Returned before the value is looked at, so the password gets into no message.
  if (key == QLatin1String("password")) return QStringLiteral("password");
  if (key == QLatin1String("host")) {
    t.host = value;
  } else if (key == QLatin1String("port")) {
    const auto port = portNumber(value);
    if (!port) return kWhat + QStringLiteral("has a port that is not a number from 1 to 65535.");
    t.port = *port;
  } else if (key == QLatin1String("dbname")) {
    t.database = value;
  } else if (key == QLatin1String("user")) {
    t.user = value;
  } else if (key == QLatin1String("sslmode")) {
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (!modes.contains(value)) return kWhat + QStringLiteral("has an sslmode that libpq does not know.");
    t.sslmode = value;
  } else if (key == QLatin1String("service")) {
    // Goes into libpq's connection string as it is: a plain name only.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    // applyTo() joins the options with ';', so a name holding one would begin another option.
    if (!name.match(value).hasMatch())
      return kWhat + QStringLiteral("has a service name other than letters, digits, '_', '.' and '-'.");
    t.service = value;
  } else if (key == QLatin1String("connect_timeout")) {
    bool ok = false;
    const int s = value.toInt(&ok);
    if (!ok || s < 1 || s > 3600) return kWhat + QStringLiteral("has a connect_timeout that is not 1 to 3600 s.");
    t.connectTimeoutSeconds = s;
  } else {
    // An unknown parameter is refused rather than passed over, so a misspelt one does not go
    // unnoticed.
    return kWhat + QStringLiteral(
                       "has the parameter \"%1\", which is not used here "
                       "(host, port, dbname, user, sslmode, service and connect_timeout are).")
                       .arg(key);
  }
  return QString();
}

}  // namespace

LabTargetParse parseLabUri(const QString& uri) {
  static const QString passwordRefused =
      kWhat + QStringLiteral(
                  "holds a password. A password is never kept in the settings: remove it from the URI "
                  "and give it in ~/.pgpass (or the file PGPASSFILE names).");
  LabTargetParse out;
  const QString text = uri.trimmed();
  const qsizetype scheme = text.indexOf(QStringLiteral("://"));
  // Without "://" the name stays empty and fails the test below; capitals in the scheme are
  // accepted.
  const QString name = scheme < 0 ? QString() : text.left(scheme).toLower();
  if (name != QLatin1String("postgresql") && name != QLatin1String("postgres")) {
    out.error = kWhat + QStringLiteral("is not a PostgreSQL URI such as postgresql://calib@labserver/flowlab.");
    return out;
  }
  QString rest = text.mid(scheme + 3);
  QString query;
  if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
    query = rest.mid(q + 1);
    rest.truncate(q);
  }
  LabTarget t;
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  QString error = parseAuthority(slash < 0 ? rest : rest.left(slash), t);
  if (error.isEmpty() && slash >= 0) t.database = decoded(rest.mid(slash + 1));
  const QStringList params = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; error.isEmpty() && i < params.size(); ++i) {
    // Cut at the first '=' and decoded only afterwards, so a value may hold '=' or an escaped '&'.
    // A key without '=' has an empty value: "port" alone is refused as a bad port.
    const qsizetype eq = params[i].indexOf(QLatin1Char('='));
    const QString key = decoded(eq < 0 ? params[i] : params[i].left(eq));
    error = parseParameter(key, decoded(eq < 0 ? QString() : params[i].mid(eq + 1)), t);
  }
  if (error == QLatin1String("password")) error = passwordRefused;
  if (error.isEmpty()) {
    out.target = t;
  } else {
    out.error = error;
  }
  return out;
}

QString LabTarget::display() const {
  const bool socket = host.startsWith(QLatin1Char('/'));
  QString out = QStringLiteral("postgresql://");
  if (!user.isEmpty()) out += user + QLatin1Char('@');
  // An address with colons gets its brackets back, so that parseLabUri() could read the result
  // again.
  if (!socket) out += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  if (port > 0 && !socket) out += QLatin1Char(':') + QString::number(port);
  out += QLatin1Char('/') + database;
  QStringList params;
  if (socket) params << QStringLiteral("host=") + host;
  if (socket && port > 0) params << QStringLiteral("port=") + QString::number(port);
  if (!service.isEmpty()) params << QStringLiteral("service=") + service;
  if (!params.isEmpty()) out += QLatin1Char('?') + params.join(QLatin1Char('&'));
  return out;
}

void LabTarget::applyTo(QSqlDatabase& db) const {
  // Host, database and user go through the driver's own quoting; the
  // options below are only values this class checked.
  if (!host.isEmpty()) db.setHostName(host);
  // Fields that were not given are not set, which leaves them to libpq's defaults or the service
  // entry.
  if (port > 0) db.setPort(port);
  if (!database.isEmpty()) db.setDatabaseName(database);
  if (!user.isEmpty()) db.setUserName(user);
  // connect_timeout and the keepalives are in seconds, the other two time-outs in milliseconds. An
  // idle line is given up after 20 + 3 x 5 = 35 s. "-cstatement_timeout" is written without a
  // space, as an unquoted space would end the value in libpq's connection string.
  QStringList options{QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds),
                      QStringLiteral("application_name=vkr7k4-flowmatch"), QStringLiteral("keepalives_idle=20"),
                      QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3"),
                      QStringLiteral("tcp_user_timeout=%1").arg(kTcpUserTimeoutMs),
                      QStringLiteral("options=-cstatement_timeout=%1").arg(kStatementTimeoutMs)};
  if (!sslmode.isEmpty()) options << QStringLiteral("sslmode=") + sslmode;
  if (!service.isEmpty()) options << QStringLiteral("service=") + service;
  db.setConnectOptions(options.join(QLatin1Char(';')));
}

QString chosenLabUri(const QProcessEnvironment& env, const QString& setting) {
  const QString fromEnv = env.value(QStringLiteral("VKR7K4_RECORD_DB")).trimmed();
  // A variable that is set but blank counts as not set, so it does not switch off the per-user
  // setting.
  if (!fromEnv.isEmpty()) return fromEnv;
  return setting.trimmed();
}

}  // namespace record::lab
