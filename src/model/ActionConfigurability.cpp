/*
 * Maps action kinds to the kinds the editor can edit, and gives those editor kinds their names,
 * list and hash. One table drives the naming side: a row is found by using the enum value as an
 * index, and the list of cases is the table read from top to bottom. The mapping from action kinds
 * is a separate switch that answers with an editor kind or with read-only. A new editor kind
 * therefore needs an enum value, a table row at the same position and a case in the switch.
 */
#include "model/ActionConfigurability.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include "model/Assertion.h"
#include "model/ModelTranslation.h"

namespace {

using CK = ActionConfigurability::ConfigurationKind;
using K = Action::Kind;

// `rawValue` is the fixed identifier and is not translated. `name` is the English source text,
// only marked for translation in the table; the lookup happens when name() is called.
struct KindInfo {
  CK kind;
  const char* rawValue;
  const char* name;
};

// Rows must stand in the order of ConfigurationKind, because info() does not search:
// CK::menuCommand has the value 8 and so reads the ninth row. A row out of place would give two
// kinds each other's names without any error.
const KindInfo kKinds[] = {
    {CK::notification, "notification", QT_TRANSLATE_NOOP("model", "Notification")},
    {CK::openURL, "openURL", QT_TRANSLATE_NOOP("model", "Open URL")},
    {CK::openApp, "openApp", QT_TRANSLATE_NOOP("model", "Open App")},
    {CK::openFinder, "openFinder", QT_TRANSLATE_NOOP("model", "Open File Manager")},
    {CK::openFile, "openFile", QT_TRANSLATE_NOOP("model", "Open File")},
    {CK::openFolder, "openFolder", QT_TRANSLATE_NOOP("model", "Open Folder")},
    {CK::runAppleScript, "runAppleScript", QT_TRANSLATE_NOOP("model", "Run AppleScript")},
    {CK::toggleConfigurationWindow, "toggleConfigurationWindow",
     QT_TRANSLATE_NOOP("model", "Toggle Key Bindings Window")},
    {CK::menuCommand, "menuCommand", QT_TRANSLATE_NOOP("model", "Run Menu Command")},
    {CK::switchWindow, "switchWindow", QT_TRANSLATE_NOOP("model", "Switch To Recent Window")},
    {CK::executeFile, "executeFile", QT_TRANSLATE_NOOP("model", "Execute File")},
    {CK::runShellCommand, "runShellCommand", QT_TRANSLATE_NOOP("model", "Run Shell Command")},
    {CK::sleep, "sleep", QT_TRANSLATE_NOOP("model", "Sleep")},
    {CK::simulateKeystroke, "simulateKeystroke", QT_TRANSLATE_NOOP("model", "Simulate Keystroke")},
    {CK::switchInputMethod, "switchInputMethod", QT_TRANSLATE_NOOP("model", "Switch Input Method")},
    {CK::insertText, "insertText", QT_TRANSLATE_NOOP("model", "Insert Text")},
    {CK::moveResizeWindow, "moveResizeWindow", QT_TRANSLATE_NOOP("model", "Move/Resize Window")},
    {CK::toggleInputActivityLogWindow, "toggleInputActivityLogWindow",
     QT_TRANSLATE_NOOP("model", "Toggle Input Activity Log")},
    {CK::getFrontmostApp, "getFrontmostApp", QT_TRANSLATE_NOOP("model", "Get Frontmost App")},
    {CK::getLeaderKey, "getLeaderKey", QT_TRANSLATE_NOOP("model", "Get Leader Key")},
};

// There is no bounds check, so the value must be a declared enumerator that has a row.
const KindInfo& info(CK kind) { return kKinds[static_cast<size_t>(kind)]; }

}  // namespace

QString ActionConfigurability::name(ConfigurationKind kind) {
  return ModelTranslation::tr(info(kind).name);
}

QString rawValue(ActionConfigurability::ConfigurationKind kind) { return QString::fromLatin1(info(kind).rawValue); }

template <>
const std::vector<ActionConfigurability::ConfigurationKind>& allCases<ActionConfigurability::ConfigurationKind>() {
  // Built on the first call and kept for the rest of the program, so callers may hold on to the
  // reference.
  static const std::vector<CK> cases = [] {
    std::vector<CK> out;
    for (const auto& entry : kKinds) out.push_back(entry.kind);
    return out;
  }();
  return cases;
}

// Hashes the identifier text rather than the enum value, so reordering the enum does not change
// how a kind hashes for a given seed.
size_t qHash(ActionConfigurability::ConfigurationKind kind, size_t seed) { return qHash(rawValue(kind), seed); }

ActionConfigurability configurability(const Action::Kind& kind) {
  auto editable = [](CK k) { return ActionConfigurability::configurable(k); };
  // Each action kind is listed and there is no default, which lets the compiler warn when a new
  // one is not handled.
  switch (kind.kindCase()) {
    case K::Case::notification:
    case K::Case::notificationWithClick: return editable(CK::notification);
    case K::Case::openURL: return editable(CK::openURL);
    case K::Case::openApp: return editable(CK::openApp);
    case K::Case::openFinder: return editable(CK::openFinder);
    case K::Case::openFile: return editable(CK::openFile);
    case K::Case::openFolder: return editable(CK::openFolder);
    case K::Case::runAppleScript: return editable(CK::runAppleScript);
    case K::Case::toggleConfigurationWindow: return editable(CK::toggleConfigurationWindow);
    // Kind::fromJSON rewrites Menu to MenuCommand, so only a kind built directly in code can
    // arrive here.
    case K::Case::menu:
      reportSoftAssertion(QStringLiteral("unexpected, supposed to be converted to menuCommand"),
                          QStringLiteral(__FILE__), __LINE__);
      return ActionConfigurability::readOnly();
    case K::Case::menuCommand: return editable(CK::menuCommand);
    case K::Case::switchWindow: return editable(CK::switchWindow);
    case K::Case::executeFile: return editable(CK::executeFile);
    case K::Case::runShellCommand: return editable(CK::runShellCommand);
    case K::Case::sleep: return editable(CK::sleep);
    case K::Case::simulateKeystroke: return editable(CK::simulateKeystroke);
    case K::Case::switchInputMethod: return editable(CK::switchInputMethod);
    // There is no editor kind for this action or for the group below that starts with
    // continueFromInterruption, so they can be kept and run through configuration but not edited.
    case K::Case::focusBrowserTab: return ActionConfigurability::readOnly();
    case K::Case::moveResizeWindow: return editable(CK::moveResizeWindow);
    case K::Case::continueFromInterruption:
    case K::Case::stopKeySequenceAfterDelay:
    case K::Case::reWaitTriggerKeys:
    case K::Case::internalMethod: return ActionConfigurability::readOnly();
    case K::Case::getFrontmostApp: return editable(CK::getFrontmostApp);
    case K::Case::getLeaderKey: return editable(CK::getLeaderKey);
    case K::Case::insertText: return editable(CK::insertText);
    case K::Case::toggleInputActivityLogWindow: return editable(CK::toggleInputActivityLogWindow);
  }
  // Reached when the value matches no case, such as a variant left without a value by an exception
  // during assignment.
  return ActionConfigurability::readOnly();
}
