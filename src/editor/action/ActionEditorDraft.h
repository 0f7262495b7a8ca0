#pragma once
// The editable form of one binding's action: the editor kind, one parameter
// record per kind and the description. makeAction() turns it back into an
// action, or names the first thing that keeps it from being one.
#include <QMap>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "editor/action/ActionEditorParams.h"
#include "model/Action.h"
#include "model/ActionConfigurability.h"

namespace platform {
class UserDefaults;
}

namespace editor {

struct ActionEditorValidationError {
  enum class Kind {
    insertTextInvalidTypingText,
    emptyNotificationTitle,
    notificationClickURLInvalidURL,
    openURLInvalidURL,
    openURLBrimbleInvalidURL,
    openAppInvalidPath,
    openFileInvalidPath,
    openFolderInvalidPath,
    runAppleScriptInvalidPath,
    invalidMenuTitle,
    executeFileInvalidPath,
    emptyShellCommand,
    inputMethodNotSelected,
    insertTextModeNotSelected,
    unknown,
  };

  Kind kind = Kind::unknown;
  QString character;  // for insertTextInvalidTypingText

  static ActionEditorValidationError insertTextInvalidTypingText(QString character) {
    return {Kind::insertTextInvalidTypingText, std::move(character)};
  }
  // The user-facing text (localized).
  QString message() const;

  bool operator==(const ActionEditorValidationError&) const = default;
};

struct ActionEditorDraft {
  using ConfigurationKind = ActionConfigurability::ConfigurationKind;
  using ParamsByKind = QMap<ConfigurationKind, ActionEditorParams>;
  using Result = std::variant<Action, ActionEditorValidationError>;

  ConfigurationKind kind = ConfigurationKind::openApp;
  ParamsByKind paramsByKind = emptyParamsByKind();
  QString actionDescription;

  // The draft of an existing action; read-only kinds edit as openApp.
  static ActionEditorDraft fromAction(const Action& action);

  // The default record of each of the 15 kinds with parameters.
  static const ParamsByKind& emptyParamsByKind();
  // The defaults with the action's own record in place.
  static ParamsByKind paramsByKindForAction(const Action& currentAction);

  // The kinds the kind picker offers, in declaration order; `including` always stays.
  static std::vector<ConfigurationKind> visibleKinds(bool showsInsertTextAction, bool showsWindowLayoutAction,
                                                     bool showsInputActivityLogAction,
                                                     std::optional<ConfigurationKind> including);
  // The same with the three flags read from the user defaults.
  static std::vector<ConfigurationKind> visibleKinds(const platform::UserDefaults& defaults,
                                                     std::optional<ConfigurationKind> including);

  // Stored argument text -> one argument per line for editing.
  static std::optional<QString> normalizedArgumentLines(const std::optional<QString>& text);
  // Edited argument text -> the stored form, which Action::argumentList splits
  // into the same arguments the editor showed.
  static std::optional<QString> storedArgumentLines(const std::optional<QString>& text);

  // A new action (fresh identity) or the first validation error.
  Result makeAction() const;

  bool operator==(const ActionEditorDraft&) const = default;
};

}  // namespace editor
