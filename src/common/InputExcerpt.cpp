#include "common/InputExcerpt.h"

#include <QTextBoundaryFinder>

namespace common {

QString inputExcerpt(const QString& text) {
  // Every user-perceived character takes at least one code unit.
  if (text.size() <= kInputExcerptLength) return text;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (qsizetype count = 0; count < kInputExcerptLength; ++count) {
    const qsizetype next = characters.toNextBoundary();
    if (next < 0) return text;  // no more characters than the limit after all
    end = next;
  }
  if (end >= text.size()) return text;
  return text.left(end) + QChar(0x2026);
}

}  // namespace common
