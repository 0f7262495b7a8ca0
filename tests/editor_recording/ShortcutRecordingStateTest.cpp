/*
 * Tests the recording state machine on its own, with neither clock nor monitors. Short text
 * timelines are parsed into key and modifier inputs and fed to the state one by one. The outcome
 * of the last step is compared, and mostly the prompt shown afterwards too. Steps before the last
 * are not checked separately, so a case shows an earlier effect only through its end result.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "editor/recording/ShortcutRecordingState.h"

using editor::ShortcutRecordingState;
using Modifier = ShortcutRecordingState::Modifier;
using Outcome = ShortcutRecordingState::Outcome;

namespace {

// "d:49" key down, "r:38" auto-repeat, "d:40+cmd+shift" with modifiers,
// "u:49" key up, "f:shift" / "f:" modifier change.
ShortcutRecordingState::Modifiers parseModifiers(const QStringList& names) {
  // A name that is not in the list adds nothing, so a typing mistake in a timeline gives fewer
  // modifiers and no error.
  ShortcutRecordingState::Modifiers modifiers;
  for (const QString& name : names) {
    if (name == "cmd") modifiers.insert(Modifier::command);
    if (name == "shift") modifiers.insert(Modifier::shift);
    if (name == "opt") modifiers.insert(Modifier::option);
    if (name == "ctrl") modifiers.insert(Modifier::control);
  }
  return modifiers;
}

ShortcutRecordingState::Input parse(const QString& step) {
  const QString kind = step.section(':', 0, 0);
  // "d:40+cmd+shift" gives the parts 40, cmd and shift, and the code is taken off the front below.
  // "f:" gives no parts, which means that all modifiers are up.
  QStringList parts = step.section(':', 1).split('+', Qt::SkipEmptyParts);
  if (kind == "f") return ShortcutRecordingState::FlagsChanged{parseModifiers(parts)};
  const int code = parts.isEmpty() ? 0 : parts.takeFirst().toInt();
  if (kind == "u") return ShortcutRecordingState::KeyUp{code};
  // Whatever is neither "f" nor "u" becomes a key-down, and only "r" marks it as a repeat.
  return ShortcutRecordingState::KeyDown{code, parseModifiers(parts), kind == "r"};
}

// Feeds the steps; returns the outcome of the last one.
Outcome run(ShortcutRecordingState& state, const char* timeline) {
  // Overwritten by each step, so an outcome reached earlier is lost if the timeline goes on after
  // it.
  Outcome outcome;
  for (const QString& step : QString::fromUtf8(timeline).split(' ', Qt::SkipEmptyParts)) {
    outcome = state.handle(parse(step));
  }
  return outcome;
}

// The gate fields describe what is still held when the recording starts. Such input is ignored
// until it is released, except for escape.
struct TimelineCase {
  const char* name;
  bool gateModifiers;
  QSet<int> gateKeys;
  const char* timeline;
  Outcome expected;
  const char* prompt;  // displayText afterwards
};

Outcome recorded(LeaderKey leader, std::vector<int> keys) { return Outcome::recorded({leader, std::move(keys)}); }

}  // namespace

TEST(ShortcutRecordingState, Timelines) {
  const LeaderKey holdSpace = LeaderKey::hold(49, true);
  // Codes used below: 49 Space, 38 J, 40 K, 36 return, 76 keypad enter, 53 escape, 57 caps lock.
  // The prompts show command as "Ctrl". In the last case the first two presses of 49 are ignored,
  // because u:4 releases a different key. Only u:5 opens the gate, and the third 49 becomes the
  // leader.
  const TimelineCase cases[] = {
      {"hold leader finishes on its release", false, {}, "d:49 d:38 u:38 d:40 u:40 u:49", recorded(holdSpace, {38, 40}),
       "Hold Space while pressing J K"},
      {"space tapped alone starts over", false, {}, "d:49 u:49", Outcome::pending(), "Waiting for leader key..."},
      {"return before a trigger does nothing", false, {}, "d:36 d:49 d:36", Outcome::pending(),
       "Hold Space while pressing trigger keys"},
      {"return finishes, even as a repeat", false, {}, "d:49 d:38 r:36", recorded(holdSpace, {38}),
       "Hold Space while pressing J"},
      {"keypad enter finishes a tap leader", false, {}, "d:40+cmd d:38 d:76",
       recorded(LeaderKey::tap(HotKey::combo(40, 0x100)), {38}), "Tap Ctrl+K, then J"},
      {"repeats add nothing, a second press records twice", false, {}, "d:49 d:38 r:38 u:38 d:38 u:49",
       recorded(holdSpace, {38, 38}), "Hold Space while pressing J J"},
      {"modifier key codes are never triggers", false, {}, "d:49 d:55 d:38", Outcome::pending(),
       "Hold Space while pressing J"},
      {"shift tapped alone is a single-modifier leader", false, {}, "f:shift f:", Outcome::pending(),
       "Tap Shift, then trigger keys"},
      {"shift held shows the release prompt", false, {}, "f:shift", Outcome::pending(),
       "Release Shift, then press trigger keys"},
      {"shift then control returns to waiting", false, {}, "f:shift f:shift+ctrl f:", Outcome::pending(),
       "Waiting for leader key..."},
      {"shift held with K is a combination", false, {}, "f:shift d:40+shift", Outcome::pending(), "Tap Shift+K, then trigger keys"},
      {"tap leaders ignore key-ups", false, {}, "f:cmd f: d:38 u:38", Outcome::pending(), "Tap Ctrl, then J"},
      {"escape cancels", false, {}, "d:49 d:38 d:53", Outcome::cancelled(), "Hold Space while pressing J"},
      {"caps lock held is no leader", false, {}, "d:57 d:38", Outcome::pending(), "Hold J while pressing trigger keys"},
      {"caps lock is no trigger key", false, {}, "d:49 d:57 u:57 d:38 u:38 u:49", recorded(holdSpace, {38}),
       "Hold Space while pressing J"},
      {"command held at start: keys ignored until flags clear", true, {}, "d:49 d:36 u:49 f: d:49 d:38 u:49",
       recorded(holdSpace, {38}), "Hold Space while pressing J"},
      {"escape cancels behind the gate, also as a repeat", true, {}, "r:53", Outcome::cancelled(),
       "Waiting for leader key..."},
      {"a held key gates until its own key-up", false, {5}, "d:49 u:4 d:49 u:5 d:49 d:38 u:49",
       recorded(holdSpace, {38}), "Hold Space while pressing J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = ShortcutRecordingState::forRecording(c.gateModifiers, c.gateKeys);
    EXPECT_EQ(run(state, c.timeline), c.expected);
    // Also checked after a finish or a cancel: the keys entered so far stay on display.
    EXPECT_EQ(state.displayText(), QString::fromUtf8(c.prompt));
  }
}

TEST(ShortcutRecordingState, LeaderKindsAndMasks) {
  ShortcutRecordingState shift;
  run(shift, "f:shift f:");
  ASSERT_NE(shift.recordingLeaderKey(), nullptr);
  EXPECT_EQ(*shift.recordingLeaderKey(), LeaderKey::tap(HotKey::singleModifier(SingleTapModifier::shift)));

  ShortcutRecordingState allFour;
  run(allFour, "d:40+cmd+shift+opt+ctrl");
  // One bit per modifier: command 0x100, shift 0x200, option 0x800 and control 0x1000, together
  // 0x1b00.
  EXPECT_EQ(*allFour.recordingLeaderKey(), LeaderKey::tap(HotKey::combo(40, 0x100 | 0x200 | 0x800 | 0x1000)));

  // A hold leader keeps its tap function and is never its own trigger.
  ShortcutRecordingState hold;
  // The second 49 is a full press, not a repeat, and is still not added to the triggers.
  run(hold, "d:49 d:49 d:38");
  EXPECT_EQ(*hold.recordingLeaderKey(), LeaderKey::hold(49, true));
  EXPECT_EQ(hold.triggerKeys(), std::vector<int>{38});
}

TEST(ShortcutRecordingState, LargeKeyCodesStayIntact) {
  ShortcutRecordingState state;
  // 65585 is 65536 + 49, so a code cut down to 16 bits would turn into 49, the Space key.
  EXPECT_EQ(run(state, "d:65585 d:38 u:65585"), recorded(LeaderKey::hold(65585, true), {38}));
}
