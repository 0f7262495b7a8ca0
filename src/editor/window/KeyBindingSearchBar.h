#pragma once
// The quick-filter bar and its search field. The field takes keyboard focus
// only when the window asks with a new request number or when a mouse button
// goes down in it (never through Tab or when the window opens). Escape first
// clears the text, then hands the focus back to the list and hides the bar;
// a left or right click elsewhere in the window gives up focus and hides the
// bar when the text is empty. Every edit is written back at once.
#include <QLineEdit>
#include <QWidget>
#include <functional>

namespace editor {

class KeyBindingSearchField : public QLineEdit {
 public:
  struct Bindings {
    std::function<void(const QString&)> setText;
    std::function<void(bool)> setVisible;
    // Takes the focus back to the list (Escape in an empty field).
    std::function<void()> returnFocus;
  };

  explicit KeyBindingSearchField(Bindings bindings, QWidget* parent = nullptr);
  ~KeyBindingSearchField() override;

  // Shows `text` unless the field already holds it (the caret stays).
  void applyText(const QString& text);
  // Focuses the field with its text selected, one main-queue turn later,
  // when `requestID` is above 0 and was not applied yet.
  void applyFocusRequest(int requestID);
  int lastAppliedFocusRequestID() const { return m_lastAppliedFocusRequestID; }

  // Escape: clears the text, or on an empty field hands the focus back to the
  // list and hides the bar.
  void handleEscape();
  // A click outside the focused field.
  void handleExternalClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Bindings m_bindings;
  int m_lastAppliedFocusRequestID = 0;
  int m_mouseMonitor = 0;
};

class KeyBindingSearchBar : public QWidget {
 public:
  explicit KeyBindingSearchBar(KeyBindingSearchField::Bindings bindings, QWidget* parent = nullptr);
  KeyBindingSearchField* field() const { return m_field; }

 private:
  KeyBindingSearchField* m_field;
};

}  // namespace editor
