#pragma once
// The program's name as the operator sees it.

#include <QString>

namespace common {

// Title of every message box that gives none of its own, and the name under
// which the operator's choices are kept.
inline const QString kApplicationTitle = QStringLiteral("7K4 Quernvale");

}  // namespace common
