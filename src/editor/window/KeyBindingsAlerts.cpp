/*
 * Builds alerts as plain values, with their wording, style and button keys, and leaves showing
 * them and acting on the answer to the caller.
 */
#include "editor/window/KeyBindingsAlerts.h"

#include "editor/EditorText.h"

namespace editor {

namespace {
// Both discard questions are built here so that their buttons keep the same order and keys:
// discarding comes first and answers to Return, staying answers to Escape.
KeyBindingsAlert discardQuestion(const QString& message, const QString& informative) {
  return KeyBindingsAlert{KeyBindingsAlert::Style::warning,
                          message,
                          informative,
                          {{localized("Discard Changes"), KeyBindingsAlert::KeyEquivalent::returnKey},
                           {localized("Stay"), KeyBindingsAlert::KeyEquivalent::escape}}};
}
}  // namespace

KeyBindingsAlert KeyBindingsAlert::error(const QString& title, const QString& message) {
  return KeyBindingsAlert{Style::critical, title, message, {{localized("OK"), KeyEquivalent::returnKey}}};
}

KeyBindingsAlert KeyBindingsAlert::readOnlyKeyBindings() {
  return error(localized("Key Bindings Are Read-Only"), localized("The debug key bindings config file is not writable."));
}

KeyBindingsAlert KeyBindingsAlert::discardInvalidActionDraft(const QString& validationMessage) {
  // The validation message is filled in after localization, so the text being looked up stays the
  // same whatever the message says.
  return discardQuestion(
      localized("Discard invalid action changes?"),
      localized("%1\n\nThe last valid action is already saved. Discard the invalid draft and change selection?")
          .arg(validationMessage));
}

KeyBindingsAlert KeyBindingsAlert::discardUnsavedShortcutDraft() {
  return discardQuestion(localized("Discard shortcut changes?"),
                         localized("The recorded shortcut has not been saved. Discard it and change selection?"));
}

}  // namespace editor
