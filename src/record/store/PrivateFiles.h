#pragma once
// The calibration record is its owner's alone: it holds the technicians'
// names, the account and the computer. Its folder is 0700, the record and
// every file beside it 0600, whatever the umask.

#include <QString>
#include <QStringList>

namespace record::store {

// Makes the record's folder and files private: a record not there yet is
// made empty with mode 0600 (SQLite gives its log files the record's mode),
// and the folder, the record and the files beside it (its logs, rows on
// their way in, the running sessions' locks) lose what others could read
// or write. Returns those that others could reach and no longer can.
QStringList KeepPrivate(const QString& record);

// 0600 for a file, 0700 for a folder.
void MakePrivate(const QString& path);

}  // namespace record::store
