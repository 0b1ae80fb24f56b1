#pragma once
// What the installation is: where the program runs from, the package's list
// of its files, and the build's identity, for the installation checks and
// the report's heading.

#include <QString>
#include <optional>

namespace qualify {

// The package's list of its files beside an installed program: its path,
// or nullopt when the program does not run from an installation (a build
// tree).
std::optional<QString> packageFileList(const QString& program);
// The file's SHA-256 as hex, or "" when it cannot be read.
QString sha256Of(const QString& path);
// The build: the compiler, the build type and the Qt it was built with.
QString buildDescription();
// vkr-sim beside the program: installed in the same folder, or in the build
// tree's sim/ folder; "" when there is none.
QString simulatorBeside(const QString& program);

}  // namespace qualify
