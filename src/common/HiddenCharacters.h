#pragma once
// Characters in a typed or recorded text that a reader does not see but
// that change what is shown: the control characters (C0, DEL, C1) and the
// bidirectional marks, embeddings, overrides and isolates, with which a
// serial "SN<U+202E>4321" prints as "SN1234". Identity texts refuse them
// at entry; what is printed shows any that an older record holds as their
// code.

#include <QString>
#include <QStringList>

namespace common::text {

bool isHiddenControl(char32_t c);

// `s` without its hidden control characters; `removed` (when given) gets
// the code of each ("U+202E").
QString withoutHiddenControls(const QString& s, QStringList* removed = nullptr);

// `s` with each hidden control character, and when `beyondBmp` each
// character beyond U+FFFF, written out as "[U+202E]".
QString withVisibleCodes(const QString& s, bool beyondBmp);

// "U+202E"
QString codeOf(char32_t c);

}  // namespace common::text
