/*
 * Holds one action's editable fields as a variant of plain value records, so the alternative in
 * place decides which fields exist. Callers build it straight from a record, read it back with
 * getIf and compare whole values with the defaulted operators. The defaults describe a fresh,
 * unfilled form, and nothing here validates them: empty paths, titles and commands are legal while
 * editing.
 */
#pragma once
// The editable parameters of one editor kind of action. Each kind with
// parameters has its own record, so a draft keeps what was typed for every
// kind while the user switches between them.
#include <QString>
#include <optional>
#include <variant>

#include "model/Action.h"
#include "model/ActionConfigurability.h"

namespace editor {

struct ActionEditorParams {
  // One choice for the two stored flags of an open-application action.
  enum class ActionIfRunning { none, hideApp, switchToPreviousApp };

  struct Notification {
    QString title;
    Action::Kind::NotificationClickAction clickAction = Action::Kind::NotificationClickAction::showKeyBindingsWindow();
    bool operator==(const Notification&) const = default;
  };
  // The optional members tell unset from empty: nullopt and an empty string compare unequal, so
  // code that clears a field must choose between them with care.
  struct OpenURL {
    QString url;
    std::optional<QString> applicationPath;
    std::optional<QString> slotName;
    Action::Kind::OpenURLBrimbleBehavior brimbleBehavior = Action::Kind::OpenURLBrimbleBehavior::returnToCurrentTab;
    bool operator==(const OpenURL&) const = default;
  };
  struct OpenApp {
    QString path;
    // A single enum makes hiding and switching back exclude each other.
    ActionIfRunning actionIfRunning = ActionIfRunning::none;
    QString launchArgumentsText;
    bool operator==(const OpenApp&) const = default;
  };
  struct OpenFile {
    QString filePath;
    std::optional<QString> applicationPath;
    bool operator==(const OpenFile&) const = default;
  };
  struct OpenFolder {
    QString folderPath;
    std::optional<QString> applicationPath;
    bool operator==(const OpenFolder&) const = default;
  };
  struct RunAppleScript {
    QString path;
    bool operator==(const RunAppleScript&) const = default;
  };
  struct MenuCommand {
    QString menuTitle;
    bool operator==(const MenuCommand&) const = default;
  };
  struct ExecuteFile {
    QString path;
    // Unlike launchArgumentsText in OpenApp, this text can be absent as well as empty, and the two
    // states compare unequal.
    std::optional<QString> argumentsText;
    bool operator==(const ExecuteFile&) const = default;
  };
  struct RunShellCommand {
    QString command;
    bool operator==(const RunShellCommand&) const = default;
  };
  // There is no unset state here: a key code of 0 with all modifiers off is a value like any
  // other. The four flags are independent of each other.
  struct SimulateKeystroke {
    int mainKeyCode = 0;
    bool cmd = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool operator==(const SimulateKeystroke&) const = default;
  };
  struct SwitchInputMethod {
    std::optional<QString> inputSourceID;
    bool operator==(const SwitchInputMethod&) const = default;
  };
  struct InsertText {
    // Starts empty, meaning that no mode has been chosen. The two texts below are separate fields,
    // so editing one leaves the other as it was when the mode changes.
    std::optional<Action::Kind::InsertTextInfo::Mode> mode;
    QString pastingText;
    QString typingText;
    bool operator==(const InsertText&) const = default;
  };
  // This record and the two after it start with a valid choice, so they have no counterpart to the
  // unselected state of SwitchInputMethod and InsertText.
  struct MoveResizeWindow {
    Action::Kind::WindowLayoutKind layout = Action::Kind::WindowLayoutKind::leftHalf;
    bool operator==(const MoveResizeWindow&) const = default;
  };
  struct GetFrontmostApp {
    Action::Kind::GetFrontmostAppKind appInfoKind = Action::Kind::GetFrontmostAppKind::localizedName;
    bool operator==(const GetFrontmostApp&) const = default;
  };
  struct GetLeaderKey {
    Action::Kind::GetLeaderKeyKind leaderKeyInfoKind = Action::Kind::GetLeaderKeyKind::displayName;
    bool operator==(const GetLeaderKey&) const = default;
  };

  using Value = std::variant<Notification, OpenURL, OpenApp, OpenFile, OpenFolder, RunAppleScript, MenuCommand,
                             ExecuteFile, RunShellCommand, SimulateKeystroke, SwitchInputMethod, InsertText,
                             MoveResizeWindow, GetFrontmostApp, GetLeaderKey>;
  Value value;

  ActionEditorParams();
  // Lets a record convert implicitly to ActionEditorParams. The is_same test keeps this template
  // away from ActionEditorParams itself; without it, copying a non-const object would prefer this
  // constructor over the copy constructor.
  template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                              !std::is_same_v<std::decay_t<T>, ActionEditorParams>>>
  ActionEditorParams(T&& payload) : value(std::forward<T>(payload)) {}

  // The editor kind this record serves.
  ActionConfigurability::ConfigurationKind kind() const;

  template <class T>
  const T* getIf() const {
    // Null when another kind's record is in place. The pointer leads into value, so it must not be
    // kept across an assignment that changes the alternative.
    return std::get_if<T>(&value);
  }

  // The variant compares the alternative first, so an OpenFile and an OpenFolder with the same
  // path are unequal.
  bool operator==(const ActionEditorParams&) const = default;
};

}  // namespace editor
