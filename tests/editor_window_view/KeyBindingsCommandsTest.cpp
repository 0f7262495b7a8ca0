// The keyboard map of the key-bindings window apart from widgets: keys to
// commands, when a command may run, what the list swallows, the shortcut
// bar's entries, and the in-window panel's width arithmetic.
#include <gtest/gtest.h>

#include "editor/window/KeyBindingsCommands.h"
#include "editor/window/WindowPanelGeometry.h"

using namespace editor;
using Kind = KeyBindingsCommand::Kind;
using Modifier = ShortcutRecordingState::Modifier;
using Modifiers = ShortcutRecordingState::Modifiers;
namespace Key = KeyBindingsKeyCode;

namespace {

// Reduces the resolver's answer to its kind and passes "no command" through as nullopt, so one
// table can hold both mapped and unmapped combinations. The edge and the move direction are lost
// here, which is why they are checked apart from the table.
std::optional<Kind> kindOf(int keyCode, Modifiers modifiers) {
  const auto command = KeyBindingsCommandResolver::command(keyCode, modifiers);
  if (!command) return std::nullopt;
  return command->kind;
}

TEST(KeyBindingsCommandResolver, MapsExactlyTheListedCombinations) {
  // Modifier::command plays the part of Ctrl in this map: the shortcut bar test below expects
  // "Ctrl+Shift+G". Modifier::control is a different modifier, and G with it must give nothing.
  const Modifiers none, shift{Modifier::shift}, ctrl{Modifier::command}, ctrlShift{Modifier::command, Modifier::shift};
  struct Case {
    int key;
    Modifiers modifiers;
    std::optional<Kind> expected;
  };
  const Case cases[] = {
      {Key::g, ctrlShift, Kind::locateShortcut},
      {Key::c, ctrl, Kind::copy},
      {Key::v, ctrl, Kind::paste},
      {Key::slash, ctrl, Kind::toggleShortcutHints},
      {Key::n, ctrl, Kind::addKeyBinding},
      {Key::a, none, Kind::collapseNode},
      {Key::h, shift, Kind::collapseAllGroups},
      {Key::l, none, Kind::expandNode},
      {Key::d, shift, Kind::expandAllGroups},
      {Key::g, none, Kind::selectEdge},
      {Key::deleteKey, shift, Kind::deleteSelection},
      {Key::forwardDelete, none, Kind::deleteSelection},
      {Key::j, none, Kind::moveSelection},
      {Key::upArrow, none, Kind::moveSelection},
      {Key::x, none, Kind::toggleEnabled},
      {Key::keypadEnter, none, Kind::edit},
      {Key::slash, none, Kind::focusFilter},
      {Key::escape, none, Kind::returnFocusToList},
      {Key::leftArrow, none, Kind::collapseNode},
      {Key::rightArrow, none, Kind::expandNode},
      // Shift only goes with A, H, D, L, G and the delete keys.
      {Key::j, shift, std::nullopt},
      {Key::x, shift, std::nullopt},
      {Key::slash, shift, std::nullopt},
      // Other modifiers, or more of them, give nothing.
      {Key::c, ctrlShift, std::nullopt},
      {Key::j, Modifiers{Modifier::option}, std::nullopt},
      {Key::n, Modifiers{Modifier::command, Modifier::option}, std::nullopt},
      {Key::g, Modifiers{Modifier::control}, std::nullopt},
      {Key::x, ctrl, std::nullopt},
      {Key::n, none, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindOf(c.key, c.modifiers), c.expected) << "key " << c.key;
  }
  // The kind cannot tell first from last or up from down, so these lines read the command's other
  // fields. Shift+G, W and S are not in the table above; here they must resolve to a command at
  // all, since the optional is dereferenced.
  EXPECT_EQ(KeyBindingsCommandResolver::command(Key::g, {Modifier::shift})->edge, KeyBindingsCommand::Edge::last);
  EXPECT_EQ(KeyBindingsCommandResolver::command(Key::g, {})->edge, KeyBindingsCommand::Edge::first);
  EXPECT_EQ(KeyBindingsCommandResolver::command(Key::w, {})->move, KeyBindingsCommand::Move::up);
  EXPECT_EQ(KeyBindingsCommandResolver::command(Key::s, {})->move, KeyBindingsCommand::Move::down);
}

TEST(KeyBindingsCommandGate, FollowsFocusSelectionAndReadOnly) {
  // The starting situation meets the conditions for list commands. The variants below copy it and
  // change only what their name says, so a failed expectation points at one condition.
  KeyBindingsCommandSituation list;
  list.listFocused = true;
  list.canEditKeyBindings = true;
  list.hasSelection = true;
  list.canCopy = true;
  list.pasteboardHasKeyBindings = true;

  auto readOnly = list;
  readOnly.canEditKeyBindings = false;
  auto noSelection = list;
  // canCopy is a field of its own and does not follow hasSelection, so both are cleared to
  // describe a list with nothing selected.
  noSelection.hasSelection = false;
  noSelection.canCopy = false;
  auto textField = list;
  textField.listFocused = false;
  textField.textInputFocused = true;
  // Focus is neither in the list nor in a text field, which separates "needs the list" from "must
  // not be typing".
  auto button = list;
  button.listFocused = false;

  const KeyBindingsCommand toggle{Kind::toggleEnabled}, add{Kind::addKeyBinding}, edit{Kind::edit},
      copy{Kind::copy}, paste{Kind::paste}, back{Kind::returnFocusToList}, move{Kind::moveSelection};
  EXPECT_TRUE(canPerform(toggle, list));
  EXPECT_FALSE(canPerform(toggle, readOnly));
  EXPECT_FALSE(canPerform(toggle, noSelection));
  EXPECT_FALSE(canPerform(add, readOnly));
  // Edit stays allowed on read-only bindings, unlike toggle and add, but it still needs a
  // selection.
  EXPECT_TRUE(canPerform(edit, readOnly));
  EXPECT_FALSE(canPerform(edit, noSelection));
  // Copy and paste need no list focus, only no text field.
  EXPECT_TRUE(canPerform(copy, button));
  EXPECT_FALSE(canPerform(copy, textField));
  EXPECT_FALSE(canPerform(copy, noSelection));
  EXPECT_TRUE(canPerform(paste, readOnly));  // the paste itself shows the read-only alert
  auto emptyPasteboard = list;
  emptyPasteboard.pasteboardHasKeyBindings = false;
  EXPECT_FALSE(canPerform(paste, emptyPasteboard));
  // Escape returns focus from a button, never from a text field or the list.
  EXPECT_TRUE(canPerform(back, button));
  EXPECT_FALSE(canPerform(back, textField));
  EXPECT_FALSE(canPerform(back, list));
  EXPECT_FALSE(canPerform(move, textField));

  // Holding a movement key keeps moving. A toggle that ran on repeats would flip the binding back
  // and forth while the key is down.
  EXPECT_TRUE(runsOnAutoRepeat(move));
  EXPECT_FALSE(runsOnAutoRepeat(toggle));
  EXPECT_FALSE(runsOnAutoRepeat(copy));
}

TEST(KeyBindingsCommandGate, ListSwallowsPlainTypingOnly) {
  EXPECT_TRUE(swallowsListTyping(QStringLiteral("q"), {}));
  EXPECT_TRUE(swallowsListTyping(QStringLiteral("Q"), {Modifier::shift}));
  // The rule is not limited to ASCII letters.
  EXPECT_TRUE(swallowsListTyping(QStringLiteral("é"), {}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral(" "), {}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral("\t"), {}));
  EXPECT_FALSE(swallowsListTyping(QString(), {}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral("ab"), {}));
  // One character long and still passed on: the code point lies in Unicode's private use area, so
  // length alone does not decide.
  EXPECT_FALSE(swallowsListTyping(QString(QChar(0xF700)), {}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral("q"), {Modifier::command}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral("q"), {Modifier::option}));
  EXPECT_FALSE(swallowsListTyping(QStringLiteral("q"), {Modifier::control}));
}

TEST(KeyBindingsShortcutBarPresentation, EntriesFollowTheContext) {
  using Context = KeyBindingsShortcutBarContext;
  // The second value of the context tells the outline from the plain list. The panel is given true
  // as well and still shows its single entry.
  const auto list = KeyBindingsShortcutBarPresentation::entries({Context::Kind::list, false});
  const auto outline = KeyBindingsShortcutBarPresentation::entries({Context::Kind::list, true});
  const auto panel = KeyBindingsShortcutBarPresentation::entries({Context::Kind::newKeyBindingPanel, true});
  // The sizes are asserted, not just expected, because the lines below index into the lists and
  // std::equal reads as many outline entries as the plain list has.
  ASSERT_EQ(list.size(), 6u);
  ASSERT_EQ(outline.size(), 8u);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), outline.begin()));
  EXPECT_EQ(list.front().symbols, QStringList{QStringLiteral("Ctrl+Shift+G")});
  EXPECT_EQ(outline.back().symbols, (QStringList{QStringLiteral("Shift+H"), QStringLiteral("Shift+L")}));
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(panel.front().description, QStringLiteral("Cancel"));
  // The identity puts the keys before the bar sign and the description after it.
  EXPECT_EQ(list[1].identity(), QStringLiteral("J/K+W/S|Move selection"));
}

