/*
 * Picks the parameter editor for a kind of action by handing over to the factory of its family;
 * the path and picker factories also get the kind, since each serves several.
 */
#include "editor/action/ActionParameterEditor.h"

namespace editor {

using CK = ActionConfigurability::ConfigurationKind;

ActionParameterEditor* makeActionParameterEditor(CK kind, const ParameterEditorContext& context) {
  switch (kind) {
    case CK::notification: return makeNotificationEditor(context);
    case CK::openURL: return makeOpenURLEditor(context);
    case CK::openApp:
    case CK::openFile:
    case CK::openFolder:
    case CK::runAppleScript:
    case CK::executeFile: return makePathKindEditor(kind, context);
    case CK::menuCommand: return makeMenuCommandEditor(context);
    case CK::runShellCommand: return makeShellCommandEditor(context);
    case CK::switchInputMethod: return makeInputMethodEditor(context);
    case CK::insertText: return makeInsertTextEditor(context);
    case CK::simulateKeystroke:
    case CK::moveResizeWindow:
    case CK::getFrontmostApp:
    case CK::getLeaderKey: return makePickerKindEditor(kind, context);
    // These kinds have no parameters to edit, so the caller gets null and has to test for it.
    case CK::openFinder:
    case CK::toggleConfigurationWindow:
    case CK::switchWindow:
    case CK::sleep:
    case CK::toggleInputActivityLogWindow: return nullptr;
  }
  // Reached by a value outside the enumerators above, such as an integer cast to the enum.
  return nullptr;
}

}  // namespace editor
