#pragma once
// Texts the program shows, written out once for every test that expects them.

#include <QString>

inline const QString kNotResponding7K4 =
    QStringLiteral("Your VKR7K4 is not responding, Please check cabling and Port configurations!");
inline const QString kNotResponding9M2 =
    QStringLiteral("Your VKR9M2 is not responding, Please check cabling and Port configurations!");
inline const QString kBadReading = QStringLiteral("BAD COMMS READING");
