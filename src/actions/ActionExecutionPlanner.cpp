/*
 * Decides what an action will do without doing it: effect maps each action kind to one effect
 * value and makes no call to the execution boundary. Input is settled here, so a URL that fails
 * its check becomes an alert, file paths become file URLs and argument texts become lists. Kinds
 * with nothing to carry out on the desktop map to NoOp. The leader keys come in as parameters, so
 * no state is held between calls.
 */
#include "actions/ActionExecutionPlanner.h"

#include <QCoreApplication>

#include "actions/ActionsTranslation.h"
#include "common/Overloaded.h"
#include "common/Paths.h"
#include "model/MenuCommandPath.h"

namespace actions {

namespace ActionExecutionPlanner {

namespace {

using Kind = Action::Kind;
using E = ActionExecutionEffect;

// Shows the text as the action holds it, so the user can recognise what to correct.
E invalidURLAlert(const QString& urlText) {
  return E::Alert{tr("Invalid URL"), urlText};
}

// A file URL of the path after "~" expansion; a folder's URL ends in "/".
QUrl fileURL(const QString& path, bool isDirectory) {
  QString expanded = common::paths::expandTilde(path);
  // "/tmp/a" becomes "/tmp/a/" and "/tmp/a/" stays as it is. An empty path is left alone, since
  // adding the slash would turn it into the root folder.
  if (isDirectory && !expanded.isEmpty() && !expanded.endsWith(QLatin1Char('/'))) expanded += QLatin1Char('/');
  // fromLocalFile takes the text as a path, so a "#" in a file name is kept as part of it and not
  // read as the start of a fragment.
  return QUrl::fromLocalFile(expanded);
}

// The action's own URL is checked first, so an invalid one gives the alert whether or not a slot
// is named. With a slot, the URL opened is the one built from the address, the trimmed slot name
// and the behaviour.
E planOpenURL(const Kind::OpenURL& k) {
  if (!Action::isValidOpenURLString(k.url)) return invalidURLAlert(k.url);
  if (k.slotName) {
    const std::optional<QString> tabURL =
        Kind::openURLBrimbleURLString(k.url, k.slotName->trimmed(), k.brimbleBehavior);
    // The alert names the action's URL, as there is no built one to show.
    if (!tabURL) return invalidURLAlert(k.url);
    return E::OpenURL{QUrl(*tabURL), k.applicationPath};
  }
  return E::OpenURL{QUrl(k.url), k.applicationPath};
}

}  // namespace

// Only keyCodeText asks for codes; another kind, or none at all, gives the display name.
QString leaderKeyText(const LeaderKey& leaderKey, std::optional<Kind::GetLeaderKeyKind> kind) {
  if (kind == Kind::GetLeaderKeyKind::keyCodeText) {
    if (const auto* tap = leaderKey.tapInfo()) return tap->hotKey.keyCodeText();
    // Reached only when the key has no tap info, and it relies on hold info being there: the
    // pointer is used without a check. A hold key with code 12 gives "12(0)".
    return QString::number(leaderKey.holdInfo()->keyCode) + QStringLiteral("(0)");
  }
  return leaderKey.keyDisplayName();
}

ActionExecutionEffect effect(const Kind& kind, const std::optional<LeaderKey>& leaderKey,
                             const std::optional<LeaderKey>& lastLeaderKey) {
  // Each lambda names E as its return type so that the different payloads convert to the one type
  // std::visit requires. A new action kind needs a handler here before this compiles.
  return std::visit(
      common::Overloaded{
          [](const Kind::Notification& k) -> E {
            return E::Notification{k.title, std::nullopt, E::ClickAction::showKeyBindingsWindow()};
          },
          [](const Kind::NotificationWithClick& k) -> E {
            // A click on a planned notification always does something.
            E::ClickAction click = k.info.clickAction;
            if (click.kind == E::ClickAction::Kind::none) click = E::ClickAction::showKeyBindingsWindow();
            return E::Notification{k.info.title, std::nullopt, click};
          },
          [](const Kind::OpenURL& k) -> E { return planOpenURL(k); },
          [](const Kind::OpenApp& k) -> E {
            return E::OpenApp{k.path, k.hideAppIfRunning, Action::argumentList(k.launchArgumentsText),
                              k.switchToPreviousApp};
          },
          [](const Kind::OpenFinder&) -> E { return E::OpenFinder{}; },
          [](const Kind::OpenFile& k) -> E { return E::OpenFile{fileURL(k.filePath, false), k.applicationPath}; },
          [](const Kind::OpenFolder& k) -> E { return E::OpenFolder{fileURL(k.folderPath, true), k.applicationPath}; },
          [](const Kind::RunAppleScript& k) -> E { return E::RunAppleScript{k.path}; },
          [](const Kind::ToggleConfigurationWindow&) -> E { return E::ToggleConfigurationWindow{}; },
          [](const Kind::Menu& k) -> E { return E::Menu{k.menuItems}; },
          [](const Kind::MenuCommand& k) -> E { return E::Menu{MenuCommandPath::components(k.info.menuTitle)}; },
          [](const Kind::SwitchWindow&) -> E { return E::SwitchWindow{}; },
          [](const Kind::ExecuteFile& k) -> E { return E::ExecuteFile{k.path, Action::argumentList(k.argumentsText)}; },
          [](const Kind::RunShellCommand& k) -> E { return E::RunShellCommand{k.command}; },
          [](const Kind::Sleep&) -> E { return E::Sleep{}; },
          [](const Kind::SimulateKeystroke& k) -> E { return E::SimulateKeystroke{k.keystroke}; },
          [](const Kind::SwitchInputMethod& k) -> E { return E::SwitchInputMethod{k.inputSourceID}; },
          [](const Kind::FocusBrowserTab&) -> E { return E::NoOp{}; },
          [](const Kind::MoveResizeWindow& k) -> E { return E::MoveResizeWindow{k.layout}; },
          [](const Kind::ContinueFromInterruption&) -> E { return E::NoOp{}; },
          [](const Kind::StopKeySequenceAfterDelay&) -> E { return E::NoOp{}; },
          [](const Kind::ReWaitTriggerKeys&) -> E { return E::NoOp{}; },
          [](const Kind::InternalMethod&) -> E { return E::NoOp{}; },
          [](const Kind::GetFrontmostApp& k) -> E { return E::GetFrontmostApp{k.kind}; },
          [&](const Kind::GetLeaderKey& k) -> E {
            // The current leader key wins and the last one is used only when there is none. Both
            // operands are const references of the same type, so nothing is copied.
            const std::optional<LeaderKey>& effective = leaderKey ? leaderKey : lastLeaderKey;
            // With neither key known the answer is an empty text, which the coordinator still
            // returns as a present response and not as none.
            return E::CopyResponse{effective ? leaderKeyText(*effective, k.kind) : QString()};
          },
          [](const Kind::InsertText& k) -> E { return E::InsertText{Kind::InsertTextInfo{k.mode, k.text}}; },
          [](const Kind::ToggleInputActivityLogWindow&) -> E { return E::ToggleInputActivityLogWindow{}; },
      },
      kind.value);
}

}  // namespace ActionExecutionPlanner

}  // namespace actions
