#pragma once
// The key-bindings window's keyboard map, apart from any widget: which key
// and modifiers give which editor command, when a command may run in the
// window's focus situation, which plain typing the list swallows, and the
// entries of the shortcut bar that teaches the map. Keys are the stored key
// codes of the configuration; inside app windows Ctrl plays the Command role.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "editor/recording/ShortcutRecordingState.h"
#include "model/KeyCodes.h"

namespace editor {

struct KeyBindingsCommand {
  enum class Kind {
    moveSelection,
    selectEdge,
    addKeyBinding,
    edit,
    toggleEnabled,
    deleteSelection,
    focusFilter,
    locateShortcut,
    toggleShortcutHints,
    copy,
    paste,
    returnFocusToList,
    collapseNode,
    expandNode,
    collapseAllGroups,
    expandAllGroups,
  };
  enum class Move { up, down };
  enum class Edge { first, last };

  Kind kind = Kind::moveSelection;
  Move move = Move::down;  // moveSelection only
  Edge edge = Edge::first;  // selectEdge only

  bool operator==(const KeyBindingsCommand&) const = default;
};

namespace KeyBindingsKeyCode = ::KeyCodes;

struct KeyBindingsCommandResolver {
  // The command of a key with exactly these modifiers, or none.
  static std::optional<KeyBindingsCommand> command(int keyCode, const ShortcutRecordingState::Modifiers& modifiers);
};

// What the window knows when a command key arrives.
struct KeyBindingsCommandSituation {
  bool listFocused = false;     // the list or outline (or nothing) has keyboard focus
  bool textInputFocused = false;
  bool canCopy = false;         // some rows are selected
  bool canEditKeyBindings = false;
  bool hasSelection = false;
  bool pasteboardHasKeyBindings = false;
};

bool canPerform(const KeyBindingsCommand& command, const KeyBindingsCommandSituation& situation);
// Only moving the selection repeats while its key is held.
bool runsOnAutoRepeat(const KeyBindingsCommand& command);
// Plain typing that the focused list swallows (so the table's type-to-select
// never sees it): one character, not a function key, control character or
// space, with none of Ctrl, Alt and Super held.
bool swallowsListTyping(const QString& text, const ShortcutRecordingState::Modifiers& modifiers);

// ---- Shortcut bar

struct KeyBindingsShortcutBarContext {
  enum class Kind { list, newKeyBindingPanel };
  Kind kind = Kind::list;
  bool showsOutlineCommands = false;
  bool operator==(const KeyBindingsShortcutBarContext&) const = default;
};

struct KeyBindingsShortcutBarEntry {
  QStringList symbols;
  QString description;
  bool operator==(const KeyBindingsShortcutBarEntry&) const = default;
  QString identity() const { return symbols.join('+') + '|' + description; }
};

struct KeyBindingsShortcutBarPresentation {
  static std::vector<KeyBindingsShortcutBarEntry> entries(const KeyBindingsShortcutBarContext& context);
};

}  // namespace editor
