#pragma once
// Where the window's save dialogs start: the user's documents folder (the
// one the desktop's user-dirs.dirs names, ~/Documents without it). A file
// dialog offered a folder that does not exist opens in the current folder
// instead, so the folder is made when it is missing, as the desktop's own
// tools would make it.

#include <QString>

namespace window {

// The documents folder, made when missing.
QString documentsFolder();

// The path of `fileName` in the documents folder.
QString inDocumentsFolder(const QString& fileName);

// A file name made of text the operator typed (a serial number): nothing
// in it may lead out of the folder, nor hide the file; "" becomes `empty`.
QString safeFileStem(const QString& typed, const QString& empty);

}  // namespace window
