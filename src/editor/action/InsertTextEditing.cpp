/*
 * Both rules are pure string functions: one drops the characters typing mode can't type, the other
 * returns the text with the cursor placeholder put in.
 */
#include "editor/action/InsertTextEditing.h"

#include <QTextBoundaryFinder>

#include "model/Action.h"

namespace editor {

QString InsertTextEditing::filteredInsertTextTypingString(const QString& text) {
  QString kept;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = finder.toNextBoundary();
    // The fallback to the end of the text ensures that start moves on and the loop ends.
    if (end < 0) end = text.size();
    const QString character = text.mid(start, end - start);
    if (!Action::Kind::InsertTextInfo::firstUnsupportedTypingCharacter(character)) kept += character;
    start = end;
  }
  return kept;
}

QString InsertTextEditing::insertingCursorPlaceholder(const QString& text, const FocusedTextView* focused) {
  const QString placeholder = Action::Kind::InsertTextInfo::cursorPlaceholder();
  if (focused && focused->text() == text) {
    if (const auto range = focused->firstSelectedRange()) {
      // Clamping keeps a range past the end usable: with 5 units of text, (3, 9) becomes start 3,
      // length 2.
      const int start = std::clamp(range->first, 0, static_cast<int>(text.size()));
      const int length = std::clamp(range->second, 0, static_cast<int>(text.size()) - start);
      QString result = text;
      result.replace(start, length, placeholder);
      return result;
    }
  }
  return text + placeholder;
}

}  // namespace editor
