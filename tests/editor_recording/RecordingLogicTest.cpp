// The shortcut locator, the invocation release gate and the leader-key
// editor state.
#include <gtest/gtest.h>

#include "editor/EditorTestRows.h"
#include "editor/recording/KeyBindingShortcutLocator.h"
#include "editor/recording/LeaderKeyEditorState.h"
#include "editor/recording/ShortcutRecordingInvocationReleaseGate.h"
#include "platform/KeyEventPoster.h"

using namespace editor;
using namespace editor_test;

TEST(KeyBindingShortcutLocator, MatchesExactKeysUnderTheSameLeader) {
  const auto shorter = makeRow({1, 2});
  const auto longer = makeRow({1, 2, 3});
  // Disabled, and with a hold leader that drops the tap, yet expected among the matches for hold
  // Space: neither difference hides a row from the locator.
  const auto noTapSpace = makeRow({1, 2}, LeaderKey::hold(49, false), allApps(), /*enabled=*/false);
  const auto cmdK = makeRow({1, 2}, LeaderKey::tap(HotKey::combo(40, 0x100)));
  const auto shiftCmdK = makeRow({1, 2}, LeaderKey::tap(HotKey::combo(40, 0x300)));
  const auto cmd = makeRow({1, 2}, tapCommand());
  const std::vector rows{shorter, longer, noTapSpace, cmdK, shiftCmdK, cmd};

  // The longer row starts with the same keys 1, 2 but is no exact match; it only makes
  // hasLongerCandidate true. Matching ids come back in the order of the rows.
  const ShortcutRecordingState::RecordedShortcut holdSpaceKeys{holdSpace(), {1, 2}};
  EXPECT_EQ(KeyBindingShortcutLocator::matchingRowIDs(holdSpaceKeys, rows),
            (std::vector<QUuid>{shorter.id, noTapSpace.id}));
  EXPECT_TRUE(KeyBindingShortcutLocator::hasLongerCandidate(holdSpaceKeys, rows));

  // The leader's modifiers are compared too, so 0x100 does not find the row with 0x300. The
  // three-key row is under hold Space and therefore no longer candidate for this leader.
  const ShortcutRecordingState::RecordedShortcut cmdKKeys{LeaderKey::tap(HotKey::combo(40, 0x100)), {1, 2}};
  EXPECT_EQ(KeyBindingShortcutLocator::matchingRowIDs(cmdKKeys, rows), std::vector<QUuid>{cmdK.id});
  EXPECT_FALSE(KeyBindingShortcutLocator::hasLongerCandidate(cmdKKeys, rows));  // equal length is not longer

  EXPECT_TRUE(KeyBindingShortcutLocator::matchingRowIDs(holdSpaceKeys, {}).empty());
  EXPECT_FALSE(KeyBindingShortcutLocator::hasLongerCandidate(holdSpaceKeys, {}));
}

TEST(ShortcutRecordingInvocationReleaseGate, OpensWhenKeyAndModifiersAreReleasedInEitherOrder) {
  using platform::kEventFlagCommand;
  constexpr std::uint64_t capsLock = 0x10000;
  const ShortcutRecordingState::Modifiers command{ShortcutRecordingState::Modifier::command};

  // The gate is told which key and modifiers started the recording, and each handler returns
  // whether both are now released. Here Command goes first: the flags no longer hold it, but key
  // 18 is still down, so the gate opens only on the key's release.
  ShortcutRecordingInvocationReleaseGate commandFirst(18, command);
  EXPECT_FALSE(commandFirst.handleFlagsChanged(capsLock));
  EXPECT_TRUE(commandFirst.handleKeyUp(18, capsLock));  // Caps Lock does not count

  // The other order: key 18 comes up while the flags still show Command, so the gate waits for the
  // flags to change to 0.
  ShortcutRecordingInvocationReleaseGate keyFirst(18, command);
  EXPECT_FALSE(keyFirst.handleKeyUp(18, kEventFlagCommand));
  EXPECT_TRUE(keyFirst.handleFlagsChanged(0));

  ShortcutRecordingInvocationReleaseGate otherKey(18, command);
  // The release of key 19 must not pass for that of key 18, or the invoking key could still be
  // down when the gate opens.
  EXPECT_FALSE(otherKey.handleKeyUp(19, kEventFlagCommand));
  EXPECT_FALSE(otherKey.handleFlagsChanged(0));  // the invoking key is still down

  // Only Shift and Option come through; the Function flag and the extra 0x2 bit are dropped.
  EXPECT_EQ(ShortcutRecordingInvocationReleaseGate::modifiers(platform::kEventFlagShift | platform::kEventFlagOption |
                                                              platform::kEventFlagFunction | 0x2),
            (ShortcutRecordingState::Modifiers{ShortcutRecordingState::Modifier::shift,
                                               ShortcutRecordingState::Modifier::option}));
}

