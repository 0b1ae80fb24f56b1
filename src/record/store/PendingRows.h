#pragma once
// Rows on their way into the record's database: each is put in a file of
// its own beside the database at once, where the kernel keeps it when the
// process is killed, and committed to the database a moment later,
// in the wait for the next reply. A program that was killed in between
// leaves the file; the next open of the store replays what it holds.
//
// One file a store connection, named "<database>.pending-<random>", locked
// (flock) while its owner lives: a second program on the same record never
// replays a file that is still being written. The file starts with a header
// (magic, the schema version its rows were written for, a generation); each
// row is its length, a CRC-32, the generation and the row, so that a torn or
// damaged tail is recognised and nothing after it is guessed. Emptying the
// file counts the generation up and writes the next rows over the old ones,
// in blocks allocated and mapped once: a row is copied into pages of the
// file, which the kernel keeps when the process dies.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariantList>
#include <functional>

namespace record::store {

class PendingRows {
 public:
  struct Row {
    QString what;  // for messages
    QString sql;   // the statement, its values bound, never in its text
    QVariantList values;
  };

  PendingRows();
  ~PendingRows();
  PendingRows(const PendingRows&) = delete;
  PendingRows& operator=(const PendingRows&) = delete;

  // False where files cannot be locked and appended to as this needs; the
  // store then commits each row at once.
  static bool available();

  // Makes the file for the database at `database`; false with `error`.
  bool create(const QString& database, int schemaVersion, QString* error);
  bool isOpen() const { return fd_ >= 0; }
  QString path() const { return path_; }
  // Puts the row in the file; false with `error` (the row is then not kept).
  bool append(const Row& row, QString* error);
  // Forgets the rows appended so far: they are in the database.
  bool clear(QString* error);
  // Closes and deletes the file.
  void remove();
  // Closes the file and leaves it, its rows not yet in the database, for
  // the next open of the store to replay.
  void release();

  // Replays the files that programs now gone left beside `database`:
  // `exec` is given each of their rows in order, within `transaction`
  // (called with true to begin, false to commit; false from it abandons the
  // file). A file is deleted once its rows were committed. Files written
  // for another schema version are left as they are. Returns the rows
  // given to `exec`.
  static int replayOrphans(const QString& database, int schemaVersion, const std::function<bool(const Row&)>& exec,
                           const std::function<bool(bool begin)>& transaction);

 private:
  int fd_ = -1;
  QString path_;
  char* map_ = nullptr;  // the file's first blocks, shared
  qint64 end_ = 0;       // where the next row goes
  quint32 generation_ = 1;
  // One record's bytes, made in the same buffer and stream each time: a row
  // is kept in the gap before the next command.
  QByteArray record_;
  QBuffer recordBuffer_{&record_};
  QDataStream recordStream_;
};

}  // namespace record::store
