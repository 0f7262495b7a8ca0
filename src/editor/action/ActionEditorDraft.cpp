/*
 * Converts between an Action and the editor's draft of it, which holds a parameter record for each
 * kind that takes parameters. Loading starts from default records and overlays the one belonging
 * to the action; makeAction reads only the record of the selected kind, validates it and returns
 * either an Action or an error. Launch arguments pass through normalizedArgumentLines on the way
 * in and storedArgumentLines on the way out, and the two must stay matched. The visibleKinds
 * overloads decide which kinds are offered.
 */
#include "editor/action/ActionEditorDraft.h"

#include <QStringList>

#include "common/Overloaded.h"
#include "editor/EditorText.h"
#include "model/Assertion.h"
#include "model/PreferenceKeys.h"
#include "platform/UserDefaults.h"

namespace editor {

using CK = ActionConfigurability::ConfigurationKind;
using Kind = Action::Kind;
using P = ActionEditorParams;

// A default record is an empty notification, so kind() has a valid answer from the start.
ActionEditorParams::ActionEditorParams() : value(Notification{}) {}

// The kind is derived from the alternative held, so the two cannot disagree. There is no
// catch-all, so a new alternative does not compile until it is listed here.
ActionConfigurability::ConfigurationKind ActionEditorParams::kind() const {
  return std::visit(common::Overloaded{
                        [](const Notification&) { return CK::notification; },
                        [](const OpenURL&) { return CK::openURL; },
                        [](const OpenApp&) { return CK::openApp; },
                        [](const OpenFile&) { return CK::openFile; },
                        [](const OpenFolder&) { return CK::openFolder; },
                        [](const RunAppleScript&) { return CK::runAppleScript; },
                        [](const MenuCommand&) { return CK::menuCommand; },
                        [](const ExecuteFile&) { return CK::executeFile; },
                        [](const RunShellCommand&) { return CK::runShellCommand; },
                        [](const SimulateKeystroke&) { return CK::simulateKeystroke; },
                        [](const SwitchInputMethod&) { return CK::switchInputMethod; },
                        [](const InsertText&) { return CK::insertText; },
                        [](const MoveResizeWindow&) { return CK::moveResizeWindow; },
                        [](const GetFrontmostApp&) { return CK::getFrontmostApp; },
                        [](const GetLeaderKey&) { return CK::getLeaderKey; },
                    },
                    value);
}

QString ActionEditorValidationError::message() const {
  switch (kind) {
    case Kind::insertTextInvalidTypingText:
      // The one message that uses character; makeAction leaves it empty for the other errors.
      return localized("Typing mode cannot input \"%1\". Use Pasting mode for that text.").arg(character);
    case Kind::emptyNotificationTitle: return localized("Empty notification title.");
    case Kind::notificationClickURLInvalidURL: return localized("Invalid notification click URL.");
    case Kind::openURLInvalidURL: return localized("Invalid URL.");
    case Kind::openURLBrimbleInvalidURL: return localized("Brimble URLs must use http or https.");
    // Five kinds share one text but stay distinct, so code can still tell which action failed.
    case Kind::openAppInvalidPath:
    case Kind::openFileInvalidPath:
    case Kind::openFolderInvalidPath:
    case Kind::runAppleScriptInvalidPath:
    case Kind::executeFileInvalidPath: return localized("Invalid path.");
    case Kind::invalidMenuTitle: return localized("Invalid menu title.");
    case Kind::emptyShellCommand: return localized("Empty shell command.");
    case Kind::inputMethodNotSelected: return localized("Input method not selected.");
    case Kind::insertTextModeNotSelected: return localized("Please select an insert method.");
    case Kind::unknown: return localized("Unknown error.");
  }
  return localized("Unknown error.");
}

// Built once on first use and then shared by reference. Kinds without parameters, such as
// openFinder or sleep, have no entry, and makeAction does not look one up for them.
const ActionEditorDraft::ParamsByKind& ActionEditorDraft::emptyParamsByKind() {
  static const ParamsByKind params = [] {
    ParamsByKind map;
    for (const ActionEditorParams& record :
         {P(P::Notification{}), P(P::OpenURL{}), P(P::OpenApp{}), P(P::OpenFile{}), P(P::OpenFolder{}),
          P(P::RunAppleScript{}), P(P::MenuCommand{}), P(P::ExecuteFile{}), P(P::RunShellCommand{}),
          P(P::SimulateKeystroke{}), P(P::SwitchInputMethod{}), P(P::InsertText{}), P(P::MoveResizeWindow{}),
          P(P::GetFrontmostApp{}), P(P::GetLeaderKey{})}) {
      map.insert(record.kind(), record);
    }
    return map;
  }();
  return params;
}

ActionEditorDraft::ParamsByKind ActionEditorDraft::paramsByKindForAction(const Action& currentAction) {
  // Works on a copy, so the shared defaults stay untouched.
  ParamsByKind params = emptyParamsByKind();
  // Inserting under an existing key replaces the value, so the default record of that kind gives
  // way to the action's own.
  auto put = [&](const ActionEditorParams& record) { params.insert(record.kind(), record); };
  // A click action of none is shown as opening the key bindings window. makeAction applies the
  // same rule when saving, so both places must change together.
  auto clickOrDefault = [](const Kind::NotificationClickAction& click) {
    return click.kind == Kind::NotificationClickAction::Kind::none
               ? Kind::NotificationClickAction::showKeyBindingsWindow()
               : click;
  };
  // Kinds not named here fall to the catch-all at the end, which puts nothing. The compiler will
  // therefore not ask for a new kind with parameters; forgetting it would show default values for
  // an existing action.
  std::visit(
      common::Overloaded{
          [&](const Kind::Notification& n) { put(P::Notification{n.title, Kind::NotificationClickAction::showKeyBindingsWindow()}); },
          [&](const Kind::NotificationWithClick& n) {
            put(P::Notification{n.info.title, clickOrDefault(n.info.clickAction)});
          },
          [&](const Kind::OpenURL& u) {
            put(P::OpenURL{u.url, u.applicationPath, u.slotName,
                           u.brimbleBehavior.value_or(Kind::OpenURLBrimbleBehavior::returnToCurrentTab)});
          },
          [&](const Kind::OpenApp& a) {
            // Two stored flags become one choice, and switching wins. With both flags true the
            // draft holds switchToPreviousApp, and saving then writes hideApp as false.
            const auto ifRunning = a.switchToPreviousApp.value_or(false) ? P::ActionIfRunning::switchToPreviousApp
                                   : a.hideAppIfRunning                  ? P::ActionIfRunning::hideApp
                                                                         : P::ActionIfRunning::none;
            put(P::OpenApp{a.path, ifRunning, normalizedArgumentLines(a.launchArgumentsText).value_or(QString())});
          },
          [&](const Kind::OpenFile& f) { put(P::OpenFile{f.filePath, f.applicationPath}); },
          [&](const Kind::OpenFolder& f) { put(P::OpenFolder{f.folderPath, f.applicationPath}); },
          [&](const Kind::RunAppleScript& s) { put(P::RunAppleScript{s.path}); },
          [&](const Kind::Menu&) {
            // Only reported: nothing is put, so the records all keep their defaults.
            reportSoftAssertion(QStringLiteral("legacy menu action reached ActionEditorDraft"), QStringLiteral(__FILE__),
                                __LINE__);
          },
          [&](const Kind::MenuCommand& m) { put(P::MenuCommand{m.info.menuTitle}); },
          [&](const Kind::ExecuteFile& e) { put(P::ExecuteFile{e.path, normalizedArgumentLines(e.argumentsText)}); },
          [&](const Kind::RunShellCommand& c) { put(P::RunShellCommand{c.command}); },
          [&](const Kind::SimulateKeystroke& k) {
            put(P::SimulateKeystroke{k.keystroke.mainKeyCode, k.keystroke.cmd, k.keystroke.shift, k.keystroke.option,
                                     k.keystroke.control});
          },
          [&](const Kind::SwitchInputMethod& s) { put(P::SwitchInputMethod{s.inputSourceID}); },
          [&](const Kind::MoveResizeWindow& m) { put(P::MoveResizeWindow{m.layout}); },
          [&](const Kind::GetFrontmostApp& g) { put(P::GetFrontmostApp{g.kind}); },
          [&](const Kind::GetLeaderKey& g) {
            put(P::GetLeaderKey{g.kind.value_or(Kind::GetLeaderKeyKind::displayName)});
          },
          [&](const Kind::InsertText& t) {
            // The single stored text goes to the field of its mode and the other field stays
            // empty. Every mode other than pasting counts as typing here.
            if (t.mode == Kind::InsertTextInfo::Mode::pasting) {
              put(P::InsertText{t.mode, t.text, QString()});
            } else {
              put(P::InsertText{t.mode, QString(), t.text});
            }
          },
          [](const auto&) {},
      },
      currentAction.kind.value);
  return params;
}

ActionEditorDraft ActionEditorDraft::fromAction(const Action& action) {
  ActionEditorDraft draft;
  // An action that has no configuration kind is presented as openApp.
  draft.kind = configurability(action.kind).configurationKind.value_or(CK::openApp);
  draft.paramsByKind = paramsByKindForAction(action);
  draft.actionDescription = action.actionDescription.value_or(QString());
  return draft;
}

// Lists the kinds in the order of allCases. A kind passed as including is listed even when it
// would be hidden, so that the editor can still show a binding that already uses it.
std::vector<ActionEditorDraft::ConfigurationKind> ActionEditorDraft::visibleKinds(
    bool showsInsertTextAction, bool showsWindowLayoutAction, bool showsInputActivityLogAction,
    std::optional<ConfigurationKind> including) {
  auto hidden = [&](CK kind) {
    switch (kind) {
      case CK::switchWindow:
      case CK::getFrontmostApp:
      case CK::getLeaderKey:
      // AppleScript cannot run here: offered only to a binding that has it.
      case CK::runAppleScript: return true;
      case CK::insertText: return !showsInsertTextAction;
      case CK::moveResizeWindow: return !showsWindowLayoutAction;
      case CK::toggleInputActivityLogWindow: return !showsInputActivityLogAction;
      // New kinds are visible unless they are given a case above.
      default: return false;
    }
  };
  std::vector<CK> kinds;
  for (CK kind : allCases<CK>()) {
    // An empty including equals no kind, so then only the hidden test decides.
    if (kind == including || !hidden(kind)) kinds.push_back(kind);
  }
  return kinds;
}

std::vector<ActionEditorDraft::ConfigurationKind> ActionEditorDraft::visibleKinds(
    const platform::UserDefaults& defaults, std::optional<ConfigurationKind> including) {
  // The three flags are adjacent booleans: their order must match the other overload, as the
  // compiler would not notice a swap.
  return visibleKinds(defaults.boolValue(PreferenceKeys::ShowDebugInsertTextAction),
                      defaults.boolValue(PreferenceKeys::ShowDebugWindowLayoutAction),
                      defaults.boolValue(PreferenceKeys::DebugInputActivityRecordingEnabled), including);
}

namespace {

bool hasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

// Brings argument text to one argument per line. On a single line, runs of whitespace separate
// arguments, so "-a  b" becomes "-a" and "b" on two lines; quotes have no special meaning. Null
// stays null, while a blank line gives an empty string.
std::optional<QString> ActionEditorDraft::normalizedArgumentLines(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // A line break means the text is already split, so spaces inside a line belong to the argument
  // and must be kept.
  if (hasLineBreak(*text)) return text;
  QStringList pieces;
  QString piece;
  for (QChar c : *text) {
    if (c.isSpace()) {
      if (!piece.isEmpty()) pieces << piece;
      piece.clear();
    } else {
      piece += c;
    }
  }
  // The loop stores a piece only when it meets whitespace, so the last one is still pending here.
  if (!piece.isEmpty()) pieces << piece;
  return pieces.join(QLatin1Char('\n'));
}

// Prepares argument text for saving. Null and blank text both become null, and text that already
// has a line break is kept exactly as typed.
std::optional<QString> ActionEditorDraft::storedArgumentLines(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = trimmedText(*text);
  if (trimmed.isEmpty()) return std::nullopt;
  if (hasLineBreak(*text)) return text;
  // The added line break marks the text as already split. "my file" is saved with a break after
  // it, so normalizedArgumentLines returns it unchanged on the next load; without the break it
  // would come back as two arguments.
  return trimmed + QLatin1Char('\n');
}

namespace {

using Error = ActionEditorValidationError;

// Folds empty into null, so that "no application chosen" is stored in one form only.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

// Builds the action for the selected kind or returns the first error found. The draft is not
// modified, so the user can correct a field and try again.
ActionEditorDraft::Result ActionEditorDraft::makeAction() const {
  const std::optional<QString> description =
      actionDescription.isEmpty() ? std::nullopt : std::optional<QString>(actionDescription);
  // Attaches the description to every successful result; an empty one is stored as null.
  auto action = [&](Kind kind) -> Result { return Action(std::move(kind), description); };
  // For a lost record, which is an inconsistency in the program and not a user error, so it is
  // reported as well as returned.
  auto missing = [&]() -> Result {
    reportSoftAssertion(QStringLiteral("missing action editor params for ") + rawValue(kind), QStringLiteral(__FILE__),
                        __LINE__);
    return Error{Error::Kind::unknown, {}};
  };
  // Yields null when the kind has no record or the record holds another type. The type cannot be
  // deduced from arguments, hence the explicit operator() calls below. The pointer refers into
  // paramsByKind and is valid only while that map is unchanged.
  auto record = [&]<class T>() -> const T* {
    auto found = paramsByKind.constFind(kind);
    return found == paramsByKind.constEnd() ? nullptr : found->getIf<T>();
  };

  switch (kind) {
    case CK::notification: {
      const auto* p = record.operator()<P::Notification>();
      if (!p) return missing();
      if (p->title.isEmpty()) return Error{Error::Kind::emptyNotificationTitle, {}};
      // The URL is checked only when the click opens it, so a leftover invalid URL does not block
      // saving another click action.
      if (p->clickAction.kind == Kind::NotificationClickAction::Kind::openURL &&
          !Action::isValidOpenURLString(p->clickAction.url)) {
        return Error{Error::Kind::notificationClickURLInvalidURL, {}};
      }
      auto click = p->clickAction.kind == Kind::NotificationClickAction::Kind::none
                       ? Kind::NotificationClickAction::showKeyBindingsWindow()
                       : p->clickAction;
      return action(Kind::NotificationWithClick{{p->title, click}});
    }
    case CK::openURL: {
      const auto* p = record.operator()<P::OpenURL>();
      if (!p) return missing();
      if (!Action::isValidOpenURLString(p->url)) return Error{Error::Kind::openURLInvalidURL, {}};
      std::optional<QString> slotName;
      // Null and empty differ here. A slot name of spaces is trimmed to an empty string but still
      // counts as present, so the stricter URL check applies and the behavior is stored with it.
      if (p->slotName) {
        slotName = trimmedText(*p->slotName);
        if (!Kind::openURLBrimbleURLString(p->url, *slotName, p->brimbleBehavior)) {
          return Error{Error::Kind::openURLBrimbleInvalidURL, {}};
        }
      }
      // The behavior is stored only together with a slot name; otherwise both are null.
      return action(Kind::OpenURL{p->url, nonEmpty(p->applicationPath), slotName,
                                  slotName ? std::optional(p->brimbleBehavior) : std::nullopt});
    }
    case CK::openApp: {
      const auto* p = record.operator()<P::OpenApp>();
      if (!p) return missing();
      if (p->path.isEmpty()) return Error{Error::Kind::openAppInvalidPath, {}};
      // Splits the single choice back into two flags, of which at most one is true. The order is
      // hide, arguments, switch.
      return action(Kind::OpenApp{p->path, p->actionIfRunning == P::ActionIfRunning::hideApp,
                                  storedArgumentLines(p->launchArgumentsText),
                                  p->actionIfRunning == P::ActionIfRunning::switchToPreviousApp});
    }
    case CK::openFinder: return action(Kind::OpenFinder{});
    case CK::openFile: {
      const auto* p = record.operator()<P::OpenFile>();
      if (!p) return missing();
      if (p->filePath.isEmpty()) return Error{Error::Kind::openFileInvalidPath, {}};
      return action(Kind::OpenFile{p->filePath, nonEmpty(p->applicationPath)});
    }
    case CK::openFolder: {
      const auto* p = record.operator()<P::OpenFolder>();
      if (!p) return missing();
      if (p->folderPath.isEmpty()) return Error{Error::Kind::openFolderInvalidPath, {}};
      return action(Kind::OpenFolder{p->folderPath, nonEmpty(p->applicationPath)});
    }
    case CK::runAppleScript: {
      const auto* p = record.operator()<P::RunAppleScript>();
      if (!p) return missing();
      if (p->path.isEmpty()) return Error{Error::Kind::runAppleScriptInvalidPath, {}};
      return action(Kind::RunAppleScript{p->path});
    }
    case CK::toggleConfigurationWindow: return action(Kind::ToggleConfigurationWindow{});
    case CK::menuCommand: {
      const auto* p = record.operator()<P::MenuCommand>();
      // Unlike the other kinds, a lost record counts as an invalid title here and is not reported.
      if (!p || p->menuTitle.isEmpty()) return Error{Error::Kind::invalidMenuTitle, {}};
      return action(Kind::MenuCommand{{p->menuTitle}});
    }
    case CK::switchWindow: return action(Kind::SwitchWindow{});
    case CK::executeFile: {
      const auto* p = record.operator()<P::ExecuteFile>();
      if (!p) return missing();
      if (p->path.isEmpty()) return Error{Error::Kind::executeFileInvalidPath, {}};
      return action(Kind::ExecuteFile{p->path, storedArgumentLines(p->argumentsText)});
    }
    case CK::runShellCommand: {
      const auto* p = record.operator()<P::RunShellCommand>();
      if (!p) return missing();
      // The trimmed command is both tested and stored, so surrounding whitespace is not kept.
      const QString command = trimmedText(p->command);
      if (command.isEmpty()) return Error{Error::Kind::emptyShellCommand, {}};
      return action(Kind::RunShellCommand{command});
    }
    case CK::sleep: return action(Kind::Sleep{});
    case CK::simulateKeystroke: {
      const auto* p = record.operator()<P::SimulateKeystroke>();
      if (!p) return missing();
      // The modifiers are passed by position as cmd, shift, option, control, the same order as in
      // paramsByKindForAction.
      return action(Kind::SimulateKeystroke{Keystroke{p->mainKeyCode, p->cmd, p->shift, p->option, p->control}});
    }
    case CK::switchInputMethod: {
      const auto* p = record.operator()<P::SwitchInputMethod>();
      if (!p) return missing();
      // Only null counts as not selected.
      if (!p->inputSourceID) return Error{Error::Kind::inputMethodNotSelected, {}};
      return action(Kind::SwitchInputMethod{*p->inputSourceID});
    }
    case CK::insertText: {
      const auto* p = record.operator()<P::InsertText>();
      if (!p) return missing();
      if (!p->mode) return Error{Error::Kind::insertTextModeNotSelected, {}};
      // Only the field of the chosen mode is read, so text left in the other one is not saved.
      if (*p->mode == Kind::InsertTextInfo::Mode::typing) {
        if (auto bad = Kind::InsertTextInfo::firstUnsupportedTypingCharacter(p->typingText)) {
          return Error::insertTextInvalidTypingText(*bad);
        }
        return action(Kind::InsertText{Kind::InsertTextInfo::Mode::typing, p->typingText});
      }
      // Pasted text is stored unchecked, so an empty one is accepted too.
      return action(Kind::InsertText{Kind::InsertTextInfo::Mode::pasting, p->pastingText});
    }
    case CK::moveResizeWindow: {
      const auto* p = record.operator()<P::MoveResizeWindow>();
      if (!p) return missing();
      return action(Kind::MoveResizeWindow{p->layout});
    }
    case CK::toggleInputActivityLogWindow: return action(Kind::ToggleInputActivityLogWindow{});
    case CK::getFrontmostApp: {
      const auto* p = record.operator()<P::GetFrontmostApp>();
      if (!p) return missing();
      return action(Kind::GetFrontmostApp{p->appInfoKind});
    }
    case CK::getLeaderKey: {
      const auto* p = record.operator()<P::GetLeaderKey>();
      if (!p) return missing();
      return action(Kind::GetLeaderKey{p->leaderKeyInfoKind});
    }
  }
  // Each case above returns, so this is reached only for a kind without a case.
  return missing();
}

}  // namespace editor
