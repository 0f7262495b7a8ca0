/*
 * Supplies the panel's wording for a new or a duplicated binding. The text functions choose
 * between two English strings through one helper, which localizes the chosen one at the time of
 * the call, so no text is cached here.
 */
#include "editor/inspector/InspectorDraftMode.h"

#include "editor/EditorText.h"

namespace editor {

namespace {
// Modes other than newBinding get the second text, so an added mode would read as a duplicate.
QString pick(InspectorDraftMode mode, const char* newText, const char* duplicateText) {
  return localized(mode == InspectorDraftMode::newBinding ? newText : duplicateText);
}
}  // namespace

QString title(InspectorDraftMode mode) { return pick(mode, "Add Key Binding", "Duplicate Key Binding"); }

QString undoActionName(InspectorDraftMode mode) { return title(mode); }

QString subtitle(InspectorDraftMode mode) {
  return pick(mode, "Choose a shortcut and what it should do.",
              "Adjust the copied key binding, then save it as a new shortcut.");
}

QString discardAccessibilityLabel(InspectorDraftMode mode) {
  return pick(mode, "Discard new key binding", "Discard duplicated key binding");
}

QString discardAlertTitle(InspectorDraftMode mode) {
  return pick(mode, "Discard new key binding?", "Discard duplicated key binding?");
}

QString discardAlertMessage(InspectorDraftMode mode) {
  return pick(mode, "The new key binding has unsaved changes.", "The duplicated key binding has unsaved changes.");
}

}  // namespace editor