namespace {

// Turns either outcome into text, so a test can compare a leader or an error with one string. The
// error is looked for first, because std::get throws when the variant holds the other alternative.
QString resultText(const LeaderKeyEditorState::Result& result) {
  if (const auto* error = std::get_if<SettingError>(&result)) return message(*error);
  return std::get<LeaderKey>(result).outlineSectionToken();
}

}  // namespace

TEST(LeaderKeyEditorState, SeedsEachFormFromTheLeader) {
  LeaderKeyEditorState space(LeaderKey::hold(49, true));
  EXPECT_EQ(space.currentKind, LeaderKey::Kind::hold);
  EXPECT_TRUE(space.keepsTapFunctionForLeaderKeyHold);
  EXPECT_EQ(space.optionForHoldAndKeepTapFunction, LeaderKeyEditorState::OptionForHoldAndKeepTapFunction::space);

  // Space has an option of its own in the form that keeps the tap. Key 53 has none there, so it is
  // shown as custom with its code as text.
  LeaderKeyEditorState escape(LeaderKey::hold(53, true));
  EXPECT_EQ(escape.optionForHoldAndKeepTapFunction, LeaderKeyEditorState::OptionForHoldAndKeepTapFunction::custom);
  EXPECT_EQ(escape.customKeyCodeTextForHoldAndKeepTapFunction, "53");

  LeaderKeyEditorState f5(LeaderKey::hold(96, false));
  EXPECT_FALSE(f5.keepsTapFunctionForLeaderKeyHold);
  EXPECT_EQ(f5.optionForHoldAndRemoveTapFunction, LeaderKeyEditorState::OptionForHoldAndRemoveTapFunction::key(96));

  // The form that removes the tap has its own options: 96 is one of them, but Space is not, so the
  // same code 49 becomes custom text here.
  LeaderKeyEditorState spaceNoTap(LeaderKey::hold(49, false));
  EXPECT_EQ(spaceNoTap.optionForHoldAndRemoveTapFunction, LeaderKeyEditorState::OptionForHoldAndRemoveTapFunction::custom());
  EXPECT_EQ(spaceNoTap.customKeyCodeTextForHoldAndRemoveTapFunction, "49");

  const HotKey cmdK = HotKey::combo(40, 0x100);
  LeaderKeyEditorState tap(LeaderKey::tap(cmdK));
  EXPECT_EQ(tap.currentKind, LeaderKey::Kind::tap);
  EXPECT_EQ(tap.optionForTap, cmdK);
  EXPECT_EQ(resultText(tap.result()), LeaderKey::tap(cmdK).outlineSectionToken());

  // The first and last codes are pinned as well as the count, so a change of order at either end
  // shows up.
  EXPECT_EQ(LeaderKeyEditorState::suggestionKeyCodes().size(), 20u);
  EXPECT_EQ(LeaderKeyEditorState::suggestionKeyCodes().front(), 122);
  EXPECT_EQ(LeaderKeyEditorState::suggestionKeyCodes().back(), 90);
}

