#pragma once
// The modal alerts of the key-bindings window, as values: the window asks a
// presenter to run one and gets back the index of the chosen button. The
// widget layer shows them as message boxes; tests answer them from a script.
#include <QString>
#include <vector>

namespace editor {

struct KeyBindingsAlert {
  enum class Style { informational, warning, critical };
  enum class KeyEquivalent { none, returnKey, escape };
  struct Button {
    QString title;
    KeyEquivalent keyEquivalent = KeyEquivalent::none;
    bool operator==(const Button&) const = default;
  };

  Style style = Style::warning;
  QString messageText;
  QString informativeText;
  std::vector<Button> buttons;

  bool operator==(const KeyBindingsAlert&) const = default;

  // Critical, one "OK" button.
  static KeyBindingsAlert error(const QString& title, const QString& message);
  // "Key Bindings Are Read-Only".
  static KeyBindingsAlert readOnlyKeyBindings();
  // "Discard invalid action changes?" with the draft's validation message.
  static KeyBindingsAlert discardInvalidActionDraft(const QString& validationMessage);
  // "Discard shortcut changes?".
  static KeyBindingsAlert discardUnsavedShortcutDraft();
};

class KeyBindingsAlertPresenter {
 public:
  virtual ~KeyBindingsAlertPresenter() = default;
  // Runs the alert modally on the main thread; the index of the chosen button.
  virtual int runModal(const KeyBindingsAlert& alert) = 0;
  // The same with a check box titled `checkboxTitle` under the text;
  // `checked` tells whether it was on when the alert closed.
  virtual int runModalWithCheckbox(const KeyBindingsAlert& alert, const QString& checkboxTitle, bool& checked) {
    (void)checkboxTitle;
    checked = false;
    return runModal(alert);
  }
};

}  // namespace editor
