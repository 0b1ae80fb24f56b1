#pragma once
// A session's traffic as a text file, one JSON object a line (UTF-8):
//
//   {"format":"vkr7k4-traffic","version":1,"session":"<uid>","program":"1.2","dropped_bytes":0}
//   {"seq":1,"t_ns":8123000,"wall":"2026-12-31T09:30:00.123Z","port":"7K4","kind":"begin","lines":2}
//   {"seq":2,"t_ns":8126000,"wall":"2026-12-31T09:30:00.126Z","port":"7K4","kind":"out",
//    "hex":"2156452033300d","text":"!VE 30\r"}
//
// The first line is the header. Every other line is one entry of the log
// (link/TrafficLog.h) in order: `port` "7K4" or "9M2"; `kind` "out" (to the
// instrument), "in" (from it), "begin" (`lines` awaited), "end" (`lines`
// complete) or "timeout" (line `lines` + 1 did not complete); `t_ns` the
// program's monotonic clock, `wall` UTC. Bytes are in `hex`; `text` repeats
// them as Latin-1 for reading and is ignored when read back. Unknown keys are
// ignored, so that later versions may add some.

#include "common/WholeFile.h"
#include <QString>
#include <vector>

#include "link/TrafficLog.h"

namespace comms::traffic {

struct FileHeader {
  QString session;          // the session's uid
  QString program;          // the version of the program that recorded it
  qint64 droppedBytes = 0;  // bytes the log's bound let go before they were kept
};

inline constexpr int kFileVersion = 1;
// A line longer than this is refused (an entry of a recording is a few
// hundred bytes), and so is a file whose traffic goes on beyond what a
// recording keeps many times over.
inline constexpr int kMaxLineBytes = 1 << 20;
inline constexpr qint64 kMaxFileBytes = qint64(64) << 20;

QByteArray toFileText(const FileHeader& header, const std::vector<Entry>& entries);
// False with the reason (naming the line) when the text is not such a file.
bool fromFileText(const QByteArray& text, FileHeader* header, std::vector<Entry>* entries, QString* error);

bool writeFile(const QString& path, const FileHeader& header, const std::vector<Entry>& entries, QString* error,
               const common::WriteOptions& how = {});
// Reads the file a line at a time (a pipe or a device too), never the whole
// of it at once.
bool readFile(const QString& path, FileHeader* header, std::vector<Entry>* entries, QString* error);

}  // namespace comms::traffic
