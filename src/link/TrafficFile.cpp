/*
 * Turns recorded traffic entries into text with one JSON object per line, a header first, and
 * reads such text back. Writing builds the whole text with toFileText and hands it to
 * replaceFileWhole. Both readers, fromFileText for text in memory and readFile for a file, feed a
 * LineParser: take() for each line, then finish() once to make sure a header was seen. Reading
 * stops at the first fault, and by then the header and some entries may already be filled in, so
 * callers should use them only after a true result.
 */
#include "link/TrafficFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/WholeFile.h"

namespace comms::traffic {

namespace {

const QString kFormat = QStringLiteral("vkr7k4-traffic");

QString wallText(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Only "hex" is read back; "text" shows the same bytes to a human reader. lastNs is not written,
// so parseEntry sets it equal to monoNs.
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

// JSON numbers arrive as doubles, and the cast there and back exposes a fraction: 2.5 becomes 2
// and is refused, 2.0 passes. A missing key or a string fails isDouble().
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
  // The Z is matched as plain text and fromString gives local time, so the date and time are taken
  // over as UTC; converting the value instead would shift wallMs by the local offset.
  e->wallMs = QDateTime(wall.date(), wall.time(), Qt::UTC).toMSecsSinceEpoch();
  if (!lineFromName(o.value(QStringLiteral("port")).toString(), &e->line))
    return QStringLiteral("\"port\" is neither 7K4 nor 9M2");
  if (!kindFromName(o.value(QStringLiteral("kind")).toString(), &e->kind)) return QStringLiteral("unknown \"kind\"");
  if (isData(e->kind)) {
    const QString h = o.value(QStringLiteral("hex")).toString();
    const QByteArray bytes = QByteArray::fromHex(h.toLatin1());
    // fromHex skips characters that are not hex digits, so the bytes are encoded again and
    // compared: "4g" gives the byte 04, whose length fits but whose text differs. Upper-case
    // digits pass.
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

// Entries are written as given, without a check: unless their seq values rise from 1 or more,
// take() refuses the text when it is read back.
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

namespace {

// Takes a file's lines one at a time, so that a file is never held whole.
class LineParser {
 public:
  LineParser(FileHeader* header, std::vector<Entry>* entries) : header_(header), entries_(entries) {
    entries_->clear();
  }
  // False with the reason, naming the line.
  bool take(const QByteArray& raw, QString* error) {
    // Counted before blank lines are passed over, so that the number in a message matches the line
    // in the file.
    ++number_;
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) return true;
    const auto bad = [&](const QString& why) {
      *error = QStringLiteral("line %1: %2").arg(number_).arg(why);
      return false;
    };
    if (raw.size() > kMaxLineBytes)
      return bad(QStringLiteral("longer than %1 bytes").arg(kMaxLineBytes));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    if (!doc.isObject()) return bad(QStringLiteral("not a JSON object (%1)").arg(pe.errorString()));
    const QJsonObject o = doc.object();
    // The first line that is not blank must be the header; those after it are read as entries.
    if (!sawHeader_) {
      if (o.value(QStringLiteral("format")).toString() != kFormat) return bad(QStringLiteral("not a traffic file"));
      if (o.value(QStringLiteral("version")).toInt() != kFileVersion)
        return bad(QStringLiteral("version %1 is not known here").arg(o.value(QStringLiteral("version")).toInt()));
      header_->session = o.value(QStringLiteral("session")).toString();
      header_->program = o.value(QStringLiteral("program")).toString();
      header_->droppedBytes = qint64(o.value(QStringLiteral("dropped_bytes")).toDouble());
      sawHeader_ = true;
      return true;
    }
    Entry e;
    const QString why = parseEntry(o, &e);
    if (!why.isEmpty()) return bad(why);
    // lastSeq_ starts at 0, so the first seq must be at least 1. Gaps are allowed: 3 then 7
    // passes, 7 then 7 does not.
    if (e.seq <= lastSeq_) return bad(QStringLiteral("\"seq\" %1 is not after %2").arg(e.seq).arg(lastSeq_));
    lastSeq_ = e.seq;
    // Counts decoded data bytes, not the size of the file; the entry that crosses the bound is
    // refused before it is stored.
    held_ += e.bytes.size();
    if (held_ > kMaxFileBytes)
      return bad(QStringLiteral("the traffic goes on beyond %1 bytes, more than a recording holds").arg(kMaxFileBytes));
    entries_->push_back(std::move(e));
    return true;
  }
  bool finish(QString* error) const {
    if (sawHeader_) return true;
    *error = QStringLiteral("empty: no header line");
    return false;
  }
  int number() const { return number_; }

 private:
  FileHeader* header_;
  std::vector<Entry>* entries_;
  int number_ = 0;
  bool sawHeader_ = false;
  qint64 lastSeq_ = 0;
  qint64 held_ = 0;
};

}  // namespace

bool fromFileText(const QByteArray& text, FileHeader* header, std::vector<Entry>* entries, QString* error) {
  LineParser parser(header, entries);
  // Text that ends in a newline splits into one more, empty piece, which take() passes over.
  for (const QByteArray& raw : text.split('\n'))
    if (!parser.take(raw, error)) return false;
  return parser.finish(error);
}

bool writeFile(const QString& path, const FileHeader& header, const std::vector<Entry>& entries, QString* error,
               const common::WriteOptions& how) {
  if (const std::optional<QString> why = common::replaceFileWhole(path, toFileText(header, entries), {}, how)) {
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
  // One line at a time, none longer than the bound: a file that never ends
  // (or one long line) is refused by its line's number, not read into memory.
  LineParser parser(header, entries);
  const auto failed = [&] {
    *error = QStringLiteral("%1: %2").arg(path, *error);
    return false;
  };
  for (;;) {
    // Not atEnd(): a pipe or a device may say so before it has been read.
    const QByteArray line = f.readLine(kMaxLineBytes + 2);
    // A blank line still carries its newline, so an empty result means the end or a read failure,
    // and error() tells which. The failing line has not reached take(), hence number() + 1 in the
    // message.
    if (line.isEmpty()) {
      if (f.error() == QFileDevice::NoError) break;
      *error = QStringLiteral("line %1: %2").arg(parser.number() + 1).arg(f.errorString());
      return failed();
    }
    // Refuses a piece that exceeds the bound with no newline in sight; a short last line without a
    // newline still goes on to take().
    if (!line.endsWith('\n') && line.size() > kMaxLineBytes) {
      *error = QStringLiteral("line %1: longer than %2 bytes").arg(parser.number() + 1).arg(kMaxLineBytes);
      return failed();
    }
    if (!parser.take(line, error)) return failed();
  }
  // Without this, a file that is empty or holds only blank lines would be accepted.
  if (!parser.finish(error)) return failed();
  return true;
}

}  // namespace comms::traffic