TEST(WindowTrailingPanelGeometry, KeepsTheScrimVisibleAndTheRangeMinimum) {
  WindowTrailingPanelGeometry geometry(WidthRange{320, 640}, QMarginsF(0, 12, 12, 12));
  EXPECT_EQ(geometry.clampWidth(600, 700), 528);  // 700 - 0 - 12 - 160
  EXPECT_EQ(geometry.clampWidth(200, 700), 320);
  // 400 - 0 - 12 - 160 leaves 228, below the minimum of 320.
  EXPECT_EQ(geometry.clampWidth(600, 400), 320);  // too narrow: the range's minimum wins
  // Here the window would allow 1828, so the range's maximum of 640 is the limit.
  EXPECT_EQ(geometry.clampWidth(700, 2000), 640);

  // A drag to the left widens the panel; the width is stored once, at the end.
  geometry.dragChanged(-50, 1000, 380);
  // Each offset counts from the start of the drag, not from the previous call: the result is 380 +
  // 100 = 480, not 530.
  geometry.dragChanged(-100, 1000, 380);
  EXPECT_EQ(geometry.clampedWidth(1000, 380), 480);
  EXPECT_EQ(geometry.dragEnded(), std::optional<double>(480));
  EXPECT_FALSE(geometry.isDragging());
  // The first dragEnded() also cleared the drag, so a second call cannot store the width again.
  EXPECT_EQ(geometry.dragEnded(), std::nullopt);  // no drag, nothing to store

  WindowTrailingPanelGeometry fixed(std::nullopt, QMarginsF());
  EXPECT_FALSE(fixed.isResizable());
  // Without a range the width is returned as given, even when the window is narrower than the
  // panel.
  EXPECT_EQ(fixed.clampWidth(900, 300), 900);
}

TEST(BottomRoundedWindowShape, RoundsOnlyTheBottomCornersWithinHalfTheSize) {
  const QRectF rect(0, 0, 100, 40);
  const QPainterPath path = bottomRoundedWindowShape(rect, 10);
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));     // square top corner
  // With radius 10 the corner's circle is centred on (10, 30). This point is about 13.4 away from
  // it, so it falls outside; the point above lies as close to its own corner, but that corner is
  // square.
  EXPECT_FALSE(path.contains(QPointF(0.5, 39.5)));   // rounded bottom corner
  EXPECT_TRUE(path.contains(QPointF(50, 39.5)));
  // A radius above half the height is reduced to it.
  const QPainterPath big = bottomRoundedWindowShape(rect, 500);
  EXPECT_TRUE(big.contains(QPointF(50, 39)));
  // The radius of 500 becomes 20, half of the height 40. The circle is then centred on (20, 20),
  // and this point is about 25.5 away.
  EXPECT_FALSE(big.contains(QPointF(2, 38)));
  EXPECT_EQ(bottomRoundedWindowShape(rect, 0).boundingRect(), rect);
}

}  // namespace
