#include "link/TrafficFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/WholeFile.h"

namespace traffic {

namespace {

const QString kFormat = QStringLiteral("vkr7k4-traffic");

QString wallText(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QJsonObject toJson(const Entry& e) {
  QJsonObject o{{QStringLiteral("seq"), e.seq},
                {QStringLiteral("t_ns"), e.monoNs},
                {QStringLiteral("wall"), wallText(e.wallMs)},
                {QStringLiteral("port"), lineName(e.line)},
                {QStringLiteral("kind"), kindName(e.kind)}};
  if (isData(e.kind)) {
    o.insert(QStringLiteral("hex"), QString::fromLatin1(e.bytes.toHex()));
    o.insert(QStringLiteral("text"), QString::fromLatin1(e.bytes));
  } else {
    o.insert(QStringLiteral("lines"), e.lines);
  }
  return o;
}

bool wholeNumber(const QJsonValue& v, qint64* out) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  if (d != double(qint64(d))) return false;
  *out = qint64(d);
  return true;
}

// One entry line; "" when it is good, else what is wrong with it.
QString parseEntry(const QJsonObject& o, Entry* e) {
  if (!wholeNumber(o.value(QStringLiteral("seq")), &e->seq)) return QStringLiteral("no whole \"seq\"");
  if (!wholeNumber(o.value(QStringLiteral("t_ns")), &e->monoNs)) return QStringLiteral("no whole \"t_ns\"");
  e->lastNs = e->monoNs;
  const QDateTime wall =
      QDateTime::fromString(o.value(QStringLiteral("wall")).toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
  if (!wall.isValid()) return QStringLiteral("no \"wall\" time");
  e->wallMs = QDateTime(wall.date(), wall.time(), Qt::UTC).toMSecsSinceEpoch();
  if (!lineFromName(o.value(QStringLiteral("port")).toString(), &e->line))
    return QStringLiteral("\"port\" is neither 7K4 nor 9M2");
  if (!kindFromName(o.value(QStringLiteral("kind")).toString(), &e->kind)) return QStringLiteral("unknown \"kind\"");
  if (isData(e->kind)) {
    const QString h = o.value(QStringLiteral("hex")).toString();
    const QByteArray bytes = QByteArray::fromHex(h.toLatin1());
    if (h.isEmpty() || h.size() != bytes.size() * 2 || QString::fromLatin1(bytes.toHex()) != h.toLower())
      return QStringLiteral("\"hex\" is not an even run of hex digits");
    e->bytes = bytes;
  } else {
    qint64 lines = 0;
    if (!wholeNumber(o.value(QStringLiteral("lines")), &lines) || lines < 0 || lines > 32767)
      return QStringLiteral("no \"lines\" count");
    e->lines = int(lines);
  }
  return {};
}

}  // namespace

QByteArray toFileText(const FileHeader& header, const std::vector<Entry>& entries) {
  QByteArray out;
  const QJsonObject h{{QStringLiteral("format"), kFormat},
                      {QStringLiteral("version"), kFileVersion},
                      {QStringLiteral("session"), header.session},
                      {QStringLiteral("program"), header.program},
                      {QStringLiteral("dropped_bytes"), header.droppedBytes}};
  out += QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n';
  for (const Entry& e : entries) out += QJsonDocument(toJson(e)).toJson(QJsonDocument::Compact) + '\n';
  return out;
}

bool fromFileText(const QByteArray& text, FileHeader* header, std::vector<Entry>* entries, QString* error) {
  entries->clear();
  const QList<QByteArray> lines = text.split('\n');
  int number = 0;
  bool sawHeader = false;
  qint64 lastSeq = 0;
  for (const QByteArray& raw : lines) {
    ++number;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    const auto bad = [&](const QString& why) {
      *error = QStringLiteral("line %1: %2").arg(number).arg(why);
      return false;
    };
    if (!doc.isObject()) return bad(QStringLiteral("not a JSON object (%1)").arg(pe.errorString()));
    const QJsonObject o = doc.object();
    if (!sawHeader) {
      if (o.value(QStringLiteral("format")).toString() != kFormat) return bad(QStringLiteral("not a traffic file"));
      if (o.value(QStringLiteral("version")).toInt() != kFileVersion)
        return bad(QStringLiteral("version %1 is not known here").arg(o.value(QStringLiteral("version")).toInt()));
      header->session = o.value(QStringLiteral("session")).toString();
      header->program = o.value(QStringLiteral("program")).toString();
      header->droppedBytes = qint64(o.value(QStringLiteral("dropped_bytes")).toDouble());
      sawHeader = true;
      continue;
    }
    Entry e;
    const QString why = parseEntry(o, &e);
    if (!why.isEmpty()) return bad(why);
    if (e.seq <= lastSeq) return bad(QStringLiteral("\"seq\" %1 is not after %2").arg(e.seq).arg(lastSeq));
    lastSeq = e.seq;
    entries->push_back(std::move(e));
  }
  if (!sawHeader) {
    *error = QStringLiteral("empty: no header line");
    return false;
  }
  return true;
}

bool writeFile(const QString& path, const FileHeader& header, const std::vector<Entry>& entries, QString* error) {
  if (const std::optional<QString> why = files::replaceFileWhole(path, toFileText(header, entries))) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, *why);
    return false;
  }
  return true;
}

bool readFile(const QString& path, FileHeader* header, std::vector<Entry>* entries, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
    return false;
  }
  if (!fromFileText(f.readAll(), header, entries, error)) {
    *error = QStringLiteral("%1: %2").arg(path, *error);
    return false;
  }
  return true;
}

}  // namespace traffic
