#include "record/store/PendingRows.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace record::store {

namespace {

constexpr char kMagic[8] = {'V', 'K', 'R', 'P', 'E', 'N', 'D', '1'};
constexpr qsizetype kHeaderSize = 16;       // magic, schema version, generation
constexpr qsizetype kRowHeaderSize = 12;    // size, CRC-32 of what follows, generation
constexpr quint32 kMostRowBytes = 16 * 1024 * 1024;
// Made this large at once and mapped: a row written within it is a copy
// into the page cache, no call of the system, no block of the file system
// changed. The pages are the file's: a killed process leaves them to the
// kernel, which writes them out.
constexpr qsizetype kMapped = 256 * 1024;
constexpr qsizetype kTouched = 32 * 1024;  // made ready at once

const std::array<quint32, 256>& crcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

quint32 crc32(const char* data, qsizetype size) {
  const auto& t = crcTable();
  quint32 c = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < size; ++i) c = t[(c ^ uchar(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

QByteArray header(int schemaVersion) {
  QByteArray h(kMagic, sizeof kMagic);
  const quint32 v = qToLittleEndian(quint32(schemaVersion));
  h.append(reinterpret_cast<const char*>(&v), sizeof v);
  return h;
}

QByteArray generationBytes(quint32 generation) {
  QByteArray g(4, '\0');
  qToLittleEndian(generation, g.data());
  return g;
}

QString prefixOf(const QString& database) { return QFileInfo(database).fileName() + QStringLiteral(".pending-"); }
// The name a file has while it is made, before it is locked and ready.
QString makingPrefixOf(const QString& database) {
  return QFileInfo(database).fileName() + QStringLiteral(".making-");
}

#ifdef Q_OS_UNIX
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool writeAll(int fd, const char* data, qsizetype size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size_t(size), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
    at += n;
  }
  return true;
}

// Only what the store itself writes: one INSERT or UPDATE, its values bound.
bool plausibleStatement(const QString& sql) {
  return (sql.startsWith(QLatin1String("INSERT INTO ")) || sql.startsWith(QLatin1String("UPDATE "))) &&
         !sql.contains(u';');
}

// The rows of a file's contents, up to the first that is torn or damaged or
// of an earlier generation (written before the file was last emptied).
std::vector<PendingRows::Row> rowsOf(const QByteArray& bytes) {
  std::vector<PendingRows::Row> rows;
  const quint32 generation = qFromLittleEndian<quint32>(bytes.constData() + 12);
  qsizetype at = kHeaderSize;
  while (bytes.size() - at >= kRowHeaderSize) {
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at);
    const quint32 crc = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    if (size > kMostRowBytes || bytes.size() - at - kRowHeaderSize < qsizetype(size)) break;
    if (crc32(bytes.constData() + at + 8, size + 4) != crc) break;
    if (qFromLittleEndian<quint32>(bytes.constData() + at + 8) != generation) break;
    const char* payload = bytes.constData() + at + kRowHeaderSize;
    QDataStream in(QByteArray::fromRawData(payload, size));
    in.setVersion(QDataStream::Qt_6_0);
    PendingRows::Row row;
    in >> row.what >> row.sql >> row.values;
    if (in.status() != QDataStream::Ok || !plausibleStatement(row.sql)) break;
    rows.push_back(std::move(row));
    at += kRowHeaderSize + size;
  }
  return rows;
}
#endif

}  // namespace

PendingRows::~PendingRows() {
#ifdef Q_OS_UNIX
  if (map_) ::munmap(map_, size_t(kMapped));
  if (fd_ >= 0) ::close(fd_);
#endif
}

bool PendingRows::available() {
#ifdef Q_OS_UNIX
  return true;
#else
  return false;
#endif
}

bool PendingRows::create(const QString& database, int schemaVersion, QString* error) {
  remove();
#ifdef Q_OS_UNIX
  const QFileInfo db(database);
  const QString id = QUuid::createUuid().toString(QUuid::Id128);
  path_ = db.absoluteDir().filePath(prefixOf(database) + id);
  // Made and locked under a name no other program replays, then given its
  // own: it is never seen unlocked while its owner lives.
  const QByteArray making = QFile::encodeName(db.absoluteDir().filePath(makingPrefixOf(database) + id));
  const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = QStringLiteral("cannot make %1: %2").arg(path_, errnoText());
    return false;
  }
  generation_ = 1;
  const QByteArray h = header(schemaVersion) + generationBytes(generation_);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, h.constData(), h.size(), 0) ||
      ::rename(making.constData(), QFile::encodeName(path_).constData()) != 0) {
    *error = QStringLiteral("cannot prepare %1: %2").arg(path_, errnoText());
    ::close(fd);
    ::unlink(making.constData());
    return false;
  }
  // Where the space cannot be had or mapped, each row is written to the
  // file instead.
  if (::posix_fallocate(fd, 0, kMapped) == 0) {
    void* map = ::mmap(nullptr, size_t(kMapped), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) map_ = static_cast<char*>(map);
  }
  // The first write to each page of a mapping faults into the file system;
  // the pages the rows between two commits use are written once here, so
  // that keeping the first reading is a copy like the others.
  if (map_) {
    const long page = std::max(4096L, ::sysconf(_SC_PAGESIZE));
    for (qsizetype at = 0; at < kTouched; at += page) {
      volatile char* p = map_ + at;
      *p = *p;
    }
  }
  fd_ = fd;
  end_ = kHeaderSize;
  return true;
