#pragma once
// Writing a file that someone else will read (an export, a certificate): it
// is replaced whole or not at all. The bytes go into a temporary file in the
// target's folder; every write and the close are checked, the data is
// brought to the disk, and only then is the temporary renamed over the
// target. On any failure the temporary is removed and the target is as it
// was. A target that exists and is not a regular file (a device, a folder,
// a pipe) is refused; a symbolic link is followed to the file it names.
//
// The path is resolved as the system resolves it, not as text: its folder
// must exist ("out/nosuch/../x.csv" is refused), and ".." after a symbolic
// link leads out of the folder the link names. A new file is the owner's
// alone (0600, or 0640 for a group given), whatever the umask; an existing
// one keeps its permissions, and one that is read-only is refused unless
// replacing it was asked for.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace common {

// What runs once the new bytes are on the disk, just before they take the
// target's place: an error it returns stops the replacement (the target
// stays as it was) and becomes the result.
using BeforeReplace = std::function<std::optional<QString>()>;

struct WriteOptions {
  bool replaceReadOnly = false;  // the one who asked for the file said to replace it
  QString group;                 // a new file may be read by this group ("": by no one else)
};

// Replaces `path` with `bytes`. nullopt when done; else why not, for the
// operator ("No space left on device"), or what `beforeReplace` returned.
std::optional<QString> replaceFileWhole(const QString& path, const QByteArray& bytes,
                                        const BeforeReplace& beforeReplace = {}, const WriteOptions& options = {});

// The file `path` names, its folder resolved through the file system; or
// why it names none (a folder that does not exist, a name that is a folder).
std::optional<QString> resolveOutputPath(const QString& path, QString* resolved);

}  // namespace common