TEST(LeaderKeyEditorState, EditsGiveLeadersOrErrorTexts) {
  LeaderKeyEditorState state;  // fresh: hold Space, keeping its tap
  EXPECT_EQ(resultText(state.result()), LeaderKey::hold(49, true).outlineSectionToken());

  // The form that removes the tap starts with no key chosen and reports that as an error; it does
  // not borrow Space from the other form. The steps below all change this one state, so their
  // order matters.
  state.keepsTapFunctionForLeaderKeyHold = false;
  EXPECT_EQ(resultText(state.result()), "no key selected");

  state.optionForHoldAndRemoveTapFunction = LeaderKeyEditorState::OptionForHoldAndRemoveTapFunction::custom();
  EXPECT_EQ(resultText(state.result()), "empty custom key code");
  state.customKeyCodeTextForHoldAndRemoveTapFunction = "7";
  // Compares the whole result, not its text, so the key code and the dropped tap are both checked.
  EXPECT_EQ(state.result(), LeaderKeyEditorState::Result(LeaderKey::hold(7, false)));

  // The two hold forms keep their own choices.
  state.keepsTapFunctionForLeaderKeyHold = true;
  EXPECT_EQ(state.result(), LeaderKeyEditorState::Result(LeaderKey::hold(49, true)));

  state.currentKind = LeaderKey::Kind::tap;
  EXPECT_EQ(resultText(state.result()), "no hot key recorded");
}

TEST(LeaderKeyEditorState, CustomKeyCodeTexts) {
  struct Case {
    const char* text;
    std::variant<int, SettingError> expected;
  };
  // The whole text must be one number, with an optional sign; inner spaces and letters are
  // refused. No lower bound applies, so "-3" gives -3. 4294967296 is 2 to the 32nd: cut to 32 bits
  // it would turn into 0, which is a valid answer for "0", so it has to be an error.
  const Case cases[] = {
      {"", SettingError::emptyCustomKeyCode},
      {"0", 0},
      {"999", 999},
      {"+12", 12},
      {"-3", -3},
      {"65585", 65585},  // never narrowed to 16 bits (would become Space)
      {"12345678901234567890", SettingError::invalidCustomKeyCode},
      {"4294967296", SettingError::invalidCustomKeyCode},  // beyond what a key code holds
      {"-", SettingError::invalidCustomKeyCode},
      {"1 2", SettingError::invalidCustomKeyCode},
      {"a1", SettingError::invalidCustomKeyCode},
  };
  for (const auto& c : cases) {
    // Names the text in a failure message, since all cases share the one check.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeaderKeyEditorState::parseCustomKeyCode(QString::fromUtf8(c.text)), c.expected);
  }
  LeaderKeyEditorState state;
  // The looked-up code goes into the text of the form named in the call; the other form's text
  // stays as it was.
  state.useLookedUpKeyCode(LeaderKeyEditorState::HoldForm::removesTapFunction, 65535);
  EXPECT_EQ(state.customKeyCodeTextForHoldAndRemoveTapFunction, "65535");
  EXPECT_EQ(state.customKeyCodeTextForHoldAndKeepTapFunction, "");
}

TEST(LeaderKeyEditorState, NumericFieldFilters) {
  EXPECT_EQ(LeaderKeyEditorState::digitsOnly("a1b2"), "12");
  EXPECT_EQ(LeaderKeyEditorState::digitsOnly("١٢"), "");  // other scripts' digits are not key codes
  // With both flags false the typed text decides, so "7" passes and "x" does not. With the first
  // flag set even a letter goes through.
  EXPECT_TRUE(LeaderKeyEditorState::shouldAllowKeyDown(false, false, "7"));
  EXPECT_FALSE(LeaderKeyEditorState::shouldAllowKeyDown(false, false, "x"));
  EXPECT_TRUE(LeaderKeyEditorState::shouldAllowKeyDown(true, false, "v"));   // Command-V
  EXPECT_TRUE(LeaderKeyEditorState::shouldAllowKeyDown(false, true, ""));    // arrows, delete
  EXPECT_TRUE(LeaderKeyEditorState::shouldAllowKeyDown(false, false, ""));
}
