#pragma once
// Symlinks such as <dir>/COM1 -> /dev/pts/7, the stable names the host is
// given: a pty that is unplugged and plugged again gets a new device, and
// the link follows it.

#include <QString>

namespace sim {

// Points link at target, replacing an old symlink atomically. Refuses to
// replace anything that is not a symlink.
bool pointLink(const QString& link, const QString& target, QString* error = nullptr);

// Removes link if it is a symlink; anything else is left alone.
void removeLink(const QString& link);

}  // namespace sim