#else
  Q_UNUSED(database);
  Q_UNUSED(schemaVersion);
  *error = QStringLiteral("no file of pending rows on this platform");
  return false;
#endif
}

PendingRows::PendingRows() {
  recordBuffer_.open(QIODevice::WriteOnly);
  recordStream_.setDevice(&recordBuffer_);
  recordStream_.setVersion(QDataStream::Qt_6_0);
}

bool PendingRows::append(const Row& row, QString* error) {
#ifdef Q_OS_UNIX
  if (fd_ < 0) {
    *error = QStringLiteral("no file of pending rows");
    return false;
  }
  QByteArray& record = record_;
  record.resize(kRowHeaderSize);
  recordBuffer_.seek(kRowHeaderSize);
  recordStream_.resetStatus();
  recordStream_ << row.what << row.sql << row.values;
  const quint32 size = quint32(record.size() - kRowHeaderSize);
  qToLittleEndian(size, record.data());
  qToLittleEndian(generation_, record.data() + 8);
  qToLittleEndian(crc32(record.constData() + 8, size + 4), record.data() + 4);
  if (map_ && end_ + record.size() <= kMapped) {
    std::memcpy(map_ + end_, record.constData(), size_t(record.size()));
    end_ += record.size();
    return true;
  }
  if (writeAll(fd_, record.constData(), record.size(), end_)) {
    end_ += record.size();
    return true;
  }
  *error = QStringLiteral("cannot write to %1: %2").arg(path_, errnoText());
  return false;
#else
  Q_UNUSED(row);
  *error = QStringLiteral("no file of pending rows on this platform");
  return false;
#endif
}

bool PendingRows::clear(QString* error) {
#ifdef Q_OS_UNIX
  if (fd_ < 0 || end_ == kHeaderSize) return true;
  // A new generation: the rows after the header no longer count, and the
  // next ones are written over them.
  const QByteArray g = generationBytes(generation_ + 1);
  if (map_) {
    std::memcpy(map_ + 12, g.constData(), 4);
    ++generation_;
    end_ = kHeaderSize;
    return true;
  }
  if (writeAll(fd_, g.constData(), g.size(), 12)) {
    ++generation_;
    end_ = kHeaderSize;
    return true;
  }
  *error = QStringLiteral("cannot empty %1: %2").arg(path_, errnoText());
#else
  Q_UNUSED(error);
#endif
  return false;
}

void PendingRows::remove() {
#ifdef Q_OS_UNIX
  if (fd_ < 0) return;
  ::unlink(QFile::encodeName(path_).constData());
#endif
  release();
}

void PendingRows::release() {
#ifdef Q_OS_UNIX
  if (fd_ < 0) return;
  if (map_) ::munmap(map_, size_t(kMapped));
  map_ = nullptr;
  ::close(fd_);
  fd_ = -1;
#endif
}

int PendingRows::replayOrphans(const QString& database, int schemaVersion,
                               const std::function<bool(const Row&)>& exec,
                               const std::function<bool(bool begin)>& transaction) {
  int replayed = 0;
#ifdef Q_OS_UNIX
  const QDir dir = QFileInfo(database).absoluteDir();
  // Files a program was killed while making: they never held a row. Their
  // maker locks one before it writes the header, so an unlocked one with a
  // header is left behind; an empty one may be a maker's between its open
  // and its lock, and goes once it is a minute old.
  const QDateTime aMinuteAgo = QDateTime::currentDateTimeUtc().addSecs(-60);
  for (const QFileInfo& file : dir.entryInfoList({makingPrefixOf(database) + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
        (st.st_size > 0 || file.lastModified().toUTC() < aMinuteAgo))
      ::unlink(name.constData());
    ::close(fd);
  }
  const QFileInfoList files =
      dir.entryInfoList({prefixOf(database) + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
  for (const QFileInfo& file : files) {
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Held by a program that is still running: its rows are its own.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    QFile f;
    QByteArray bytes;
    if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) bytes = f.readAll();
    f.close();
    bool done = false;
    if (bytes.size() >= kHeaderSize && bytes.startsWith(QByteArray(kMagic, sizeof kMagic))) {
      if (bytes.left(12) == header(schemaVersion)) {
        const std::vector<Row> rows = rowsOf(bytes);
        if (rows.empty()) {
          done = true;
        } else if (transaction(true)) {
          for (const Row& row : rows) exec(row);
          replayed += int(rows.size());
          done = transaction(false);
        }
      }
    } else if (bytes.size() < kHeaderSize) {
      done = true;  // killed while making it: nothing in it
    }
    if (done) ::unlink(name.constData());
    ::close(fd);
  }
#else
  Q_UNUSED(database);
  Q_UNUSED(schemaVersion);
  Q_UNUSED(exec);
  Q_UNUSED(transaction);
#endif
  return replayed;
}

}  // namespace record::store
