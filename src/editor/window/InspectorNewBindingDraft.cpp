/*
 * Builds the row a new key binding starts from, letting launch arguments preset its trigger key
 * and action kind for interface tests. inspectorNewBindingDraft asks one helper for the keys and
 * another for the kind; both check for the testing flag before they read their own argument. An
 * argument that is missing or unusable falls back to the ordinary start, so it never stops a row
 * from being made.
 */
#include "editor/window/InspectorNewBindingDraft.h"

#include <QRegularExpression>
#include <limits>

#include "model/EnumCases.h"

namespace editor {

namespace {

Action defaultAction() { return Action(Action::Kind::OpenApp{}); }

// Base 10, an optional sign, digits only, within a signed 64-bit integer.
std::optional<qint64> parseInteger(const QString& text) {
  // The anchors tie the match to the whole text, so " 12" and "12\n" are refused, although
  // toLongLong alone would skip the surrounding whitespace.
  static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
  if (!pattern.match(text).hasMatch()) return std::nullopt;
  // Only a plus sign is dropped: "+12" is converted as "12", while "-12" keeps its sign.
  const QString digits = text.startsWith(u'+') ? text.mid(1) : text;
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok, 10);
  // The pattern sets no limit on length, so a number too large for 64 bits is caught only here.
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

std::optional<QString> debugArgumentValue(const QString& name, const QStringList& arguments) {
  const qsizetype index = arguments.indexOf(name);
  // With a single argument that equals `name`, index is 0 and 0 + 1 >= 1, so there is no value to
  // return. A following argument is returned as it stands, even if it is itself an option.
  if (index < 0 || index + 1 >= arguments.size()) return std::nullopt;
  return arguments.at(index + 1);
}

// With the testing flag, "40" gives {40}. "4294967296" parses as a 64-bit number but lies above
// the int range, so it gives defaultValue instead of being cut down to another key code.
std::vector<int> debugInitialKeys(const std::vector<int>& defaultValue, const QStringList& arguments) {
  if (!arguments.contains(DebugArguments::uiTesting)) return defaultValue;
  const std::optional<QString> value = debugArgumentValue(DebugArguments::sheetTriggerKey, arguments);
  if (!value || value->isEmpty()) return defaultValue;
  const std::optional<qint64> keyCode = parseInteger(*value);
  // Key codes are ints; a value outside that range names no key at all.
  if (!keyCode || *keyCode < std::numeric_limits<int>::min() || *keyCode > std::numeric_limits<int>::max()) {
    return defaultValue;
  }
  return {static_cast<int>(*keyCode)};
}

// Nothing here means no override, and inspectorNewBindingDraft then uses defaultAction().
std::optional<ActionConfigurability::ConfigurationKind> debugInitialActionKind(const QStringList& arguments) {
  if (!arguments.contains(DebugArguments::uiTesting)) return std::nullopt;
  const std::optional<QString> value = debugArgumentValue(DebugArguments::sheetActionKind, arguments);
  if (!value) return std::nullopt;
  return fromRawValue<ActionConfigurability::ConfigurationKind>(*value);
}

Action debugInitialAction(ActionConfigurability::ConfigurationKind kind) {
  using K = ActionConfigurability::ConfigurationKind;
  using A = Action::Kind;
  // The switch has no default label, which lets the compiler warn when a new kind lacks a case.
  // The return after it covers a value outside the enumeration.
  switch (kind) {
    case K::notification: return Action(A::Notification{});
    case K::openURL: return Action(A::OpenURL{});
    case K::openApp: return defaultAction();
    case K::openFinder: return Action(A::OpenFinder{});
    case K::openFile: return Action(A::OpenFile{});
    case K::openFolder: return Action(A::OpenFolder{});
    case K::runAppleScript: return Action(A::RunAppleScript{});
    case K::toggleConfigurationWindow: return Action(A::ToggleConfigurationWindow{});
    case K::menuCommand: return Action(A::MenuCommand{});
    case K::switchWindow: return Action(A::SwitchWindow{});
    case K::executeFile: return Action(A::ExecuteFile{});
    case K::runShellCommand: return Action(A::RunShellCommand{});
    case K::sleep: return Action(A::Sleep{});
    case K::simulateKeystroke: return Action(A::SimulateKeystroke{Keystroke{}});
    case K::switchInputMethod: return Action(A::SwitchInputMethod{});
    case K::insertText: return Action(A::InsertText{A::InsertTextInfo::Mode::pasting, QString()});
    case K::moveResizeWindow: return Action(A::MoveResizeWindow{A::WindowLayoutKind::leftHalf});
    case K::toggleInputActivityLogWindow: return Action(A::ToggleInputActivityLogWindow{});
    case K::getFrontmostApp: return Action(A::GetFrontmostApp{A::GetFrontmostAppKind::localizedName});
    case K::getLeaderKey: return Action(A::GetLeaderKey{A::GetLeaderKeyKind::displayName});
  }
  return defaultAction();
}

FlatKeysAndActionRow inspectorNewBindingDraft(const ApplicationScope& applicationScope,
                                              const LeaderKey& defaultLeaderKey, const QStringList& arguments) {
  FlatKeysAndActionRow row;  // a fresh id
  row.enabled = true;
  row.applicationScope = applicationScope;
  // The empty default leaves the row without trigger keys unless the arguments supply one.
  row.keys = debugInitialKeys({}, arguments);
  const auto kind = debugInitialActionKind(arguments);
  row.action = kind ? debugInitialAction(*kind) : defaultAction();
  row.holdContinuationIndexAfterAction = std::nullopt;
  row.leaderKey = defaultLeaderKey;
  return row;
}

}  // namespace editor
