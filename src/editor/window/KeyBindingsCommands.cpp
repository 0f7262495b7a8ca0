/*
 * Turns a key code and its modifiers into an editor command, and separately decides whether that
 * command may run now. The resolver knows nothing of the window; canPerform weighs its answer
 * against focus, selection, editability and pasteboard. Two further predicates cover held keys and
 * plain typing in the list. The shortcut bar's entries are written out by hand, so a change to the
 * key map has to be repeated there.
 */
#include "editor/window/KeyBindingsCommands.h"

#include "editor/EditorText.h"

namespace editor {

namespace {

using Modifier = ShortcutRecordingState::Modifier;
using Kind = KeyBindingsCommand::Kind;
namespace Key = KeyBindingsKeyCode;

KeyBindingsCommand plain(Kind kind) { return KeyBindingsCommand{kind}; }

}  // namespace

// Modifier sets are compared for equality, not containment: Command+C copies, while
// Command+Option+C matches no branch and gives no command.
std::optional<KeyBindingsCommand> KeyBindingsCommandResolver::command(
    int keyCode, const ShortcutRecordingState::Modifiers& modifiers) {
  if (modifiers == ShortcutRecordingState::Modifiers{Modifier::command, Modifier::shift}) {
    if (keyCode == Key::g) return plain(Kind::locateShortcut);
    return std::nullopt;
  }
  if (modifiers == ShortcutRecordingState::Modifiers{Modifier::command}) {
    switch (keyCode) {
      case Key::c: return plain(Kind::copy);
      case Key::v: return plain(Kind::paste);
      // Slash has two meanings: with Command it toggles the hints, and without modifiers it
      // focuses the filter further down.
      case Key::slash: return plain(Kind::toggleShortcutHints);
      case Key::n: return plain(Kind::addKeyBinding);
      default: return std::nullopt;
    }
  }
  const bool shift = modifiers == ShortcutRecordingState::Modifiers{Modifier::shift};
  // From here on the set is either empty or exactly Shift.
  if (!modifiers.isEmpty() && !shift) return std::nullopt;
  switch (keyCode) {
    case Key::a:
    case Key::h: return plain(shift ? Kind::collapseAllGroups : Kind::collapseNode);
    case Key::d:
    case Key::l: return plain(shift ? Kind::expandAllGroups : Kind::expandNode);
    // G alone selects the first row and Shift+G the last.
    case Key::g: {
      KeyBindingsCommand command{Kind::selectEdge};
      command.edge = shift ? KeyBindingsCommand::Edge::last : KeyBindingsCommand::Edge::first;
      return command;
    }
    // Shift is not looked at for the delete keys, so Shift+Delete deletes as well.
    case Key::deleteKey:
    case Key::forwardDelete: return plain(Kind::deleteSelection);
    default: break;
  }
  // The keys below work without Shift alone: J moves down, Shift+J gives no command.
  if (shift) return std::nullopt;
  switch (keyCode) {
    case Key::s:
    case Key::j:
    case Key::downArrow: {
      KeyBindingsCommand command{Kind::moveSelection};
      command.move = KeyBindingsCommand::Move::down;
      return command;
    }
    case Key::w:
    case Key::k:
    case Key::upArrow: {
      KeyBindingsCommand command{Kind::moveSelection};
      command.move = KeyBindingsCommand::Move::up;
      return command;
    }
    case Key::x: return plain(Kind::toggleEnabled);
    case Key::returnKey:
    case Key::keypadEnter: return plain(Kind::edit);
    case Key::slash: return plain(Kind::focusFilter);
    case Key::escape: return plain(Kind::returnFocusToList);
    case Key::leftArrow: return plain(Kind::collapseNode);
    case Key::rightArrow: return plain(Kind::expandNode);
    default: return std::nullopt;
  }
}

// The switch has no default, so compilers that check enum switches can point out a new Kind
// without a rule. The final return refuses a value outside the enum.
bool canPerform(const KeyBindingsCommand& command, const KeyBindingsCommandSituation& s) {
  switch (command.kind) {
    case Kind::moveSelection:
    case Kind::selectEdge:
    case Kind::focusFilter:
    case Kind::locateShortcut:
    case Kind::toggleShortcutHints:
    case Kind::collapseNode:
    case Kind::expandNode:
    case Kind::collapseAllGroups:
    case Kind::expandAllGroups: return s.listFocused;
    case Kind::addKeyBinding: return s.listFocused && s.canEditKeyBindings;
    // Unlike toggling and deleting, this does not ask for canEditKeyBindings, so a selected row
    // can be opened when editing is not allowed.
    case Kind::edit: return s.listFocused && s.hasSelection;
    case Kind::toggleEnabled:
    case Kind::deleteSelection: return s.listFocused && s.canEditKeyBindings && s.hasSelection;
    // Copy and paste need no list focus, but they give way to a text field, which has its own
    // clipboard handling.
    case Kind::copy: return !s.textInputFocused && s.canCopy;
    case Kind::paste: return !s.textInputFocused && s.pasteboardHasKeyBindings;
    case Kind::returnFocusToList: return !s.listFocused && !s.textInputFocused;
  }
  return false;
}

bool runsOnAutoRepeat(const KeyBindingsCommand& command) { return command.kind == Kind::moveSelection; }

bool swallowsListTyping(const QString& text, const ShortcutRecordingState::Modifiers& modifiers) {
  if (modifiers.contains(Modifier::command) || modifiers.contains(Modifier::option) ||
      modifiers.contains(Modifier::control))
    return false;
  // Counting code points rather than UTF-16 units lets a character stored as a surrogate pair
  // count as one. A base letter followed by a separate combining accent counts as two and is not
  // swallowed.
  const auto scalars = text.toUcs4();
  if (scalars.size() != 1) return false;
  const char32_t scalar = scalars.front();
  // Function keys can arrive as text in this private-use range, both ends included; they must pass
  // through to do their work.
  if (scalar >= 0xF700 && scalar <= 0xF8FF) return false;
  // Return arrives as U+000D, a control character, and so is not swallowed.
  if (QChar::category(scalar) == QChar::Other_Control) return false;
  return scalar != U' ';
}

std::vector<KeyBindingsShortcutBarEntry> KeyBindingsShortcutBarPresentation::entries(
    const KeyBindingsShortcutBarContext& context) {
  if (context.kind == KeyBindingsShortcutBarContext::Kind::newKeyBindingPanel)
    return {{{QStringLiteral("Esc")}, localized("Cancel")}};
  std::vector<KeyBindingsShortcutBarEntry> entries{
      {{QStringLiteral("Ctrl+Shift+G")}, localized("Find by Shortcut")},
      {{QStringLiteral("J/K"), QStringLiteral("W/S")}, localized("Move selection")},
      {{QStringLiteral("G"), QStringLiteral("Shift+G")}, localized("First / last")},
      {{QStringLiteral("↩")}, localized("Edit selected")},
      {{QStringLiteral("X")}, localized("Toggle enabled")},
      {{QStringLiteral("/")}, localized("Filter")},
  };
  // The bar has six entries for the plain list and eight when the outline commands apply.
  if (context.showsOutlineCommands) {
    entries.push_back({{QStringLiteral("←/→"), QStringLiteral("H/L")}, localized("Collapse / expand node")});
    entries.push_back({{QStringLiteral("Shift+H"), QStringLiteral("Shift+L")}, localized("Collapse / expand all")});
  }
  return entries;
}

}  // namespace editor
