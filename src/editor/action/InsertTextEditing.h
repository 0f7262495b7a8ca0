#pragma once
// Text rules of the insert-text editor: what typing mode can type, and where
// the "{{cursor}}" placeholder goes.
#include <QString>
#include <optional>
#include <utility>

namespace editor {

// The text view that has keyboard focus, as the placeholder button sees it.
class FocusedTextView {
 public:
  virtual ~FocusedTextView() = default;
  virtual QString text() const = 0;
  // The first selected range in UTF-16 units (start, length); none when the
  // view reports no selection at all.
  virtual std::optional<std::pair<int, int>> firstSelectedRange() const = 0;
};

struct InsertTextEditing {
  // Only the characters typing mode can type, in order.
  static QString filteredInsertTextTypingString(const QString& text);
  // The placeholder at the focused view's caret or over its selection when
  // that view holds exactly this text; otherwise appended at the end.
  static QString insertingCursorPlaceholder(const QString& text, const FocusedTextView* focused);
};

}  // namespace editor
