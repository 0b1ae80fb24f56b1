#pragma once
// A PDF's text as pdftotext reads it back: one line of words, however the
// page broke them, the font's ligatures ("ﬁ") undone by the compatibility
// forms. With layout, the words in the page's columns, so a table's cells
// keep their row (a cell's wrapped lines interleave with its neighbours').

#include <QString>

QString pdfText(const QString& path, bool layout = false);
