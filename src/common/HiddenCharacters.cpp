/*
 * Finds control and bidirectional characters in a text and either drops them or spells them out as
 * codes, by whole code points.
 */
#include "common/HiddenCharacters.h"

#include <QChar>

namespace common::text {

bool isHiddenControl(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case 0x061c:  // Arabic letter mark
    case 0x200e:  // left-to-right mark
    case 0x200f:  // right-to-left mark
      return true;
    default:
      break;
  }
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);  // embeddings, overrides, isolates
}

// Pads to four hex digits, more when needed: 0x7 gives "U+0007", 0x1f600 gives "U+1F600".
QString codeOf(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); }

QString withoutHiddenControls(const QString& s, QStringList* removed) {
  QString out;
  out.reserve(s.size());
  for (const char32_t c : s.toUcs4()) {
    if (isHiddenControl(c)) {
      // Adds to the caller's list without clearing it, one entry per occurrence, so repeats stay.
      if (removed) *removed << codeOf(c);
      continue;
    }
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

QString withVisibleCodes(const QString& s, bool beyondBmp) {
  bool any = false;
  // A surrogate only forces the code point pass below, which decides by `beyondBmp` whether its
  // character is written out.
  for (const QChar c : s) any = any || c.isSurrogate() || isHiddenControl(c.unicode());
  if (!any) return s;
  QString out;
  for (const char32_t c : s.toUcs4()) {
    if (isHiddenControl(c) || (beyondBmp && c > 0xffff))
      out += QLatin1Char('[') + codeOf(c) + QLatin1Char(']');
    else
      out += QString::fromUcs4(&c, 1);
  }
  return out;
}

}  // namespace common::text
